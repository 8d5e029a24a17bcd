// The USB guide-port adapter's library. Its maker ships it for another
// system only, so here it reports no adapter: entry 1 (open) gives 0 and the
// other entries do nothing. A test installs a simulated adapter, which logs
// each entry called as "Entry" with its ordinal.
#pragma once

#include "standin/standin.h"

namespace gpusb {

// The library's entries, by ordinal (all without arguments).
enum Ordinal {
    OPEN = 1,
    CLOSE = 2,
    EAST_ON = 4,
    WEST_ON = 6,
    SOUTH_ON = 8,
    NORTH_ON = 10,
    ALL_OFF = 12,
    LED_OFF = 13,
    CLOSE_LINES = 14,
    LED_RED = 15,
    LED_GREEN = 16,
};

// Calls an entry; the result of OPEN is non-zero when the adapter was opened,
// the others' results mean nothing. An ordinal the library lacks gives 0.
int Call(int ordinal);

class SimAdapter : public standin::SimDevice {
public:
    int openResult = 1;  // what OPEN gives
};
standin::Slot<SimAdapter>& Adapter();

}  // namespace gpusb
