/*
 * Forwards the adapter calls to the simulated adapter in s_sim, which registers itself for its
 * lifetime. SetAll stores the five values in it and GetAll hands them back.
 */
#include "lxusb/lxusb.h"

namespace lxusb {

namespace {

standin::Slot<SimLxUsbAdapter> s_sim("LX USB adapter");

using Call = standin::DeviceCall<SimLxUsbAdapter>;

}  // namespace

bool LXUSB_Open() {
    Call sim(s_sim, "Open");
    return sim && sim->opens;
}

void LXUSB_Close() {
    Call sim(s_sim, "Close");
}

void LXUSB_Reset() {
    Call sim(s_sim, "Reset");
}

void LXUSB_SetAll(int frame1, int frame2, int line3, int amp, int phase) {
    Call sim(s_sim, "SetAll", frame1, frame2, line3, amp, phase);
    if (sim) sim->lines = Lines{frame1, frame2, line3, amp, phase};
}

void LXUSB_GetAll(int* frame1, int* frame2, int* line3, int* amp, int* phase) {
    Call sim(s_sim, "GetAll");
    // With no adapter the outputs are still written, as zeros, so callers get defined values.
    const Lines lines = sim ? sim->lines : Lines();
    *frame1 = lines.frame1;
    *frame2 = lines.frame2;
    *line3 = lines.line3;
    *amp = lines.amp;
    *phase = lines.phase;
}

SimLxUsbAdapter::SimLxUsbAdapter() {
    s_sim.Install(this);
}

SimLxUsbAdapter::~SimLxUsbAdapter() {
    if (s_sim.Get() == this) s_sim.Install(nullptr);
}

}  // namespace lxusb
