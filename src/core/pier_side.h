// Side of the pier on which a German equatorial mount's telescope sits.
#pragma once

enum PierSide {
    SIDE_UNKNOWN = -1,  // undetermined
    SIDE_EAST = 0,      // telescope on the east side of the pier
    SIDE_WEST = 1,      // telescope on the west side of the pier
};
