// The Starlight Xpress camera library ("SXUSB.dll"). This platform has no
// such library: without a simulated camera sxOpen finds none and every other
// call does nothing. A test installs SimSxCameras: a model code, the camera's
// parameters and the samples it reads out.
#pragma once

#include <cstdint>
#include <vector>

#include "standin/standin.h"

namespace sxusb {

// An open camera; 0 is none.
using Handle = uintptr_t;

// The most cameras sxOpen reports.
const int kMaxCameras = 8;

// The capability bit of a camera with a mechanical shutter.
const uint8_t kCapShutter = 0x20;

struct CameraParams {
    uint16_t width;
    uint16_t height;
    float pixelWidth;   // micrometres
    float pixelHeight;  // micrometres
    uint8_t capabilities;
};

// Fills handles (room for kMaxCameras) and returns how many cameras it found.
int sxOpen(Handle* handles);
uint16_t sxGetCameraModel(Handle handle);
void sxGetCameraParams(Handle handle, int camera, CameraParams* params);
// 1 closes the shutter, 0 opens it.
void sxSetShutter(Handle handle, int close);
void sxClearPixels(Handle handle, int flags, int camera);
// Exposes for ms and returns when the exposure has been taken.
void sxExposePixels(Handle handle, int flags, int camera, int x, int y, int width, int height, int xbin, int ybin,
                    int ms);
void sxLatchPixels(Handle handle, int flags, int camera, int x, int y, int width, int height, int xbin, int ybin);
// Reads count samples of the latched frame into buffer.
void sxReadPixels(Handle handle, uint16_t* buffer, long count);
void sxSetSTAR2000(Handle handle, int bits);
void sxReset(Handle handle);
void sxClose(Handle handle);

// One simulated camera. Its read-out holds samples when that is not empty
// (row by row, read in order and as far as it goes), else Pattern(x, y) over
// the parameters' width. Every call is logged by its name with its arguments
// (without the handle) in the log of the cameras' set.
struct SimSxCamera {
    uint16_t model = 0x59;
    CameraParams params{1392, 1040, 6.45f, 6.45f, 0};
    std::vector<uint16_t> samples;
};

class SimSxCameras : public standin::SimDevice {
public:
    SimSxCameras();
    ~SimSxCameras();
    SimSxCameras(const SimSxCameras&) = delete;
    SimSxCameras& operator=(const SimSxCameras&) = delete;

    static uint16_t Pattern(int x, int y) { return static_cast<uint16_t>(100 + x + 3 * y); }

    std::vector<SimSxCamera> cameras{SimSxCamera{}};

    // The camera of a handle sxOpen gave, or null.
    SimSxCamera* Camera(Handle handle);
};

}  // namespace sxusb
