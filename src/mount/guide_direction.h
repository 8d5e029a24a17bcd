// The direction of one axis move. An adaptive-optics unit names the same
// values up, down, right and left.
#pragma once

enum GUIDE_DIRECTION {
    NO_DIRECTION = -1,
    NORTH = 0,  // Dec axis, positive declination
    SOUTH = 1,  // Dec axis, negative declination
    EAST = 2,   // RA axis
    WEST = 3,   // RA axis
    UP = NORTH,
    DOWN = SOUTH,
    RIGHT = EAST,
    LEFT = WEST,
};
