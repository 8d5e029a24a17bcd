// The entry points of the QHY 5-II family's camera libraries ("qhy5IIdll",
// "qhy5LIIdll"), loaded by name at run time through dynlib, and a simulated
// library of either name for tests.
#pragma once

#include <cstdint>
#include <string>

#include "dynlib/dynlib.h"

namespace qhy5ii {

using OpenUSBFn = int (*)();
using IsExposingFn = int (*)();
using CancelExposureFn = void (*)();
using CloseUSBFn = void (*)();
using StopCapturingFn = void (*)();
using SingleExposureFn = void (*)();
using SetBlackLevelFn = void (*)(int level);
using SetGainFn = void (*)(int gain);
using SetExposureTimeFn = void (*)(int ms);
using SetSpeedFn = void (*)(int speed);
using SetHBlankFn = void (*)(int hblank);
using GetFrameDataFn = void (*)(unsigned char* buffer, int size);
// RA and Dec durations in hundredths of a second, -1 for the axis not moved.
using GuideCommandFn = void (*)(int directionBits, int raDuration, int decDuration);

// The names of the entry points, in the order a driver looks them up.
extern const char* const kEntryNames[13];

// A simulated library and its camera on the injected clock: an exposure
// lasts its exposure time (or never ends), a frame holds Pattern(x, y) for
// the library's sensor width. Calls are logged in log, loads and frees
// in the library's log.
class SimQhy5IILibrary : public standin::SimDevice {
public:
    SimQhy5IILibrary(const std::string& name, int width, int height);
    ~SimQhy5IILibrary();
    SimQhy5IILibrary(const SimQhy5IILibrary&) = delete;
    SimQhy5IILibrary& operator=(const SimQhy5IILibrary&) = delete;

    static unsigned char Pattern(int x, int y) { return static_cast<unsigned char>((x + 5 * y) & 0xFF); }

    dynlib::Library library;
    int openResult = 1;
    bool exposureNeverEnds = false;
    int width, height;

    // The simulated camera's side, called by the entry points.
    int Exposing();
    void StartExposure();
    void SetExposure(int ms) { m_exposureMs = ms; }

private:
    int m_exposureMs = 0;
    int64_t m_exposureEnd = -1;
};

}  // namespace qhy5ii
