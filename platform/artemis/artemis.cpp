/*
 * Simulates the Artemis camera library with free functions that act on one shared
 * SimArtemisLibrary object, held in the slot s_sim. Constructing that object binds each function
 * to its entry name and then installs the object; from then on a call finds it through the slot
 * and falls back to a fixed result when the slot is empty. An exposure runs through stored state:
 * Subframe sets the window, StartExposure the end time, CameraState compares that time with the
 * clock, and GetImageData and ImageBuffer deliver the window. Result conventions differ: Connect
 * gives a handle or null, DeviceName and Disconnect give 1 for success, and StartExposure and
 * Subframe give 0.
 */
#include "artemis/artemis.h"

#include <cstring>

#include "core/vez_clock.h"

namespace artemis {

// The order is a contract with the constructor below, which pairs names and functions by index: a
// name inserted in the middle shifts every later pair.
const char* const kEntryNames[kEntryCount] = {"ArtemisAPIVersion",
                                              "ArtemisDeviceIsCamera",
                                              "ArtemisDeviceName",
                                              "ArtemisConnect",
                                              "ArtemisIsConnected",
                                              "ArtemisDisconnect",
                                              "ArtemisProperties",
                                              "ArtemisBin",
                                              "ArtemisSubframe",
                                              "ArtemisSetDarkMode",
                                              "ArtemisSetAmplifierSwitched",
                                              "ArtemisStartExposure",
                                              "ArtemisCameraState",
                                              "ArtemisGetImageData",
                                              "ArtemisImageBuffer",
                                              "ArtemisAbortExposure",
                                              "ArtemisPulseGuide",
                                              "ArtemisTemperatureSensorInfo",
                                              "ArtemisCoolingInfo",
                                              "ArtemisSetCooling",
                                              "ArtemisSetPreview"};

namespace {

// The functions have no object parameter, so this slot is how they reach the simulator.
standin::Slot<SimArtemisLibrary> s_sim("Artemis library");

using Call = standin::DeviceCall<SimArtemisLibrary>;

int APIVersion() {
    Call sim(s_sim, "ArtemisAPIVersion");
    return sim ? sim->apiVersion : 0;
}
int DeviceIsCamera(int device) {
    Call sim(s_sim, "ArtemisDeviceIsCamera", device);
    // HasDevice has to come before the indexing, so that an unknown number yields 0 instead of
    // reading outside devices.
    return sim && sim->HasDevice(device) && sim->devices[device].isCamera;
}
int DeviceName(int device, char* name) {
    Call sim(s_sim, "ArtemisDeviceName", device);
    if (!sim || !sim->HasDevice(device)) return 0;
    // The caller's buffer needs room for kDeviceNameSize bytes even for a short name, because
    // strncpy fills the rest with zeros.
    std::strncpy(name, sim->devices[device].name.c_str(), kDeviceNameSize);
    return 1;
}
Handle Connect(int device) {
    Call sim(s_sim, "ArtemisConnect", device);
    // A refused connect returns before the flag is set, so connected keeps its earlier value.
    if (!sim || sim->connectRefused || !sim->HasDevice(device)) return nullptr;
    sim->connected = true;
    return sim->Self();
}
int IsConnected(Handle h) {
    Call sim(s_sim, "ArtemisIsConnected", h);
    // Both conditions count: the handle Connect gave out no longer passes once Disconnect has
    // cleared the flag.
    return sim && h == sim->Self() && sim->connected;
}
// The handle is not compared, and the result is 1 even with no simulator installed.
int Disconnect(Handle h) {
    Call sim(s_sim, "ArtemisDisconnect", h);
    if (sim) sim->connected = false;
    return 1;
}
int GetProperties(Handle h, Properties* props) {
    Call sim(s_sim, "ArtemisProperties", h);
    if (sim) *props = sim->properties;
    return 0;
}
// The factors do not reach the simulated image: GetImageData reports 1 x 1 whatever was asked for
// here.
int Bin(Handle h, int x, int y) {
    Call sim(s_sim, "ArtemisBin", h, x, y);
    return 0;
}
int Subframe(Handle h, int x, int y, int w, int hgt) {
    Call sim(s_sim, "ArtemisSubframe", h, x, y, w, hgt);
    if (!sim) return 1;
    sim->subX = x;
    sim->subY = y;
    sim->subW = w;
    sim->subH = hgt;
    return 0;
}
int SetDarkMode(Handle h, int on) {
    Call sim(s_sim, "ArtemisSetDarkMode", h, on);
    return 0;
}
int SetAmplifierSwitched(Handle h, int on) {
    Call sim(s_sim, "ArtemisSetAmplifierSwitched", h, on);
    return 0;
}
int StartExposure(Handle h, float seconds) {
    Call sim(s_sim, "ArtemisStartExposure", h, seconds);
    if (!sim) return 1;
    // Only an accepted start moves the end time; a refused one leaves the previous value. Adding
    // 0.5 rounds to the nearest millisecond: 0.0296 s gives 29.6 + 0.5 = 30.1, stored as 30.
    if (sim->startResult == 0)
        sim->exposureEnd = TheClock().MonotonicMs() + static_cast<int64_t>(seconds * 1000.0f + 0.5f);
    return sim->startResult;
}
int CameraState(Handle h) {
    Call sim(s_sim, "ArtemisCameraState", h);
    if (!sim) return 0;
    // 2 means still exposing and 0 idle; a negative exposureEnd counts as no exposure. With an end
    // of 2500, the clock at 2499 gives 2 and at 2500 gives 0, unless exposureNeverEnds holds it at
    // 2.
    return sim->exposureNeverEnds || (sim->exposureEnd >= 0 && TheClock().MonotonicMs() < sim->exposureEnd) ? 2 : 0;
}
int GetImageData(Handle h, int* x, int* y, int* w, int* hgt, int* binX, int* binY) {
    Call sim(s_sim, "ArtemisGetImageData", h);
    if (!sim) return 1;
    *x = sim->subX;
    *y = sim->subY;
    *w = sim->subW;
    *hgt = sim->subH;
    *binX = *binY = 1;
    return 0;
}
// The simulator owns the returned memory, and a later call rewrites it and may move it, so a
// caller must copy the pixels before asking again.
unsigned short* ImageBuffer(Handle h) {
    Call sim(s_sim, "ArtemisImageBuffer", h);
    if (!sim) return nullptr;
    sim->frame.resize(static_cast<size_t>(sim->subW) * sim->subH);
    // The pattern is taken at sensor coordinates, row by row: a window starting at (10, 5) has
    // Pattern(10, 5) as its first pixel, which lets a misplaced window show up in the data.
    for (int y = 0; y < sim->subH; y++)
        for (int x = 0; x < sim->subW; x++)
            sim->frame[static_cast<size_t>(y) * sim->subW + x] =
                SimArtemisLibrary::Pattern(sim->subX + x, sim->subY + y);
    return sim->frame.data();
}
int AbortExposure(Handle h) {
    Call sim(s_sim, "ArtemisAbortExposure", h);
    // The end time stays as it was, so CameraState keeps following the original exposure after an
    // abort.
    return sim ? sim->abortResult : 1;
}
int PulseGuide(Handle h, int axis, int ms) {
    Call sim(s_sim, "ArtemisPulseGuide", h, axis, ms);
    return 0;
}
int TemperatureSensorInfo(Handle h, int sensor, int* temperature) {
    Call sim(s_sim, "ArtemisTemperatureSensorInfo", h, sensor);
    *temperature = 0;
    return 0;
}
// Only the flags come from the simulator; the set point reads 0 even after SetCooling.
int CoolingInfo(Handle h, int* flags, int* level, int* minLevel, int* maxLevel, int* setPoint) {
    Call sim(s_sim, "ArtemisCoolingInfo", h);
    *flags = sim ? sim->coolingFlags : 0;
    *level = *minLevel = *maxLevel = *setPoint = 0;
    return 0;
}
int SetCooling(Handle h, int setPoint) {
    Call sim(s_sim, "ArtemisSetCooling", h, setPoint);
    return 0;
}
int SetPreview(Handle h, int on) {
    Call sim(s_sim, "ArtemisSetPreview", h, on);
    return 0;
}

}  // namespace

SimArtemisLibrary::SimArtemisLibrary(const std::string& name) : library(name) {
    library.Add(kEntryNames[0], &APIVersion);
    library.Add(kEntryNames[1], &DeviceIsCamera);
    library.Add(kEntryNames[2], &DeviceName);
    library.Add(kEntryNames[3], &Connect);
    library.Add(kEntryNames[4], &IsConnected);
    library.Add(kEntryNames[5], &Disconnect);
    library.Add(kEntryNames[6], &GetProperties);
    library.Add(kEntryNames[7], &Bin);
    library.Add(kEntryNames[8], &Subframe);
    library.Add(kEntryNames[9], &SetDarkMode);
    library.Add(kEntryNames[10], &SetAmplifierSwitched);
    library.Add(kEntryNames[11], &StartExposure);
    library.Add(kEntryNames[12], &CameraState);
    library.Add(kEntryNames[13], &GetImageData);
    library.Add(kEntryNames[14], &ImageBuffer);
    library.Add(kEntryNames[15], &AbortExposure);
    library.Add(kEntryNames[16], &PulseGuide);
    library.Add(kEntryNames[17], &TemperatureSensorInfo);
    library.Add(kEntryNames[18], &CoolingInfo);
    library.Add(kEntryNames[19], &SetCooling);
    library.Add(kEntryNames[20], &SetPreview);
    // Installed last, so that every entry is registered before the functions can reach this
    // object.
    s_sim.Install(this);
}

SimArtemisLibrary::~SimArtemisLibrary() {
    // The check keeps a simulator installed later in place when an older one is destroyed.
    if (s_sim.Get() == this) s_sim.Install(nullptr);
}

}  // namespace artemis
