// The LX USB switching adapter of the long-exposure webcams: its library's
// entry points (bound by ordinal on the platform the adapter was made for)
// and a simulated adapter for tests.
//
// No library for the adapter exists here: without a simulated adapter it
// never opens, and the other calls do nothing.
#pragma once

#include "standin/standin.h"

namespace lxusb {

// The five line values the adapter reports and takes: the two exposure
// lines, the third line, the amplifier and the phase.
struct Lines {
    int frame1 = 0;
    int frame2 = 0;
    int line3 = 0;
    int amp = 0;
    int phase = 0;
};

// Ordinal 1: true when the adapter opened.
bool LXUSB_Open();
// Ordinal 2: closes the adapter.
void LXUSB_Close();
// Ordinal 3: called right after opening and again before closing.
void LXUSB_Reset();
// Ordinal 17: sets all five values.
void LXUSB_SetAll(int frame1, int frame2, int line3, int amp, int phase);
// Ordinal 23: reads all five values.
void LXUSB_GetAll(int* frame1, int* frame2, int* line3, int* amp, int* phase);

// A simulated adapter, installed for its lifetime: it keeps the five values,
// logs every call ("Open", "Reset", "Close", "GetAll", "SetAll" with the five
// values written) and opens unless told not to.
class SimLxUsbAdapter : public standin::SimDevice {
public:
    SimLxUsbAdapter();
    ~SimLxUsbAdapter();
    SimLxUsbAdapter(const SimLxUsbAdapter&) = delete;
    SimLxUsbAdapter& operator=(const SimLxUsbAdapter&) = delete;

    bool opens = true;
    Lines lines;
};

}  // namespace lxusb
