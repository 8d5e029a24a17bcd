// The texts of the calibration windows (review, restore, sanity check and
// manual entry) in plain functions that need no window: the value cells, the
// guide speeds and expected rates, the estimated declination, the scale of the
// step picture, the sanity explanation and the manual entry fields.
#pragma once

#include <vector>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "core/calibration_data.h"
#include "mount/calibration_math.h"  // RadiansToDegrees, NormAngle

// The rate the review shows for a Dec axis that was not calibrated.
constexpr double CAL_UNCALIBRATED_DEC_RATE = 1230000.0;

// Guide speeds (multiples of 15 x 0.9973 a-s/sec) and expected rates
// (a-s/sec) of one calibration page; all 0 without details.
struct CalReviewSpeeds {
    double raSpeed = 0.0;
    double decSpeed = 0.0;
    double expectedDecRate = 0.0;
    double expectedRaRate = 0.0;
};
CalReviewSpeeds ComputeReviewSpeeds(const CalibrationData& cal, const CalibrationDetailRecord& details);

// A grid of texts, row by row; empty cells stay empty.
using CalTextGrid = std::vector<std::vector<wxString>>;

// The calibration grid of a page: 4 rows on the mount page, 3 on the AO page.
CalTextGrid CalibrationGridTexts(const CalibrationData& cal, const CalibrationDetailRecord& details, bool isAO);
// The configuration grid of the mount page (4 x 4).
CalTextGrid ConfigurationGridTexts(const CalibrationData& cal, const CalibrationDetailRecord& details);
// The declination cell: degrees when known, else the estimate with " (est)".
wxString DeclinationCellText(const CalibrationData& cal);

// The step picture: the factor that brings the largest coordinate of both
// point lists to 125 px (1 when there are none), and the points to draw for
// one list, each scaled and rounded, at most count of them (never past the
// end of the list).
double StepPictureScale(const CalibrationDetailRecord& details);
std::vector<wxPoint> StepPicturePoints(const std::vector<wxRealPoint>& steps, int count, double scale);

// The sanity window's texts for an issue (CalibrationIssue values).
struct CalSanityTexts {
    wxString newOrthoErrorText;
    wxString decRateChangeText;
    wxString message;
    CalTextGrid grid;                            // 3 x 4 details grid
    std::vector<std::pair<int, int>> highlight;  // (row, column) cells to highlight
};
CalSanityTexts SanityTexts(int issue, const CalibrationData& newCal, const CalibrationDetailRecord& newDetails,
                           const CalibrationData& prevCal, const CalibrationDetailRecord& prevDetails,
                           bool previousValid);

// The five manual entry fields (RA rate, Dec rate px/sec; RA, Dec angle in
// degrees; declination in radians) with the given decimal separator.
std::vector<wxString> ManualCalFieldTexts(const CalibrationData& cal, const wxString& decimalSeparator);
// Reads the five fields back into the record's rates, angles and declination;
// a field that does not begin with a number leaves the record alone and
// returns its index, otherwise -1. Text after a leading number is ignored.
int ReadManualCalFields(const std::vector<wxString>& fields, const wxString& decimalSeparator, CalibrationData* pCal);
// The decimal separator of the toolkit's current locale.
wxString CurrentDecimalSeparator();
