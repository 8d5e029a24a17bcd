/*
 * Turns stored step amounts, slider positions and directions into table indices, captions and
 * moved points, using one fixed table.
 */
#include "tools/nudge_lock.h"

#include <algorithm>
#include <cmath>

const double NudgeStepSizes[NUDGE_STEP_COUNT] = {0.01, 0.03, 0.1, 0.3, 1.0, 3.0, 10.0};

int StepIndexForAmount(double amount) {
    // The tolerance absorbs rounding in a stored amount: 0.1 gives 2, while 0.5 matches nothing
    // and gives 0.
    for (int i = 0; i < NUDGE_STEP_COUNT; ++i)
        if (std::fabs(NudgeStepSizes[i] - amount) < 0.0001) return i;
    return 0;
}

wxString NudgeStepLabel(int index) {
    // An index of 9 is read as 6, "10.00 px".
    return wxString::Format("%.2f px", NudgeStepSizes[std::clamp(index, 0, NUDGE_STEP_COUNT - 1)]);
}

GuidePoint NudgedPosition(const GuidePoint& lock, NudgeDirection direction, double step) {
    double dx = 0.0;
    double dy = 0.0;
    switch (direction) {
        case NUDGE_UP:
            dy = -step;
            break;
        case NUDGE_DOWN:
            dy = step;
            break;
        case NUDGE_LEFT:
            dx = -step;
            break;
        case NUDGE_RIGHT:
            dx = step;
            break;
    }
    return GuidePoint(lock.X + dx, lock.Y + dy);
}
