// The arithmetic of the target view, the adaptive-optics position graph and
// the star profile, without a window: each pane's paint as a list of shapes
// (plan) that its window then draws, and the star profile's data.
#pragma once

#include <vector>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "core/point.h"

class usImage;

// ---- target view

struct TargetPoint {
    double ra = 0.0;  // pixels
    double dec = 0.0;
};

struct TargetRing {
    int radius;
    wxString label;  // drawn just left of the vertical axis above the ring
};

struct TargetPaintPlan {
    wxPoint centre;
    int r0 = 0;               // the axis names' radius
    int radius = 0;           // the outer ring's radius, at least 10
    double unit = 0;          // pixels per display unit at zoom 1
    int refCircleRadius = 0;  // 0: none
    std::vector<TargetRing> rings;
    int tickHalfLength = 0;
    std::vector<int> ticksX;  // offsets from the centre, drawn on both sides
    std::vector<int> ticksY;
    std::vector<wxPoint> points;  // circles of radius 1, oldest first
    bool hasNewest = false;
    wxPoint newest;  // the red cross
};

// history holds count valid entries, the newest last; length is how many of
// the newest are drawn; scale 1.0 means unknown (pixels).
void PlanTargetPaint(int width, int height, double zoom, double scale, double refRadius,
                     const std::vector<TargetPoint>& history, unsigned int count, unsigned int length,
                     TargetPaintPlan* plan);

// ---- adaptive-optics position graph

struct AoDot {
    wxPoint at;
    int radius;
    int grey;  // the pen and brush level index 0..63
};

struct AoPaintPlan {
    bool connected = false;
    wxPoint centre;
    int px = 0, py = 0;            // pixels per step
    int xExtent = 0, yExtent = 0;  // axes from centre - extent to centre + extent
    std::vector<int> gridX;        // offsets of the vertical grid lines from the centre
    std::vector<int> gridY;
    wxSize bumpHalf;          // half-width and half-height of the bump band
    wxSize limitHalf;         // of the travel limits
    std::vector<AoDot> dots;  // one white circle at the centre when the history is empty
    bool emptyDot = false;
    bool ring = false;
    wxPoint ringAt;
    int ringRadius = 0;
    bool ringRed = false;
    bool bumpLine = false;
    wxPoint bumpTo;
};

struct AoGraphState {
    static constexpr int kHistory = 64;
    wxPoint history[kHistory];  // newest at 63
    int count = 0;
    int length = 1;
    int xLimit = 0, yLimit = 0;
    int xBump = 0, yBump = 0;
    GuidePoint average;
    GuidePoint pendingBump;
    void Append(int x, int y, const GuidePoint& avg);
};

void PlanAoPaint(int width, int height, const AoGraphState& state, AoPaintPlan* plan);
// The grey level of pen and brush i: i x 255 / 64.
inline int AoGreyLevel(int i) {
    return i * 255 / 64;
}

// ---- star profile

class StarProfile {
public:
    static constexpr int kSide = 21;
    // Copies the 21 x 21 box around the star; a frame under 22 pixels either
    // way gives no box.
    void SetStarData(const usImage& frame, double x, double y);
    bool HasBox() const { return m_hasBox; }
    wxPoint BoxCorner() const { return m_corner; }
    // 0 middle row, 1 column sums ("Avg row"), 2 row sums ("Avg col").
    const int* Profile(int mode) const;
    unsigned short Pixel(int row, int col) const { return m_box[row * kSide + col]; }

private:
    bool m_hasBox = false;
    wxPoint m_corner;
    unsigned short m_box[kSide * kSide] = {};
    int m_columnSums[kSide] = {};
    int m_rowSums[kSide] = {};
    int m_midRow[kSide] = {};
};

// The width at half maximum in entries, between the rising crossing nearest
// the peak on its left and the falling one nearest it on its right; 0 for a
// flat profile or one without a crossing on either side of the peak.
double ProfileWidth(const int* profile, int n);

struct ProfilePaintPlan {
    bool line = false;
    wxPoint points[StarProfile::kSide];
    double width = 0.0;
};
void PlanProfilePaint(int width, int height, const int* profile, ProfilePaintPlan* plan);
