// The arithmetic of the history graph's drawing, without a window: the
// transform from (entry, value) to screen points, the grid, the menus'
// value lists, the labels, the height limits and the whole paint as a list
// of shapes that the plot window then draws.
#pragma once

#include <vector>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "core/window_pixels.h"

class GraphHistory;

// Screen point of (x, y): each coordinate times its scale, truncated toward
// zero (held within the window pixels' range), plus its origin. Screen y
// grows downwards.
struct GraphTransform {
    GraphTransform() = default;
    GraphTransform(int xOrigin, int yOrigin, double xScale, double yScale)
        : m_xOrigin(xOrigin), m_yOrigin(yOrigin), m_xScale(xScale), m_yScale(yScale) {}
    wxPoint ToPoint(double x, double y) const {
        return wxPoint(vez::WindowPixel(x * m_xScale) + m_xOrigin, vez::WindowPixel(y * m_yScale) + m_yOrigin);
    }
    int m_xOrigin = 0;
    int m_yOrigin = 0;
    double m_xScale = 1.0;
    double m_yScale = 1.0;
};

// The plot's grid for a client of width x height.
struct GraphGrid {
    int width = 0;
    int height = 0;
    int centreX = 0;
    int centreY = 0;
    int xDivisions = 0;  // per side: length / 50
    int xDiv = 0;        // spacing of the dotted vertical lines, 0 when none
    int yDiv = 0;        // spacing of the dotted horizontal lines
    int units = 0;       // 1 arc-seconds, 0 pixels (always 0 without a scale)
    GraphTransform main;
};

// height is the graph height (per four divisions), units the stored units,
// scale the image scale (1.0: unknown).
GraphGrid ComputeGraphGrid(int width, int height, unsigned int length, unsigned int graphHeight, int units,
                           double scale);

// The label of grid line i (1..3 above the centre when negative, below when
// positive): i x height / 4, "''" appended in arc-second units.
wxString GraphGridLabel(int i, unsigned int graphHeight, int units);

// The values a doubling (or quadrupling) menu offers: start, then times the
// factor while the next value does not exceed limit, at most count items.
std::vector<unsigned int> MenuValues(unsigned int start, unsigned int limit, unsigned int factor = 2,
                                     unsigned int count = 11);

// Rows of the control-strip grid of the given width for strips of widths
// w1, w2, w3 (0 for an absent one).
int ControlGridRows(int gridWidth, int w1, int w2, int w3);

// Where a "Dither" mark textWidth pixels wide that the plan puts at x is
// drawn in a plot width pixels wide: whole, inside the frame (x 1 to width - 6).
int DitherMarkX(int x, int width, int textWidth);

// "%4.2f", with "(%.2f'')" of value x scale when the scale is known.
wxString RmsLabelText(double value, double scale);

// The height button's label, tooltip and the value that selects them
// (negative in arc-second units).
struct HeightLabel {
    int value = 0;
    wxString label;
    wxString tooltip;
};
HeightLabel HeightButtonLabel(unsigned int graphHeight, double scale, int units);

// The smallest and largest height offered; the setters reject, log, store
// the fallback and return true as the history's length setters do.
struct GraphHeights {
    unsigned int minHeight = 1;
    unsigned int maxHeight = 16;
    bool SetMinHeight(unsigned int v);
    bool SetMaxHeight(unsigned int v);
};

// The number of oldest entries a Ctrl-click at (x, y) drops, or -1 when the
// click is outside the frame or would drop nothing.
int CtrlClickDropCount(int x, int y, int width, int height, unsigned int length, unsigned int count,
                       unsigned int visible);

// The polar alignment estimate from the Dec trend, or false when it is not
// made (no time span).
struct PolarEstimate {
    double errorArcmin = 0.0;  // signed
    double radiusPx = 0.0;
    wxString text;
};
bool EstimatePolarError(double spanMinutes, unsigned int n, double decSlope, double scale, double declination,
                        double correction, PolarEstimate* estimate);

// What one paint needs besides the history.
struct GraphPaintInput {
    int width = 401;
    int height = 200;
    unsigned int length = 100;
    unsigned int graphHeight = 4;
    int units = 1;
    int mode = 0;  // 0 RA / Dec, 1 dx / dy
    double scale = 1.0;
    bool showTrendLines = false;
    bool showCorrections = true;
    bool showStarMass = false;
    bool showStarSnr = false;
    // The polar estimate's conditions outside the graph: a primary mount with
    // Dec guiding off, and the pointing mount's declination (radians).
    bool polarMountReady = false;
    double declination = 0.0;
    double polarCorrection = 1.0;
};

struct GraphLabel {
    int y;
    wxString text;
};

// Everything one paint draws, in drawing order.
struct GraphPaintPlan {
    GraphGrid grid;
    std::vector<GraphLabel> gridLabels;  // at (3, y - 13)
    std::vector<int> horizontalLines;    // dotted, y
    std::vector<int> verticalLines;      // dotted, x
    bool hasEntries = false;
    std::vector<wxRect> raBars;
    std::vector<wxRect> decBars;
    std::vector<wxPoint> massPoints;  // empty when not shown or all 0
    std::vector<wxPoint> snrPoints;
    std::vector<int> ditherX;  // "Dither" at (x, 11)
    std::vector<wxPoint> trace1;
    std::vector<wxPoint> trace2;
    bool trendLines = false;
    wxPoint trend1[2];
    wxPoint trend2[2];
    bool polar = false;
    wxString polarText;  // at (30, height - 23)
    double polarRadius = 0.0;
};

// Fills plan (its vectors keep their storage from paint to paint).
void PlanGraphPaint(const GraphPaintInput& in, const GraphHistory& history, GraphPaintPlan* plan);
