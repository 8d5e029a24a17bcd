// The comet tracking rate trained from the lock position's movement, and the
// texts of the comet tool's training status.
#pragma once

#include <cstdint>
#include <wx/string.h>

#include "core/point.h"

// The rate in camera pixels per hour that moves the lock position from start
// to now in elapsedMs; the sign follows the movement. False, with rate
// untouched, when the elapsed time is not positive or either point is invalid.
bool CometTrainedRate(const GuidePoint& start, const GuidePoint& now, int64_t elapsedMs, GuidePoint* rate);

// The training status: the whole seconds since Start while training, else
// how to begin. Translated.
wxString CometStatusText(bool training, int64_t elapsedMs);

// The window's title in each of its states. Translated.
wxString CometTitle(bool training, bool shiftEnabled);
