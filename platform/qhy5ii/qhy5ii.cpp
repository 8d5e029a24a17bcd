/*
 * Simulates the camera library as plain functions that dynlib hands out by name. They carry no
 * object pointer, so each finds the current SimQhy5IILibrary through s_sim. SetExposureTime stores
 * a length, SingleExposure turns it into an end time, and isExposing compares the clock with that.
 */
#include "qhy5ii/qhy5ii.h"

#include "core/vez_clock.h"

namespace qhy5ii {

const char* const kEntryNames[13] = {
    "openUSB", "isExposing",      "CancelExposure", "closeUSB",  "StopCapturing", "SingleExposure", "SetBlackLevel",
    "SetGain", "SetExposureTime", "SetSpeed",       "SetHBlank", "getFrameData",  "GuideCommand"};

namespace {

standin::Slot<SimQhy5IILibrary> s_sim("qhy5II library");

using Call = standin::DeviceCall<SimQhy5IILibrary>;

int OpenUSB() {
    Call sim(s_sim, "openUSB");
    return sim ? sim->openResult : 0;
}
int IsExposing() {
    Call sim(s_sim, "isExposing");
    return sim ? sim->Exposing() : 0;
}
void CancelExposure() {
    Call sim(s_sim, "CancelExposure");
}
void CloseUSB() {
    Call sim(s_sim, "closeUSB");
}
void StopCapturing() {
    Call sim(s_sim, "StopCapturing");
}
void SingleExposure() {
    Call sim(s_sim, "SingleExposure");
    if (sim) sim->StartExposure();
}
void SetBlackLevel(int level) {
    Call sim(s_sim, "SetBlackLevel", level);
}
void SetGain(int gain) {
    Call sim(s_sim, "SetGain", gain);
}
void SetExposureTime(int ms) {
    Call sim(s_sim, "SetExposureTime", ms);
    if (sim) sim->SetExposure(ms);
}
void SetSpeed(int speed) {
    Call sim(s_sim, "SetSpeed", speed);
}
void SetHBlank(int hblank) {
    Call sim(s_sim, "SetHBlank", hblank);
}
void GetFrameData(unsigned char* buffer, int size) {
    Call sim(s_sim, "getFrameData", size);
    if (!sim) return;
    // Fills exactly size bytes row by row, so the buffer must hold that many and width must not be
    // 0. With width 1280, byte 1285 is x 5, y 1 and gets 10.
    for (int i = 0; i < size; i++) buffer[i] = SimQhy5IILibrary::Pattern(i % sim->width, i / sim->width);
}
void GuideCommand(int bits, int ra, int dec) {
    Call sim(s_sim, "GuideCommand", bits, ra, dec);
}

}  // namespace

// These names must match kEntryNames and each function its Fn type in the header, because lookup
// casts the pointer without a check.
SimQhy5IILibrary::SimQhy5IILibrary(const std::string& name, int w, int h) : library(name), width(w), height(h) {
    library.Add("openUSB", &OpenUSB);
    library.Add("isExposing", &IsExposing);
    library.Add("CancelExposure", &CancelExposure);
    library.Add("closeUSB", &CloseUSB);
    library.Add("StopCapturing", &StopCapturing);
    library.Add("SingleExposure", &SingleExposure);
    library.Add("SetBlackLevel", &SetBlackLevel);
    library.Add("SetGain", &SetGain);
    library.Add("SetExposureTime", &SetExposureTime);
    library.Add("SetSpeed", &SetSpeed);
    library.Add("SetHBlank", &SetHBlank);
    library.Add("getFrameData", &GetFrameData);
    library.Add("GuideCommand", &GuideCommand);
    s_sim.Install(this);
}

SimQhy5IILibrary::~SimQhy5IILibrary() {
    if (s_sim.Get() == this) s_sim.Install(nullptr);
}

int SimQhy5IILibrary::Exposing() {
    // An end of -1 means no exposure was started yet. The end instant itself counts as finished.
    return exposureNeverEnds || (m_exposureEnd >= 0 && TheClock().MonotonicMs() < m_exposureEnd);
}

void SimQhy5IILibrary::StartExposure() {
    // The length is fixed at the start, so a later SetExposure affects only the next exposure.
    // Starting at 2000 ms with 500 ms set, the camera is exposing up to 2499.
    m_exposureEnd = TheClock().MonotonicMs() + m_exposureMs;
}

}  // namespace qhy5ii
