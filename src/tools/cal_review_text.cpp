/*
 * Turns calibration records into the strings, numbers and points shown by the calibration windows,
 * and reads hand-entered calibrations back. Plain functions take the data and return grids or
 * values, sharing no state, so each can be called alone and in any order. The grid builders lean
 * on the same small helpers to decide whether details exist, whether the declination is known and
 * how a rate is written. Stored rates are multiplied by 1000 for display as px/sec, and angles are
 * held in radians and converted only when formatted. The manual entry functions form a pair that
 * must keep the same field order and units.
 */
#include "tools/cal_review_text.h"

#include <algorithm>
#include <cmath>
#include <wx/intl.h>
#include <wx/numformatter.h>

namespace {

// 14.9595 arc-seconds per second, the rate that counts as a guide speed of 1.00x.
constexpr double kSiderealArcSecPerSec = 15.0 * 0.9973;

// A positive RA step count is the sole sign that a detail record was filled in; the other detail
// fields are not consulted.
bool HasDetails(const CalibrationDetailRecord& details) {
    return details.raStepCount > 0;
}
// Exactly 0.0 stands for "not known", so a calibration made precisely on the equator is also
// handled as unknown.
bool DeclinationKnown(const CalibrationData& cal) {
    return cal.declination != 0.0;
}

// Rate cell: with details both a-s/sec and px/sec, else px/sec alone.
wxString RateText(double rate, const CalibrationDetailRecord& details) {
    // The rate times 1000 is px/sec, and the image scale turns that into arc-seconds: 0.005 at 2
    // a-s/px gives 10.000 a-s/sec above 5.000 px/sec.
    if (HasDetails(details))
        return wxString::Format("%0.3f a-s/sec\n%0.3f px/sec", rate * 1000 * details.imageScale, rate * 1000);
    return wxString::Format("%0.3f px/sec", rate * 1000);
}

// Expects text in the C form, where the point is the decimal separator; "5.000" with a comma
// becomes "5,000".
wxString Localized(const wxString& cText, const wxString& sep) {
    wxString out = cText;
    if (sep != ".") out.Replace(".", sep);
    return out;
}

}  // namespace

CalReviewSpeeds ComputeReviewSpeeds(const CalibrationData& cal, const CalibrationDetailRecord& details) {
    CalReviewSpeeds s;
    if (HasDetails(details)) {
        // Degrees per second times 3600 gives arc-seconds per second; dividing by 14.9595 gives
        // the multiple of sidereal. A rate of 0.002 is 7.2 a-s/sec, or 0.48x.
        s.raSpeed = details.raGuideRate * 3600.0 / kSiderealArcSecPerSec;
        s.decSpeed = details.decGuideRate * 3600.0 / kSiderealArcSecPerSec;
    }
    s.expectedDecRate = s.decSpeed * kSiderealArcSecPerSec;
    // The speed ratio swaps the Dec speed for the RA speed, and the cosine (declination in
    // radians) shrinks RA motion away from the equator. With both speeds at 0.5x and a declination
    // of 60 degrees, Dec is expected at 7.5 a-s/sec and RA at 3.7.
    s.expectedRaRate = s.expectedDecRate * std::cos(cal.declination) * s.raSpeed / s.decSpeed;
    return s;
}

CalTextGrid CalibrationGridTexts(const CalibrationData& cal, const CalibrationDetailRecord& details, bool isAO) {
    const bool det = HasDetails(details);
    const wxString na = _("N/A");
    // Rows start out as four empty strings, so the last mount row stays blank, not missing, when
    // its condition below fails.
    CalTextGrid g(isAO ? 3 : 4, std::vector<wxString>(4));
    g[0] = {_("RA steps:"), det ? wxString::Format("%d", details.raStepCount) : na, _("Dec steps:"),
            det ? wxString::Format("%d", details.decStepCount) : na};
    g[1] = {_("Camera angle:"), wxString::Format("%.1f", RadiansToDegrees(NormAngle(cal.xAngle))),
            _("Orthogonality error:"), det ? wxString::Format("%0.1f", details.orthoError) : na};
    // The uncalibrated marker has to be caught before formatting, otherwise the cell would read
    // 1230000000.000 px/sec.
    g[2] = {isAO ? _("X rate:") : _("RA rate:"), RateText(cal.xRate, details), isAO ? _("Y rate:") : _("Dec rate:"),
            cal.yRate == CAL_UNCALIBRATED_DEC_RATE ? na : RateText(cal.yRate, details)};
    // Expected rates need the guide rates from the details and a positive Dec rate; the AO grid
    // has no row 3 to write to.
    if (!isAO && det && cal.yRate > 0) {
        const CalReviewSpeeds s = ComputeReviewSpeeds(cal, details);
        const bool decKnown = DeclinationKnown(cal);
        // The expected RA rate is given only below 65 degrees on either side of the equator, while
        // the Dec rate needs just a known declination. At 70 degrees the RA cell is N/A and the
        // Dec cell still has a number.
        g[3] = {_("Expected RA rate:"),
                decKnown && std::fabs(RadiansToDegrees(cal.declination)) < 65.0
                    ? wxString::Format("%0.1f a-s/sec", s.expectedRaRate)
                    : na,
                _("Expected Dec rate:"), decKnown ? wxString::Format("%0.1f a-s/sec", s.expectedDecRate) : na};
    }
    return g;
}

wxString DeclinationCellText(const CalibrationData& cal) {
    if (DeclinationKnown(cal)) return wxString::Format("%0.1f", RadiansToDegrees(cal.declination));
    // The estimate inverts the cosine relation between the two rates: an RA rate half the Dec rate
    // gives acos(0.5), shown as "60.0 (est)". The checks keep the division away from zero and the
    // ratio within the domain of acos; when they fail, the cell shows "0.0 (est)".
    double est = cal.declination;
    if (std::fabs(cal.yRate) > 1e-5 && std::fabs(cal.xRate / cal.yRate) <= 1.0)
        est = RadiansToDegrees(std::acos(cal.xRate / cal.yRate));
    return wxString::Format("%0.1f", est) + " (est)";
}

CalTextGrid ConfigurationGridTexts(const CalibrationData& cal, const CalibrationDetailRecord& details) {
    const bool det = HasDetails(details);
    const bool decKnown = DeclinationKnown(cal);
    const wxString na = _("N/A");
    const CalReviewSpeeds s = ComputeReviewSpeeds(cal, details);
    // Any pier side other than east or west shows as N/A.
    wxString side = cal.pierSide == SIDE_EAST ? _("East") : cal.pierSide == SIDE_WEST ? _("West") : na;
    CalTextGrid g(4);
    g[0] = {_("Timestamp:"), cal.timestamp, _("Focal length:"),
            det ? wxString::Format("%d mm", details.focalLength) : na};
    g[1] = {_("Image scale:"), det ? wxString::Format("%0.2f a-s/px", details.imageScale) : na, _("Side-of-pier:"),
            side};
    g[2] = {_("RA Guide speed:"), decKnown ? wxString::Format("%0.2fx", s.raSpeed) : na, _("Dec Guide speed:"),
            decKnown ? wxString::Format("%0.2fx", s.decSpeed) : na};
    // A rotator angle counts as a real reading only when its magnitude is below 360; anything else
    // becomes N/A.
    g[3] = {_("Declination"), DeclinationCellText(cal), _("Rotator position:"),
            std::fabs(cal.rotatorAngle) < 360.0 ? wxString::Format("%0.1f", cal.rotatorAngle) : na};
    return g;
}

double StepPictureScale(const CalibrationDetailRecord& details) {
    // The negative start survives when both lists are empty, and points that all lie at the origin
    // give 0; both cases return 1.0 and avoid a division by zero. A largest coordinate of 25 gives
    // a factor of 5, so that point lands 125 px from the centre, half the width of the 250 px
    // picture.
    double largest = -100.0;
    for (const auto* list : {&details.raSteps, &details.decSteps})
        for (const wxRealPoint& p : *list) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
    return largest > 0 ? 125.0 / largest : 1.0;
}

std::vector<wxPoint> StepPicturePoints(const std::vector<wxRealPoint>& steps, int count, double scale) {
    std::vector<wxPoint> out;
    // A negative count must be ruled out before the cast, because as a size_t it would become huge
    // and select the whole list.
    const size_t n = count > 0 ? std::min(static_cast<size_t>(count), steps.size()) : 0;
    // lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3, which keeps the
    // picture symmetric about its centre.
    for (size_t i = 0; i < n; ++i)
        out.emplace_back(static_cast<int>(std::lround(steps[i].x * scale)),
                         static_cast<int>(std::lround(steps[i].y * scale)));
    return out;
}

CalSanityTexts SanityTexts(int issue, const CalibrationData& newCal, const CalibrationDetailRecord& newDetails,
                           const CalibrationData& prevCal, const CalibrationDetailRecord& prevDetails,
                           bool previousValid) {
    // Builds the parts in order: first the error and change texts, then the grid that shows them,
    // then the message and the cells to highlight. The orthogonality and rate-change texts are
    // made for every issue, because they are also returned on their own.
    CalSanityTexts t;
    const wxString na = _("N/A");
    t.newOrthoErrorText = wxString::Format("%0.1f", newDetails.orthoError);
    const wxString prevOrtho = previousValid ? wxString::Format("%0.1f", prevDetails.orthoError) : na;
    // The change is relative to the previous rate: 0.006 after 0.005 gives "20.0". If either rate
    // is zero the text stays empty.
    if (newCal.yRate != 0.0 && prevCal.yRate != 0.0)
        t.decRateChangeText = wxString::Format("%0.1f", std::fabs(1.0 - newCal.yRate / prevCal.yRate) * 100);
    const double raPx = newCal.xRate * 1000;
    const double decPx = newCal.yRate * 1000;
    const double scale = newDetails.imageScale;
    const bool decUncal = newCal.yRate == CAL_UNCALIBRATED_DEC_RATE;

    t.grid.assign(3, std::vector<wxString>(4));
    t.grid[0] = {_("Steps, RA:"), wxString::Format("%d", newDetails.raStepCount), _("Steps, Dec:"),
                 wxString::Format("%d", newDetails.decStepCount)};
    t.grid[1] = {_("Orthogonality error:"), t.newOrthoErrorText, _("Previous orthogonality error:"), prevOrtho};
    // Issue 4 compares this Dec rate with the previous one, so the last row holds those two in
    // place of the RA and Dec rates of the new calibration.
    if (issue == 4) {
        t.grid[2] = {
            _("This declination rate:"),
            decUncal ? na : wxString::Format("%0.3f ''/sec\n%0.3f px/sec", decPx * scale, decPx),
            _("Previous declination rate:"),
            prevCal.yRate == CAL_UNCALIBRATED_DEC_RATE ? na : wxString::Format("\n%0.3f px/sec", prevCal.yRate * 1000)};
    } else {
        t.grid[2] = {_("RA rate:"), wxString::Format("%0.3f a-s/sec\n%0.3f px/sec", raPx * scale, raPx),
                     _("Declination rate:"),
                     decUncal ? na : wxString::Format("%0.3f a-s/sec\n%0.3f px/sec", decPx * scale, decPx)};
    }

    // Highlight pairs are (row, column) in the grid above; values sit in columns 1 and 3, their
    // labels in 0 and 2.
    switch (issue) {
        case 1:
            t.message =
                _("The calibration was done with a very small number of steps, which can produce inaccurate "
                  "results. Consider reducing the size of the calibration step parameter until you see at "
                  "least 8 steps in each direction.  The 'calculator' feature in the 'Mount' configuration "
                  "tab can help you with this.");
            // Marks the axis with fewer steps; on a tie the RA cell is chosen.
            t.highlight.emplace_back(0, newDetails.raStepCount <= newDetails.decStepCount ? 1 : 3);
            break;
        case 2:
            t.message = wxString::Format(
                _("The RA and Declination angles computed in the calibration are questionable.  Normally, these "
                  "angles will be nearly perpendicular, having an 'orthogonality error' of less than 10 degrees.  "
                  "In this calibration, your error was %s degrees. This could mean the calibration is inaccurate, "
                  "perhaps because of small or erratic star movement during the calibration."),
                t.newOrthoErrorText);
            t.highlight.emplace_back(1, 1);
            break;
        case 3:
            // The expected share is the cosine of the declination: at 60 degrees the RA rate
            // should be about 50% of the Dec rate. A doubled percent sign in the format prints a
            // single one.
            t.message = wxString::Format(
                _("The RA and Declination guiding rates differ by an unexpected amount.  For your declination of "
                  "%0.0f degrees, the RA rate should be about %0.0f%% of the Dec rate.  But your RA rate is "
                  "%0.0f%% of the Dec rate.  This could mean the calibration is inaccurate, perhaps because of "
                  "small or erratic star movement during the calibration."),
                RadiansToDegrees(newCal.declination), std::cos(newCal.declination) * 100,
                newCal.xRate / newCal.yRate * 100);
            t.highlight.emplace_back(2, 1);
            t.highlight.emplace_back(2, 3);
            break;
        case 4:
            t.message = wxString::Format(
                _("The most recent calibration produced results that are %s%% different from the previous "
                  "calibration.  If this is because you changed equipment configurations, you may want to use "
                  "different profiles.  Doing so will allow you to switch back and forth between configurations "
                  "and still retain earlier settings and calibration results."),
                t.decRateChangeText);
            t.highlight.emplace_back(2, 1);
            t.highlight.emplace_back(2, 3);
            break;
        default:
            t.message = "Just testing";
            break;
    }
    return t;
}

std::vector<wxString> ManualCalFieldTexts(const CalibrationData& cal, const wxString& sep) {
    // FromCDouble writes a point whatever the locale, which is what Localized relies on. The
    // angles go out in degrees but the declination in radians, so ReadManualCalFields converts the
    // angles back and takes the declination as it is.
    return {Localized(wxString::FromCDouble(cal.xRate * 1000, 3), sep),
            Localized(wxString::FromCDouble(cal.yRate * 1000, 3), sep),
            Localized(wxString::FromCDouble(RadiansToDegrees(cal.xAngle), 1), sep),
            Localized(wxString::FromCDouble(RadiansToDegrees(cal.yAngle), 1), sep),
            Localized(wxString::FromCDouble(cal.declination, 3), sep)};
}

namespace {

// The number a text begins with (after blanks), in the C form; false when it
// begins with none.
bool LeadingNumber(const wxString& text, const wxString& sep, double* pValue) {
    // Rebuilds the number with a point as separator so that ToCDouble can parse it in any locale.
    // With a comma as separator, "-12,5 px" is collected as "-12.5" and the rest is ignored.
    const wxString s = text.Strip(wxString::leading);
    wxString num;
    size_t i = 0;
    if (i < s.length() && (s[i] == '+' || s[i] == '-')) num += s[i++];
    int digits = 0;
    while (i < s.length() && wxIsdigit(s[i])) {
        num += s[i++];
        ++digits;
    }
    // The separator counts only with a digit on at least one side: ",5" and "5," are numbers, a
    // lone "," is not.
    if (s.compare(i, sep.length(), sep) == 0) {
        size_t j = i + sep.length();
        wxString frac;
        while (j < s.length() && wxIsdigit(s[j])) frac += s[j++];
        if (!frac.empty() || digits > 0) {
            num += "." + frac;
            digits += static_cast<int>(frac.length());
            i = j;
        }
    }
    if (digits == 0) return false;
    // An exponent is kept only if it has a digit, so "3e" reads as 3 while "3e2" reads as 300.
    if (i < s.length() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        wxString ex = "e";
        if (j < s.length() && (s[j] == '+' || s[j] == '-')) ex += s[j++];
        bool any = false;
        while (j < s.length() && wxIsdigit(s[j])) {
            ex += s[j++];
            any = true;
        }
        if (any) num += ex;
    }
    // The finite check turns down a number too large for a double.
    return num.ToCDouble(pValue) && std::isfinite(*pValue);
}

}  // namespace

int ReadManualCalFields(const std::vector<wxString>& fields, const wxString& sep, CalibrationData* pCal) {
    // All five values are parsed before the record is touched, so a bad field cannot leave it half
    // updated. The index of the first bad field is returned, and a missing field counts as bad.
    double v[5];
    for (int i = 0; i < 5; ++i)
        if (i >= static_cast<int>(fields.size()) || !LeadingNumber(fields[i], sep, &v[i])) return i;
    // Undoes the scaling of ManualCalFieldTexts: a typed 5.000 px/sec is stored as 0.005.
    pCal->xRate = v[0] / 1000;
    pCal->yRate = v[1] / 1000;
    pCal->xAngle = DegreesToRadians(v[2]);
    pCal->yAngle = DegreesToRadians(v[3]);
    pCal->declination = v[4];
    return -1;
}

wxString CurrentDecimalSeparator() {
    return wxString(wxNumberFormatter::GetDecimalSeparator());
}
