/*
 * Passes a known ordinal to the adapter in the slot, if there is one, and gives 0 in all cases but
 * a successful OPEN.
 */
#include "gpusb/gpusb.h"

namespace gpusb {

standin::Slot<SimAdapter>& Adapter() {
    // Built on first use, so static initialisation in another file can already reach it.
    static standin::Slot<SimAdapter> slot("gpusb");
    return slot;
}

int Call(int ordinal) {
    switch (ordinal) {
        case OPEN:
        case CLOSE:
        case EAST_ON:
        case WEST_ON:
        case SOUTH_ON:
        case NORTH_ON:
        case ALL_OFF:
        case LED_OFF:
        case CLOSE_LINES:
        case LED_RED:
        case LED_GREEN:
            break;
        default:
            return 0;
    }
    standin::DeviceCall<SimAdapter> sim(Adapter(), "Entry", ordinal);
    if (!sim) return 0;
    return ordinal == OPEN ? sim->openResult : 0;
}

}  // namespace gpusb
