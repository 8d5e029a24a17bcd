/*
 * Supplies the DSCI entry points as plain functions and registers them by name in the simulation's
 * own dynlib library. Having no object argument, they reach the simulation through a shared slot.
 * An exposure takes its length from the last sendRegister call, so that call has to come before
 * CAM_Exposure.
 */
#include "dsci/dsci.h"

#include "core/vez_clock.h"

namespace dsci {

namespace {

standin::Slot<SimDsciLibrary> s_sim("DSCI library");
using Call = standin::DeviceCall<SimDsciLibrary>;

int OpenUSB() {
    Call sim(s_sim, "openUSB");
    return sim ? sim->openResult : 0;
}
int IsUSB20() {
    Call sim(s_sim, "IsUSB20");
    return sim ? sim->usb20 : 0;
}
int Width() {
    Call sim(s_sim, "CAM_Width");
    return sim ? sim->width : 0;
}
int Height() {
    Call sim(s_sim, "CAM_Height");
    return sim ? sim->height : 0;
}
int SendEP1(int value) {
    Call sim(s_sim, "sendEP1_1BYTE", value);
    return 0;
}
int SendRegister(int exposureMs, int a, int gain, int b, int c, int d, int e, int f, int g, int h, int i,
                 int longExposure, int j, int k) {
    Call sim(s_sim, "sendRegister", exposureMs, a, gain, b, c, d, e, f, g, h, i, longExposure, j, k);
    // Zero means the registers were sent, so a missing simulation has to answer non-zero.
    if (!sim) return 1;
    sim->exposureMs = exposureMs;
    return sim->registerResult;
}
int Exposure(int usb20) {
    Call sim(s_sim, "CAM_Exposure", usb20);
    if (!sim || !sim->exposureResult) return 0;
    // The end is fixed at the start: 500 ms begun at clock 1000 reads as exposing at 1499 and
    // finished at 1500. Registers sent meanwhile do not move it.
    sim->exposureEnd = TheClock().MonotonicMs() + sim->exposureMs;
    return sim->exposureResult;
}
int Exposing() {
    Call sim(s_sim, "CAM_Exposing");
    if (!sim) return 0;
    return sim->exposingNeverClears || (sim->exposureEnd >= 0 && TheClock().MonotonicMs() < sim->exposureEnd);
}
unsigned short* ProcessedBuffer() {
    Call sim(s_sim, "CAM_ProcessedBuffer");
    if (!sim) return nullptr;
    // The simulation owns this buffer and refills it on every call; a changed width or height may
    // move it, which ends earlier pointers.
    sim->frame.resize(static_cast<size_t>(sim->width) * sim->height);
    for (size_t p = 0; p < sim->frame.size(); p++) sim->frame[p] = SimDsciLibrary::Pattern(static_cast<int>(p));
    return sim->frame.data();
}

}  // namespace

SimDsciLibrary::SimDsciLibrary() {
    library.Add("openUSB", &OpenUSB);
    library.Add("IsUSB20", &IsUSB20);
    library.Add("CAM_Width", &Width);
    library.Add("CAM_Height", &Height);
    library.Add("sendEP1_1BYTE", &SendEP1);
    library.Add("sendRegister", &SendRegister);
    library.Add("CAM_Exposure", &Exposure);
    library.Add("CAM_Exposing", &Exposing);
    library.Add("CAM_ProcessedBuffer", &ProcessedBuffer);
    s_sim.Install(this);
}

SimDsciLibrary::~SimDsciLibrary() {
    if (s_sim.Get() == this) s_sim.Install(nullptr);
}

}  // namespace dsci
