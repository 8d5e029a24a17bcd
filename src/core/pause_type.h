// Pause types of the capture loop and the guider: frames still captured but
// no moves, or the loop halted.
#pragma once

enum PauseType {
    PAUSE_NONE = 0,     // not paused
    PAUSE_GUIDING = 1,  // measure, but neither advance nor move
    PAUSE_FULL = 2,     // no exposures either
};
