/*
 * Turns guiding data into pixel positions for three panes: the target view, the adaptive-optics
 * graph and the star profile. The Plan functions do no drawing; they fill a plan structure from
 * the pane's size and the data, and the painting code reads it. For the first two panes, stored
 * history is scaled around the pane's centre. For the profile, SetStarData copies a box of pixels
 * and sums it, Profile picks one curve, and PlanProfilePaint scales that curve and measures its
 * width.
 */
#include "app/pane_drawing.h"

#include <algorithm>
#include <cmath>

#include "core/usimage.h"
#include "core/window_pixels.h"

// ---- target view

void PlanTargetPaint(int width, int height, double zoom, double scale, double refRadius,
                     const std::vector<TargetPoint>& history, unsigned int count, unsigned int length,
                     TargetPaintPlan* plan) {
    // A plan can be reused from one paint to the next, so the lists and the flag are emptied
    // before anything is added.
    plan->rings.clear();
    plan->ticksX.clear();
    plan->ticksY.clear();
    plan->points.clear();
    plan->hasNewest = false;

    plan->centre = wxPoint(width / 2, height / 2);
    const int side = std::min(width, height);
    plan->r0 = (side - 6) / 2;
    // A pane of 206 by 300 gives r0 = 100 and radius 82. Tiny panes keep a radius of 10.
    plan->radius = std::max(plan->r0 - 18, 10);
    const int R = plan->radius;
    // Half the radius stands for one ring unit at zoom 1, so scale turns a history offset into
    // ring units. The division is whole: a radius of 85 gives 42.
    plan->unit = (R / 2) * scale;
    const double pxPerPixel = plan->unit * zoom;
    // Dividing by scale cancels the factor inside unit, so refRadius is taken in ring units: with
    // radius 82 and zoom 1, a value of 1 gives 41 pixels.
    plan->refCircleRadius = refRadius > 0.0 ? static_cast<int>(refRadius * plan->unit * zoom / scale) : 0;

    // A scale of exactly 1.0 is taken as unknown, and the ring labels then carry no arcsecond
    // mark.
    const bool known = scale != 1.0;
    // At zoom 1 the rings read 0.5, 1, 1.5 and 2, at zoom 2 half of that. Radius 82 puts them at
    // 20, 41, 61 and 82 pixels.
    for (int i = 1; i <= 4; i++)
        plan->rings.push_back({R * i / 4, wxString::Format("%g%s", (i / 2.0) / zoom, known ? "''" : "")});

    // The pixels that stand for one ring unit; ticks are a quarter of that apart.
    const double T = R / (2.0 / zoom);
    plan->tickHalfLength = width / 100;
    const double step = T / 4.0;
    // A zoom of zero makes the step zero, and the loops below would then never end.
    if (step > 0.0) {
        for (double d = 0.0; d < width; d += step)
            if (d != R && d != T) plan->ticksX.push_back(static_cast<int>(d));
        for (double d = 0.0; d < height; d += step)
            if (d != R && d != T) plan->ticksY.push_back(static_cast<int>(d));
    }

    const size_t n = history.size();
    // The smallest of the three wins: length 100, count 30 and 400 entries show the last 30, from
    // index 370 on.
    const size_t shown = std::min<size_t>({length, count, n});
    for (size_t k = n - shown; k < n; k++) {
        wxPoint p(vez::WindowPixel(plan->centre.x + history[k].ra * pxPerPixel),
                  vez::WindowPixel(plan->centre.y + history[k].dec * pxPerPixel));
        // The last entry is kept apart from the others so that it can be drawn differently.
        if (k + 1 == n) {
            plan->hasNewest = true;
            plan->newest = p;
        } else {
            plan->points.push_back(p);
        }
    }
}

// ---- adaptive-optics position graph

void AoGraphState::Append(int x, int y, const GuidePoint& avg) {
    // Shifts everything one place down, so the oldest entry falls out and the newest is at the
    // end. Only the last count entries hold real positions.
    std::copy(history + 1, history + kHistory, history);
    history[kHistory - 1] = wxPoint(x, y);
    count = std::min(count + 1, kHistory);
    average = avg;
}

void PlanAoPaint(int width, int height, const AoGraphState& s, AoPaintPlan* plan) {
    plan->gridX.clear();
    plan->gridY.clear();
    plan->dots.clear();
    plan->emptyDot = false;
    plan->ring = false;
    plan->bumpLine = false;
    // A limit of zero on either axis means no device, and it would also make the divisions below
    // divide by zero.
    plan->connected = s.xLimit != 0 && s.yLimit != 0;
    plan->centre = wxPoint(width / 2, height / 2);
    // Most of the plan is not filled in this case, so a reader must test connected first.
    if (!plan->connected) return;

    // Rounds the limits up to whole tens: 45 becomes 50, 40 stays 40.
    const int lx = ((s.xLimit + 9) / 10) * 10;
    const int ly = ((s.yLimit + 9) / 10) * 10;
    const int dx = lx / 10, dy = ly / 10;
    // The plot is the largest square around the centre, whatever the pane's shape.
    const int side = std::min(width, height);
    // Whole pixels per step: a side of 301 with lx = 50 gives 300 / 100 = 3. A pane too small for
    // one pixel per step gives 0, and everything falls on the centre.
    plan->px = (side - 1) / (2 * lx);
    plan->py = (side - 1) / (2 * ly);
    const int px = plan->px, py = plan->py;
    const wxPoint c = plan->centre;
    plan->xExtent = dx * 10 * px;
    plan->yExtent = dy * 10 * py;
    for (int i = 1; i <= dx; i++) plan->gridX.push_back(10 * i * px);
    for (int j = 1; j <= dy; j++) plan->gridY.push_back(10 * j * py);
    plan->bumpHalf = wxSize(s.xBump * px, s.yBump * py);
    plan->limitHalf = wxSize(s.xLimit * px, s.yLimit * py);

    int radius = std::min(px, py) / 2;
    const int shown = std::min(s.length, s.count);
    if (shown <= 0) {
        plan->emptyDot = true;
        plan->dots.push_back({c, radius, AoGraphState::kHistory - 1});
    } else {
        for (int k = AoGraphState::kHistory - shown; k < AoGraphState::kHistory; k++) {
            // The newest dot is twice as large, and the doubled radius is also used for the ring
            // below.
            if (k == AoGraphState::kHistory - 1) radius *= 2;
            const wxPoint& at = s.history[k];
            plan->dots.push_back({wxPoint(at.x * px + c.x, at.y * py + c.y), radius, k});
        }
    }

    if (s.average.IsValid()) {
        plan->ring = true;
        plan->ringAt = wxPoint(static_cast<int>(px * s.average.X) + c.x, static_cast<int>(py * s.average.Y) + c.y);
        plan->ringRadius = radius;
        plan->ringRed = s.pendingBump.IsValid();
        if (s.pendingBump.IsValid()) {
            plan->bumpLine = true;
            // The line ends at the average plus twice the pending bump: an average of 4 and a bump
            // of 3 end 10 steps from the centre.
            plan->bumpTo = wxPoint(static_cast<int>((2.0 * s.pendingBump.X + s.average.X) * px) + c.x,
                                   static_cast<int>((2.0 * s.pendingBump.Y + s.average.Y) * py) + c.y);
        }
    }
}

// ---- star profile

void StarProfile::SetStarData(const usImage& frame, double x, double y) {
    const int w = frame.Size.GetWidth(), h = frame.Size.GetHeight();
    // A frame too small for the box, or without pixels, marks the profile as having no data.
    if (w < 22 || h < 22 || !frame.Pixels) {
        m_hasBox = false;
        return;
    }
    // Rounds to the nearest pixel and goes back 10, so the star is at index 10 of the box: x =
    // 50.6 gives 41.
    int x0 = static_cast<int>(std::floor(x + 0.5)) - 10;
    int y0 = static_cast<int>(std::floor(y + 0.5)) - 10;
    // Near an edge the box is moved inside the frame and the star is no longer in its middle: x =
    // 3 gives a corner of 0 and the star at column 3.
    x0 = std::min(std::max(x0, 0), w - 22);
    y0 = std::min(std::max(y0, 0), h - 22);
    m_corner = wxPoint(x0, y0);
    std::fill(m_columnSums, m_columnSums + kSide, 0);
    std::fill(m_rowSums, m_rowSums + kSide, 0);
    for (int i = 0; i < kSide; i++)
        for (int j = 0; j < kSide; j++) {
            unsigned short v = frame.PixelAt(x0 + j, y0 + i);
            m_box[i * kSide + j] = v;
            m_columnSums[j] += v;
            m_rowSums[i] += v;
        }
    for (int j = 0; j < kSide; j++) m_midRow[j] = m_box[10 * kSide + j];
    m_hasBox = true;
}

const int* StarProfile::Profile(int mode) const {
    // Any mode other than 1 or 2 gives the middle row.
    return mode == 1 ? m_columnSums : mode == 2 ? m_rowSums : m_midRow;
}

namespace {
void MinMax(const int* profile, int n, int* lo, int* hi) {
    *lo = *hi = profile[0];
    for (int k = 1; k < n; k++) {
        if (profile[k] < *lo)
            *lo = profile[k];
        else if (profile[k] > *hi)
            *hi = profile[k];
    }
}
}  // namespace

// Measures the peak's full width at half height, in samples, with the crossings interpolated. For
// 0, 4, 10, 4, 0 the half level is 5, the crossings are at 1.17 and 2.83, and the width is 1.67.
double ProfileWidth(const int* profile, int n) {
    int lo, hi;
    MinMax(profile, n, &lo, &hi);
    if (lo >= hi) return 0.0;
    const int mid = lo + (hi - lo) / 2;
    // The crossings that bound the peak: the nearest rising one on its left
    // and the nearest falling one on its right, so that noise or a second
    // star elsewhere in the box cannot pair crossings of different stars.
    int peak = 0;
    while (profile[peak] != hi) peak++;
    int rising = peak;
    while (rising >= 1 && !(profile[rising - 1] <= mid && profile[rising] >= mid)) rising--;
    int falling = peak + 1;
    while (falling < n && !(profile[falling - 1] >= mid && profile[falling] <= mid)) falling++;
    // The curve does not come down to the half level on one side within the box, so no width can
    // be given.
    if (rising < 1 || falling >= n) return 0.0;
    // Every entry from either crossing to the peak lies above the half level,
    // so neither crossing lies between equal entries.
    const int ra = profile[rising - 1], rb = profile[rising];
    const int fa = profile[falling - 1], fb = profile[falling];
    const double up = rising - static_cast<double>(rb - mid) / (rb - ra);
    const double down = falling - static_cast<double>(mid - fb) / (fa - fb);
    return down - up;
}

void PlanProfilePaint(int width, int height, const int* profile, ProfilePaintPlan* plan) {
    const int n = StarProfile::kSide;
    int lo, hi;
    MinMax(profile, n, &lo, &hi);
    plan->line = lo < hi;
    plan->width = ProfileWidth(profile, n);
    // The points are left unset for a flat profile, so line must be tested before they are used.
    if (!plan->line) return;
    // Counts per pixel: a range of 500 in a pane 130 high gives 5, which puts the lowest value at
    // y = 105 and the highest at y = 5. Panes of 30 pixels or less use 1.
    double v = height > 30 ? static_cast<double>(hi - lo) / (height - 30) : 0.0;
    if (v == 0.0) v = 1.0;
    // The curve takes about the left half of the pane: a width of 215 gives 95 / 20 = 4 pixels
    // between samples.
    const int pitch = ((width - 15) / 2 - 5) / 20;
    for (int k = 0; k < n; k++)
        plan->points[k] = wxPoint(k * pitch + 5, static_cast<int>((height - 25) - (profile[k] - lo) / v));
}
