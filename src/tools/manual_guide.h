// The numbers behind the manual guide window: the pulse-duration range, the
// dither type as stored and as shown, and the labels of the direction buttons.
// Plain functions, no window.
#pragma once

#include <wx/string.h>

// The pulse duration control's range in ms.
constexpr int MANUAL_PULSE_MIN_MS = 100;
constexpr int MANUAL_PULSE_MAX_MS = 5000;
int ClampPulseDuration(int ms);

// The dither type choice: position 0..4 is dither level 1..5. A stored level
// outside 1..5 shows level 4.
constexpr int MANUAL_DITHER_TYPE_COUNT = 5;
constexpr int MANUAL_DITHER_DEFAULT_LEVEL = 4;
int DitherChoiceForStoredLevel(int level);
// The untranslated item texts, by position.
extern const char* const ManualDitherTypeItems[MANUAL_DITHER_TYPE_COUNT];

// The untranslated label of the primary output's button for a guide
// direction 0..3 (north, south, east, west): compass names for a telescope
// mount, screen directions for an adaptive-optics unit.
const char* ManualGuideButtonLabel(int direction, bool isAo);
