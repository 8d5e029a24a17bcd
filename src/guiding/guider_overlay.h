// The geometry of what the guide window draws over the frame, in display
// pixels: the alignment overlays, the lock-position cross, the search box,
// the bookmarks, the polar-alignment circle and the star-image crop. Frame
// positions are frame coordinates times the display scale, truncated to
// whole pixels unless rounding is stated.
#pragma once

#include <vector>
#include <wx/gdicmn.h>

#include "core/point.h"

struct OverlayLine {
    wxPoint from;
    wxPoint to;
};

struct OverlayCircle {
    wxPoint centre;
    int radius;
};

// A line of a real-valued family (drawn on a graphics context).
struct OverlayRealLine {
    wxRealPoint from;
    wxRealPoint to;
};

// Bullseye: circles of radius 25, 50 and 100 around the image centre (whole
// pixels) and a cross through it.
void BullseyeOverlay(const wxSize& image, std::vector<OverlayCircle>* circles, std::vector<OverlayLine>* lines);

// The fine (mode 2, 20 pixels) or coarse (mode 3, 40 pixels) grid: vertical
// lines at x = s, 2s, ... below the image width, horizontal ones likewise.
std::vector<OverlayLine> GridOverlay(int mode, const wxSize& image);

// The mark of one mount axis at the star: 30 pixels long, centred on the
// star's display position (sx, sy), along the axis angle (radians).
OverlayLine AxisMark(double sx, double sy, double angle);

// Fourteen lines parallel to an axis, a tenth of the image height apart: the
// lines y = i * height / 10 (i = -2 ... 11) across the image, rotated by the
// axis angle about the image centre.
std::vector<OverlayRealLine> AxisLineFamily(double angle, const wxSize& image);

// The lock-position cross through the whole image: horizontal, then vertical.
std::vector<OverlayLine> LockCross(const GuidePoint& lock, double scale, const wxSize& image);

// The search box around the star (half side searchRegion frame pixels).
wxRect SearchBox(const GuidePoint& star, int searchRegion, double scale);

// Three circles of radius 3, 6 and 12 around a bookmark.
std::vector<OverlayCircle> BookmarkCircles(const wxRealPoint& bookmark, double scale);

// The polar-alignment circle; false (nothing to draw) unless the radius is
// non-zero and the centre valid.
bool PolarAlignCircle(const GuidePoint& centre, double radius, double correction, double scale, OverlayCircle* circle);

// The 60 x 60 display pixels around the star that the star-image log keeps,
// clipped to the bitmap: *source is the part inside the bitmap (empty when
// none is), *offset where it lands in the 60 x 60 picture.
void StarImageCrop(const GuidePoint& star, double scale, const wxSize& bitmap, wxRect* source, wxPoint* offset);

constexpr int kStarImageSide = 60;
