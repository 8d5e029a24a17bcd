// The Q-Guider's camera library, linked to be loaded on first use. This
// platform has no such library and no such camera: without a simulated
// camera, openUSB answers 0 (no camera) and every other call does nothing.
#pragma once

#include <cstdint>

#include "standin/standin.h"

namespace cmosdll {

int openUSB(int device);
void SETBUFFERMODE(int mode);
void closeUSB();
void ProgramCamera(int x, int y, int width, int height, int gain);
void ThreadedExposure(int ms, void* callback);
int isExposing();
void GETBUFFER(void* buffer, int size);
void CancelExposure();
void GuideCommand(int directionBits, int duration);

// A simulated camera on the injected clock: an exposure lasts its time (or
// never ends); a frame holds Pattern(i) at pixel i. Calls are logged.
class SimCmosCamera : public standin::SimDevice {
public:
    SimCmosCamera();
    ~SimCmosCamera();
    SimCmosCamera(const SimCmosCamera&) = delete;
    SimCmosCamera& operator=(const SimCmosCamera&) = delete;

    static uint16_t Pattern(int i) { return static_cast<uint16_t>(i * 7 + 11); }

    int openResult = 1;
    bool exposureNeverEnds = false;
    int64_t exposureEnd = -1;
};

}  // namespace cmosdll
