// The StarShoot Planetary Imager & Autoguider's two libraries: the sensor's
// ("astroDLLsspiag") and the guide port's ("SSPIAGCAM.dll"), loaded by name
// through dynlib; and both simulated for tests.
#pragma once

#include <cstdint>

#include "dynlib/dynlib.h"

namespace sspiag {

using SetDevNameFn = void (*)(const char* name);
// Reads one raw frame of kRawSize bytes, rows of kRawWidth bytes.
using GetFullSizeImageFn = void (*)(unsigned char* buffer);
using SetIntFn = void (*)(int value);
using OpenFn = int (*)();
using ReadModeFn = void (*)(int a, int b, int c, int d);
using InitFn = void (*)();
// Duration in units of 10 ms.
using SendGuideCommandFn = void (*)(const char* deviceName, int directionBits, int duration);

// The sensor library's entry points in the order a driver looks them up.
extern const char* const kSensorEntries[18];
const int kRawWidth = 800;
const int kRawSize = 428000;

// Both libraries and the camera behind them. Every entry logs its name and
// arguments; a raw frame holds Pattern(offset) at each byte.
class SimSspiagLibraries : public standin::SimDevice {
public:
    SimSspiagLibraries();
    ~SimSspiagLibraries();
    SimSspiagLibraries(const SimSspiagLibraries&) = delete;
    SimSspiagLibraries& operator=(const SimSspiagLibraries&) = delete;

    static unsigned char Pattern(int offset) { return static_cast<unsigned char>((offset * 7 + offset / 800) & 0xFF); }

    dynlib::Library sensor{"astroDLLsspiag"};
    dynlib::Library guide{"SSPIAGCAM.dll"};
    int openResult = 1;
};

}  // namespace sspiag
