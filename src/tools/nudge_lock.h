// The numbers behind the lock-position nudge window: the seven step sizes of
// its slider, the slider position of a stored step, the step's caption and
// where one click of a direction button takes the lock position. Plain
// functions, no window.
#pragma once

#include <wx/string.h>

#include "core/point.h"

// Step sizes in image pixels, by slider position 0..6.
constexpr int NUDGE_STEP_COUNT = 7;
extern const double NudgeStepSizes[NUDGE_STEP_COUNT];

// The first slider position whose step lies within 0.0001 px of the amount;
// 0 when none does.
int StepIndexForAmount(double amount);

// The step of a slider position (clamped to 0..6) as the window shows it, "%.2f px".
wxString NudgeStepLabel(int index);

enum NudgeDirection { NUDGE_UP, NUDGE_DOWN, NUDGE_LEFT, NUDGE_RIGHT };

// The lock position moved one step in a direction. Image y grows downwards,
// so Up lowers y. The lock position must be valid.
GuidePoint NudgedPosition(const GuidePoint& lock, NudgeDirection direction, double step);
