// The i-Nova camera's library, linked as a normal import: its entries are
// known by ordinal (one by name). This platform has no such library and no
// such camera: without a simulated camera the open answers 0 (no camera),
// no frame is ever grabbed and every other call does nothing.
#pragma once

#include <cstdint>

#include "standin/standin.h"

namespace dicamsdk {

// The size of one frame: 1280 x 1024 big-endian 16-bit samples.
const int kFrameWidth = 1280;
const int kFrameHeight = 1024;
const int kFrameBytes = kFrameWidth * kFrameHeight * 2;

// Opens the camera; 1 on success.
int Ordinal4(int mode);
// Closes the camera.
void Ordinal5();
// Camera options set once after the open.
void Ordinal13(int value);
void Ordinal46(int value);
// The exposure unit in microseconds per count.
void Ordinal42(uint32_t* unit);
// The exposure time in units; 1 on success.
int Ordinal19(uint32_t units);
// The gain in percent; 1 on success.
int Ordinal21(int gainPercent);
// The guide port's bits (north 2, south 4, east 8, west 1; 0 releases them).
void Ordinal60(int bits);
// One frame of kFrameBytes into the buffer; 1 when a frame was grabbed.
int DSCameraGrabFrame(unsigned char* buffer);

// A simulated camera: the first failedGrabs grabs fail, then every grab
// delivers Pattern(i) at sample i, high byte first. Calls are logged under
// their ordinals ("4", "19", ...) and "DSCameraGrabFrame".
class SimINovaCamera : public standin::SimDevice {
public:
    SimINovaCamera();
    ~SimINovaCamera();
    SimINovaCamera(const SimINovaCamera&) = delete;
    SimINovaCamera& operator=(const SimINovaCamera&) = delete;

    static uint16_t Pattern(int i) { return static_cast<uint16_t>(i * 37 + 0x1234); }

    int openStatus = 1;
    uint32_t exposureUnit = 100;
    int exposureStatus = 1;
    int gainStatus = 1;
    int failedGrabs = 0;
    int grabs = 0;
};

}  // namespace dicamsdk
