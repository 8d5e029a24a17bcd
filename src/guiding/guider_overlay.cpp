/*
 * Computes the shapes drawn over the guide frame as plain points, lines, circles and rectangles,
 * without touching a device context. Functions that take a scale multiply frame coordinates by it
 * before converting to whole pixels; the others work directly in display pixels. They share no
 * state, so the order of calls does not matter.
 */
#include "guiding/guider_overlay.h"

#include <cmath>

#include "core/window_pixels.h"

namespace {
int Px(double v) {
    return vez::WindowPixel(v);
}
// Rounds halves upward, also below zero: 2.5 gives 3 and -2.5 gives -2.
int Round(double v) {
    return Px(std::floor(v + 0.5));
}
}  // namespace

void BullseyeOverlay(const wxSize& image, std::vector<OverlayCircle>* circles, std::vector<OverlayLine>* lines) {
    const int xi = image.GetWidth(), yi = image.GetHeight();
    const wxPoint c(xi / 2, yi / 2);
    circles->clear();
    for (int r : {25, 50, 100}) circles->push_back({c, r});
    lines->clear();
    lines->push_back({wxPoint(0, c.y), wxPoint(xi, c.y)});
    lines->push_back({wxPoint(c.x, 0), wxPoint(c.x, yi)});
}

std::vector<OverlayLine> GridOverlay(int mode, const wxSize& image) {
    std::vector<OverlayLine> lines;
    const int s = 20 * (mode - 1);
    // Modes 0 and 1 give no spacing; without this exit the loops below would never advance past
    // the image edge.
    if (s <= 0) return lines;
    const int xi = image.GetWidth(), yi = image.GetHeight();
    for (int x = s; x < xi; x += s) lines.push_back({wxPoint(x, 0), wxPoint(x, yi)});
    for (int y = s; y < yi; y += s) lines.push_back({wxPoint(0, y), wxPoint(xi, y)});
    return lines;
}

OverlayLine AxisMark(double sx, double sy, double angle) {
    const double dx = 15.0 * std::cos(angle), dy = 15.0 * std::sin(angle);
    return {wxPoint(Round(sx + dx), Round(sy + dy)), wxPoint(Round(sx - dx), Round(sy - dy))};
}

// The results stay real-valued, so a spacing such as 48.5 pixels is not made uneven by rounding.
// The lines at i = -2, -1 and 11 start outside the image before the rotation.
std::vector<OverlayRealLine> AxisLineFamily(double angle, const wxSize& image) {
    const double xi = image.GetWidth(), yi = image.GetHeight();
    const double cx = xi / 2.0, cy = yi / 2.0;
    const double c = std::cos(angle), s = std::sin(angle);
    auto rotate = [&](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        return wxRealPoint(cx + dx * c - dy * s, cy + dx * s + dy * c);
    };
    std::vector<OverlayRealLine> lines;
    for (int i = -2; i <= 11; i++) {
        const double y = i * yi / 10.0;
        lines.push_back({rotate(0.0, y), rotate(xi, y)});
    }
    return lines;
}

std::vector<OverlayLine> LockCross(const GuidePoint& lock, double scale, const wxSize& image) {
    const int x = Px(lock.X * scale), y = Px(lock.Y * scale);
    return {{wxPoint(0, y), wxPoint(image.GetWidth(), y)}, {wxPoint(x, 0), wxPoint(x, image.GetHeight())}};
}

// The side counts the star's own pixel: region 15 gives 31 at scale 1, and 15.5, rounded to 16, at
// scale 0.5.
wxRect SearchBox(const GuidePoint& star, int searchRegion, double scale) {
    const int w = Round((2 * searchRegion + 1) * scale);
    return wxRect(Px((star.X - searchRegion) * scale), Px((star.Y - searchRegion) * scale), w, w);
}

std::vector<OverlayCircle> BookmarkCircles(const wxRealPoint& bookmark, double scale) {
    // Only the centre is scaled; the radii stay the same on screen at any zoom.
    const wxPoint c(Px(bookmark.x * scale), Px(bookmark.y * scale));
    return {{c, 3}, {c, 6}, {c, 12}};
}

bool PolarAlignCircle(const GuidePoint& centre, double radius, double correction, double scale, OverlayCircle* circle) {
    // On false, *circle is left untouched and must not be read.
    if (radius == 0.0 || !centre.IsValid() || !std::isfinite(radius) || !std::isfinite(correction)) return false;
    circle->centre = wxPoint(Px(centre.X * scale), Px(centre.Y * scale));
    circle->radius = Round(radius * correction * scale);
    return true;
}

// For a star at display x = 10 the wanted box starts at -20, so the source starts at 0 with width
// 40 and lands at offset 20.
void StarImageCrop(const GuidePoint& star, double scale, const wxSize& bitmap, wxRect* source, wxPoint* offset) {
    const wxRect want(Round(star.X * scale) - kStarImageSide / 2, Round(star.Y * scale) - kStarImageSide / 2,
                      kStarImageSide, kStarImageSide);
    *source = want.Intersect(wxRect(bitmap));
    if (source->IsEmpty()) {
        *source = wxRect();
        *offset = wxPoint();
        return;
    }
    *offset = wxPoint(source->x - want.x, source->y - want.y);
}
