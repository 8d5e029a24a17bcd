// The StarShoot Autoguider's interface libraries ("SSAGIFv2.dll" for older
// camera drivers, "SSAGIFv4.dll" for newer ones), loaded by name through
// dynlib, and a simulated library of either name for tests.
#pragma once

#include <cstdint>
#include <string>

#include "dynlib/dynlib.h"

namespace ssagif {

using OpenUSBFn = int (*)();
using SetBufferModeFn = void (*)(int mode);
// Duration in units of 10 ms.
using GuideCommandFn = void (*)(int directionBits, int duration);
using ProgramCameraFn = void (*)(int x, int y, int width, int height, int gain);
using SetNoiseReductionFn = void (*)(int level);
using CloseUSBFn = void (*)();
using ThreadedExposureFn = void (*)(int ms, void* callback);
using IsExposingFn = int (*)();
using GetBufferFn = void (*)(void* buffer, int size);

// The entry points in the order a driver looks them up.
extern const char* const kEntryNames[9];

// A simulated library and camera on the injected clock: an exposure lasts
// its time (or never ends); a frame holds Pattern(i) at pixel i.
class SimSsagLibrary : public standin::SimDevice {
public:
    explicit SimSsagLibrary(const std::string& name);
    ~SimSsagLibrary();
    SimSsagLibrary(const SimSsagLibrary&) = delete;
    SimSsagLibrary& operator=(const SimSsagLibrary&) = delete;

    static uint16_t Pattern(int i) { return static_cast<uint16_t>(i * 3 + 5); }

    dynlib::Library library;
    int openResult = 1;
    bool exposureNeverEnds = false;
    int64_t exposureEnd = -1;
};

}  // namespace ssagif
