/*
 * Works out where the history graph's shapes and labels go, as numbers and text only.
 * PlanGraphPaint is the centre: it takes one transform from ComputeGraphGrid and turns the visible
 * entries into bars, star traces, dither marks, guide traces, trend lines and a polar estimate.
 * All of these share that transform's x scale, so entry k lines up across them, while bars and
 * star traces have y scales of their own. The height setters also write to the configuration, if
 * there is one.
 */
#include "app/graph_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <wx/intl.h>

#include "app/graph_history.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_error.h"

namespace {

ConfigBranch* Global() {
    return pAppConfig ? &pAppConfig->GlobalBranch : nullptr;
}

#define GRAPH_ERROR(reason) VezError::Make("Error thrown from ", "graph", __LINE__, (reason))

}  // namespace

GraphGrid ComputeGraphGrid(int width, int height, unsigned int length, unsigned int graphHeight, int units,
                           double scale) {
    GraphGrid g;
    g.width = width;
    g.height = height;
    g.centreX = width / 2;
    g.centreY = height / 2;
    g.units = scale == 1.0 ? 0 : units;
    length = std::max(length, 1u);
    g.xDivisions = static_cast<int>(length / 50);
    // Each half of the plot is split into xDivisions steps: a width of 401 and a length of 100
    // give 2 steps of 100 pixels. A length below 50 gives none, hence the test before dividing.
    g.xDiv = g.xDivisions > 0 ? (width / 2) / g.xDivisions : 0;
    g.yDiv = (height / 2) / 4;
    double xScale = static_cast<double>(width) / length;
    double yScale = g.yDiv * 4.0 / std::max(graphHeight, 1u) * (g.units == 1 ? scale : 1.0);
    g.main = GraphTransform(0, height / 2, xScale, yScale);
    return g;
}

wxString GraphGridLabel(int i, unsigned int graphHeight, int units) {
    return wxString::Format("%g%s", i * static_cast<double>(graphHeight) / 4.0, units == 1 ? "''" : "");
}

// The start goes in unchecked and only later values are held to the limit: 50 with limit 400 and
// factor 2 gives 50, 100, 200, 400.
std::vector<unsigned int> MenuValues(unsigned int start, unsigned int limit, unsigned int factor, unsigned int count) {
    std::vector<unsigned int> values;
    unsigned int v = start;
    for (unsigned int i = 0; i < count; i++) {
        values.push_back(v);
        v *= factor;
        // A product of 0, from a start of 0 or a doubling that wraps around, would otherwise
        // repeat until count is reached.
        if (v > limit || v == 0) break;
    }
    return values;
}

// The comparisons are strict: three strips of 100 need 301 pixels to share one row and 201 for two
// rows.
int ControlGridRows(int gridWidth, int w1, int w2, int w3) {
    if (gridWidth > w1 + w2 + w3) return 1;
    if (gridWidth > w1 + w2) return 2;
    return 3;
}

// In a plot 401 wide, a text of 35 pixels put at 395 moves back to 360. The lower bound is applied
// last, so a text too wide for the plot starts at 1.
int DitherMarkX(int x, int width, int textWidth) {
    return std::max(1, std::min(x, width - 6 - textWidth));
}

wxString RmsLabelText(double value, double scale) {
    if (scale == 1.0) return wxString::Format("%4.2f", value);
    return wxString::Format("%4.2f (%.2f'')", value, value * scale);
}

HeightLabel HeightButtonLabel(unsigned int graphHeight, double scale, int units) {
    HeightLabel h;
    h.value = static_cast<int>(graphHeight);
    // The sign carries the unit, so one number tells 4 pixels (4) from 4 arc-seconds (-4).
    if (scale != 1.0 && units == 1) h.value = -h.value;
    if (h.value <= 0) {
        h.label = wxString::Format("y:+/-%d''", graphHeight);
        h.tooltip = _("Select the Y-axis scale, arc-seconds per Y division");
    } else {
        h.label = wxString::Format("y:+/-%d", graphHeight);
        h.tooltip = _("Select the Y-axis scale, pixels per Y division");
    }
    return h;
}

bool GraphHeights::SetMinHeight(unsigned int v) {
    bool rejected = false;
    try {
        if (v < 1) throw GRAPH_ERROR("minHeight < 1");
        minHeight = v;
    } catch (const VezError&) {
        minHeight = 1;
        rejected = true;
    }
    if (ConfigBranch* g = Global()) g->PutInt("/graph/minHeight", static_cast<int>(minHeight));
    return rejected;
}

// Checks against the current minimum, so a new minimum has to be set first. A rejection resets
// both limits, which is why both are stored: with a minimum of 4, a maximum of 2 leaves 1 and 16.
bool GraphHeights::SetMaxHeight(unsigned int v) {
    bool rejected = false;
    try {
        if (v < minHeight) throw GRAPH_ERROR("maxHeight < m_minHeight");
        maxHeight = v;
    } catch (const VezError&) {
        minHeight = 1;
        maxHeight = 16;
        rejected = true;
    }
    if (ConfigBranch* g = Global()) {
        g->PutInt("/graph/minHeight", static_cast<int>(minHeight));
        g->PutInt("/graph/maxHeight", static_cast<int>(maxHeight));
    }
    return rejected;
}

int CtrlClickDropCount(int x, int y, int width, int height, unsigned int length, unsigned int count,
                       unsigned int visible) {
    if (x < 0 || x > width - 5 || y < 5 || y > height - 5 || width <= 0) return -1;
    double xScale = static_cast<double>(width) / std::max(length, 1u);
    // Rounds x to the nearest entry and adds the held entries that lie left of the plot. At 4
    // pixels per entry, with 150 held and 100 visible, a click at x 40 gives 10 + 50 = 60, and the
    // clicked entry becomes the oldest.
    long k = static_cast<long>(std::floor(x / xScale + 0.5)) + static_cast<long>(count - visible);
    // The upper bound keeps a click past the newest entry from emptying the history.
    if (k <= 0 || k >= static_cast<long>(count)) return -1;
    return static_cast<int>(k);
}

bool EstimatePolarError(double spanMinutes, unsigned int n, double decSlope, double scale, double declination,
                        double correction, PolarEstimate* estimate) {
    // Equal timestamps or a clock stepped back give no span to divide by.
    if (!(spanMinutes > 0.0)) return false;
    // n entries are n - 1 steps apart: 61 entries with a slope of 0.01 at scale 2.0 drift 1.2
    // arc-seconds. Over 10 minutes at declination 0 that makes 3.82 * 1.2 / 10 = 0.46 arc-minutes,
    // a radius of about 14 pixels.
    double drift = (n - 1) * decSlope * scale;
    estimate->errorArcmin = 3.82 * drift / (std::cos(declination) * spanMinutes);
    estimate->radiusPx = std::fabs(estimate->errorArcmin * 60.0 / scale);
    estimate->text = wxString::Format(_("Polar alignment error: %.2f' (%s%.f px)"), estimate->errorArcmin,
                                      correction >= 1.0 ? "< " : "", estimate->radiusPx * correction);
    return true;
}

namespace {

// Bars from the centre line towards -amount when the offset is positive,
// so each points opposite to the offset it corrects.
void PlanBars(const GraphPaintInput& in, const GraphHistoryBuf& h, unsigned int first, unsigned int n,
              const GraphTransform& t, bool ra, std::vector<wxRect>* bars) {
    const int mid = in.height / 2;
    for (unsigned int k = 0; k < n; k++) {
        const GraphHistoryEntry& e = h.At(first + k);
        int amount = ra ? e.raDuration : e.decDuration;
        if (amount == 0) continue;
        double offset = ra ? e.ra : e.dec;
        int b = offset > 0 ? -amount : amount;
        wxPoint p = t.ToPoint(k, b);
        int x = p.x + (ra ? 0 : 5);
        // A rectangle is given by its top edge, so a bar going up starts at its tip and one going
        // down at the centre line.
        if (b < 0)
            bars->push_back(wxRect(x, p.y, 4, mid - p.y));
        else
            bars->push_back(wxRect(x, mid, 4, p.y - mid));
    }
}

// The trace of one star value scaled so that its largest value reaches the
// top of the frame; none when every value is 0.
void PlanStarTrace(const GraphPaintInput& in, const GraphHistoryBuf& h, unsigned int first, unsigned int n,
                   double xScale, double GraphHistoryEntry::*field, std::vector<wxPoint>* points) {
    double maxValue = 0.0;
    for (unsigned int k = 0; k < n; k++) maxValue = std::max(maxValue, h.At(first + k).*field);
    if (maxValue <= 0.0) return;
    // The negative scale makes larger values go up. In a height of 200 the largest value rises 95
    // pixels from the centre to y 5, and a value of 0 lies on the centre line.
    GraphTransform t(0, in.height / 2, xScale, -(in.height - 10) * 0.5 / maxValue);
    for (unsigned int k = 0; k < n; k++) points->push_back(t.ToPoint(k, h.At(first + k).*field));
}

}  // namespace

// The plan is reused, so old shapes are cleared before the early return for an empty history. The
// points in trend1 and trend2 are not cleared; test trendLines before reading them.
void PlanGraphPaint(const GraphPaintInput& in, const GraphHistory& history, GraphPaintPlan* plan) {
    plan->gridLabels.clear();
    plan->horizontalLines.clear();
    plan->verticalLines.clear();
    plan->raBars.clear();
    plan->decBars.clear();
    plan->massPoints.clear();
    plan->snrPoints.clear();
    plan->ditherX.clear();
    plan->trace1.clear();
    plan->trace2.clear();
    plan->trendLines = false;
    plan->polar = false;
    plan->polarText.clear();
    plan->polarRadius = 0.0;

    GraphGrid& g = plan->grid;
    g = ComputeGraphGrid(in.width, in.height, in.length, in.graphHeight, in.units, in.scale);
    // Lines below the centre carry positive values, as values are drawn.
    for (int i = 1; i <= 3; i++) {
        int above = g.centreY - i * g.yDiv;
        int below = g.centreY + i * g.yDiv;
        plan->horizontalLines.push_back(above);
        plan->horizontalLines.push_back(below);
        plan->gridLabels.push_back({above, GraphGridLabel(-i, in.graphHeight, g.units)});
        plan->gridLabels.push_back({below, GraphGridLabel(i, in.graphHeight, g.units)});
    }
    // Stops before xDivisions, whose line would fall at the plot's edge: a length of 100 gives one
    // line on each side.
    for (int j = 1; j < g.xDivisions; j++) {
        plan->verticalLines.push_back(g.centreX - j * g.xDiv);
        plan->verticalLines.push_back(g.centreX + j * g.xDiv);
    }

    const GraphHistoryBuf& h = history.History();
    plan->hasEntries = h.Size() > 0;
    if (!plan->hasEntries) return;
    const unsigned int n = history.VisibleEntryCount();
    const unsigned int first = h.Size() - n;
    const double xScale = g.main.m_xScale;

    if (in.showCorrections) {
        // Starting at 1 avoids a division by 0 when the window holds no corrections. RA and Dec
        // share the maximum, so their bars can be compared.
        int maxCorrection = 1;
        for (unsigned int k = 0; k < n; k++) {
            const GraphHistoryEntry& e = h.At(first + k);
            maxCorrection = std::max({maxCorrection, std::abs(e.raDuration), std::abs(e.decDuration)});
        }
        GraphTransform t(0, in.height / 2, xScale, (in.height - 10) * 0.5 / maxCorrection);
        PlanBars(in, h, first, n, t, true, &plan->raBars);
        PlanBars(in, h, first, n, t, false, &plan->decBars);
    }
    if (in.showStarMass) PlanStarTrace(in, h, first, n, xScale, &GraphHistoryEntry::starMass, &plan->massPoints);
    if (in.showStarSnr) PlanStarTrace(in, h, first, n, xScale, &GraphHistoryEntry::starSNR, &plan->snrPoints);

    const std::deque<DitherRecord>& dithers = history.Dithers();
    size_t d = 0;
    // Dithers before the first visible entry get no mark. Walking both lists once relies on both
    // being in time order.
    const int64_t firstTime = n > 0 ? h.At(first).timestamp : 0;
    while (d < dithers.size() && dithers[d].timestamp < firstTime) d++;
    for (unsigned int k = 0; k < n; k++) {
        const GraphHistoryEntry& e = h.At(first + k);
        if (d < dithers.size() && dithers[d].timestamp < e.timestamp) {
            // Half a step back puts the mark between this entry and the one before it.
            plan->ditherX.push_back(g.main.ToPoint(k - 0.5, 0).x);
            d++;
        }
        plan->trace1.push_back(g.main.ToPoint(k, in.mode == 0 ? e.ra : e.dx));
        plan->trace2.push_back(g.main.ToPoint(k, in.mode == 0 ? e.dec : e.dy));
    }

    if (in.showTrendLines && n > 4) {
        plan->trendLines = true;
        GraphSeries s1 = in.mode == 0 ? SERIES_RA : SERIES_DX;
        GraphSeries s2 = in.mode == 0 ? SERIES_DEC : SERIES_DY;
        double slope1, intercept1, slope2, intercept2;
        FitTrendLine(history.Trend(s1), n, &slope1, &intercept1);
        FitTrendLine(history.Trend(s2), n, &slope2, &intercept2);
        // The lines cross the whole plot, running on past the newest entry while the window is
        // still filling.
        const double len = in.length;
        plan->trend1[0] = g.main.ToPoint(0, intercept1);
        plan->trend1[1] = g.main.ToPoint(len, len * slope1 + intercept1);
        plan->trend2[0] = g.main.ToPoint(0, intercept2);
        plan->trend2[1] = g.main.ToPoint(len, len * slope2 + intercept2);

        // Only in RA / Dec mode is slope2 the Dec slope. The declination limit is 60 degrees,
        // which keeps the cosine that EstimatePolarError divides by at about 0.5 or more.
        if (in.mode == 0 && in.scale != 1.0 && in.polarMountReady && std::fabs(in.declination) <= 1.0471975511965976) {
            double span = (h.At(h.Size() - 1).timestamp - firstTime) / 60000.0;
            PolarEstimate est;
            if (EstimatePolarError(span, n, slope2, in.scale, in.declination, in.polarCorrection, &est)) {
                plan->polar = true;
                plan->polarText = est.text;
                plan->polarRadius = est.radiusPx;
            }
        }
    }
}
