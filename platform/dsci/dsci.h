// The StarShoot DSCI's library "DSCI", loaded by name through dynlib, and a
// simulated one for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "dynlib/dynlib.h"

namespace dsci {

using OpenUSBFn = int (*)();
using IsUSB20Fn = int (*)();
using SizeFn = int (*)();
using SendEP1Fn = int (*)(int value);
// The camera's fourteen registers; 0 when they were sent.
using SendRegisterFn = int (*)(int exposureMs, int a, int gain, int b, int c, int d, int e, int f, int g, int h, int i,
                               int longExposure, int j, int k);
// Starts an exposure; non-zero when it started.
using ExposureFn = int (*)(int usb20);
using ExposingFn = int (*)();
// The finished frame: raw width x raw height 16-bit pixels.
using ProcessedBufferFn = unsigned short* (*)();

// A simulated library and camera on the injected clock: an exposure lasts
// the exposure last sent with the registers (or never ends); a frame holds
// Pattern(i) at pixel i.
class SimDsciLibrary : public standin::SimDevice {
public:
    SimDsciLibrary();
    ~SimDsciLibrary();
    SimDsciLibrary(const SimDsciLibrary&) = delete;
    SimDsciLibrary& operator=(const SimDsciLibrary&) = delete;

    static uint16_t Pattern(int i) { return static_cast<uint16_t>((i * 13) % 4001 + 500); }

    dynlib::Library library{"DSCI"};
    int openResult = 1;
    int usb20 = 1;
    int width = 752;
    int height = 582;
    int registerResult = 0;
    int exposureResult = 1;
    bool exposingNeverClears = false;

    int exposureMs = 0;
    int64_t exposureEnd = -1;
    std::vector<unsigned short> frame;
};

}  // namespace dsci
