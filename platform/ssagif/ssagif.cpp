/*
 * Simulated guide-camera library for tests: building a SimSsagLibrary puts the functions below
 * into its dynlib library and installs the object in the slot. Each function opens a DeviceCall,
 * which logs the call and keeps it in flight until the function returns, then answers from the
 * installed object. With none installed, the functions log nothing and return 0 or leave the
 * buffer alone.
 */
#include "ssagif/ssagif.h"

#include "core/vez_clock.h"

namespace ssagif {

// The constructor binds functions to these names by index, so a name moved here gets a function of
// another signature.
const char* const kEntryNames[9] = {"_SSAG_openUSB",          "_SSAG_SETBUFFERMODE",     "_SSAG_GuideCommand",
                                    "_SSAG_ProgramCamera",    "_SSAG_SetNoiseReduction", "_SSAG_closeUSB",
                                    "_SSAG_ThreadedExposure", "_SSAG_isExposing",        "_SSAG_GETBUFFER"};

namespace {

standin::Slot<SimSsagLibrary> s_sim("SSAG library");
using Call = standin::DeviceCall<SimSsagLibrary>;

int OpenUSB() {
    Call sim(s_sim, "openUSB");
    return sim ? sim->openResult : 0;
}
void SetBufferMode(int mode) {
    Call sim(s_sim, "SETBUFFERMODE", mode);
}
void GuideCommand(int bits, int duration) {
    Call sim(s_sim, "GuideCommand", bits, duration);
}
void ProgramCamera(int x, int y, int width, int height, int gain) {
    Call sim(s_sim, "ProgramCamera", x, y, width, height, gain);
}
void SetNoiseReduction(int level) {
    Call sim(s_sim, "SetNoiseReduction", level);
}
void CloseUSB() {
    Call sim(s_sim, "closeUSB");
}
void ThreadedExposure(int ms, void* callback) {
    Call sim(s_sim, "ThreadedExposure", ms, callback);
    // Returns without waiting for the exposure: 500 ms begun at clock time 2000 stores 2500, and
    // IsExposing gives 1 until the clock reaches it. The callback is logged but not called.
    if (sim) sim->exposureEnd = TheClock().MonotonicMs() + ms;
}
int IsExposing() {
    Call sim(s_sim, "isExposing");
    if (!sim) return 0;
    return sim->exposureNeverEnds || (sim->exposureEnd >= 0 && TheClock().MonotonicMs() < sim->exposureEnd);
}
void GetBuffer(void* buffer, int size) {
    Call sim(s_sim, "GETBUFFER", size);
    if (!sim) return;
    auto* px = static_cast<uint16_t*>(buffer);
    // size counts bytes, two to a pixel, so an odd last byte stays unwritten.
    for (int i = 0; i < size / 2; i++) px[i] = SimSsagLibrary::Pattern(i);
}

}  // namespace

SimSsagLibrary::SimSsagLibrary(const std::string& name) : library(name) {
    library.Add(kEntryNames[0], &OpenUSB);
    library.Add(kEntryNames[1], &SetBufferMode);
    library.Add(kEntryNames[2], &GuideCommand);
    library.Add(kEntryNames[3], &ProgramCamera);
    library.Add(kEntryNames[4], &SetNoiseReduction);
    library.Add(kEntryNames[5], &CloseUSB);
    library.Add(kEntryNames[6], &ThreadedExposure);
    library.Add(kEntryNames[7], &IsExposing);
    library.Add(kEntryNames[8], &GetBuffer);
    s_sim.Install(this);
}

SimSsagLibrary::~SimSsagLibrary() {
    // A later instance may hold the slot by now; it must stay installed.
    if (s_sim.Get() == this) s_sim.Install(nullptr);
}

}  // namespace ssagif
