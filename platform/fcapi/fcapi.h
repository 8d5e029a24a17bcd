// The SAC4-2 camera's library, linked to be loaded on first use. This
// platform has no such library and no such camera: without a simulated
// camera the initialisation is refused, no frame is ever delivered and every
// other call does nothing.
#pragma once

#include <cstdint>

#include "standin/standin.h"

namespace fcapi {

// What a capture asks for, passed by value. The library reads the fields by
// name; their offsets differ between 32- and 64-bit builds.
struct CaptureRecord {
    unsigned char* buffer;  // width x height bytes
    uint32_t height;
    uint32_t width;
    uint32_t reserved1;  // 0
    uint32_t reserved2;  // 0
    uint32_t exposureMs;
    uint8_t gain[3];
    uint8_t unused[9];
};

// 0 on success; fills the output word and the camera's handle.
int FclInitialize(const char* name, uint32_t* output, CaptureRecord record, uint32_t* handle);
void FclSetBw(uint32_t handle, int monochrome);
void FclStopView(uint32_t handle);
// One frame of the record's exposure into its buffer; 0 when it is there.
int FclGetOneFrame(uint32_t handle, CaptureRecord record);
// Releases the camera and clears the handle.
void FclUninitialize(uint32_t* handle);

// A simulated camera of width x height 8-bit pixels. A frame holds
// Pattern(i, n) at byte i of the n-th frame (from 0). A record whose size,
// buffer or zero fields are wrong is refused and counted in badRecords.
// Calls are logged; a frame as "FclGetOneFrame" with handle, exposure and
// the three gain bytes.
class SimSac42Camera : public standin::SimDevice {
public:
    SimSac42Camera();
    ~SimSac42Camera();
    SimSac42Camera(const SimSac42Camera&) = delete;
    SimSac42Camera& operator=(const SimSac42Camera&) = delete;

    static uint8_t Pattern(int i, int n) { return static_cast<uint8_t>((i * 3 + 50 * n) & 0xFF); }

    int width = 1280;
    int height = 1024;
    uint32_t handle = 7;
    int initResult = 0;
    // The frame (from 0) that is refused; -1 for none.
    int refuseFrame = -1;
    int frames = 0;
    int badRecords = 0;

    bool Fits(const CaptureRecord& record) const;
};

}  // namespace fcapi
