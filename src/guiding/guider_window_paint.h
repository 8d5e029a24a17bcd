// The guide window's painting: the frame part (Guider::PaintHelper, in
// guider_window_paint.cpp with the overlay, defect-map and polar-circle
// setters) and the single-star guider's additions: the bookmarks, the search
// box and the star-image log.
#pragma once

#include "guiding/guider.h"
#include "guiding/guider_paint.h"

class GuiderOneStar;
class wxDC;

// The lock-cross and search-box styles of a guider state.
LockCrossStyle LockCrossStyleFor(GUIDER_STATE state);
SearchBoxStyle SearchBoxStyleFor(GUIDER_STATE state, bool starFound);

// Paints the whole window onto dc, as the paint handler does.
void PaintGuiderWindow(GuiderOneStar& guider, wxDC& dc);
