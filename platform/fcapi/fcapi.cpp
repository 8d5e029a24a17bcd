/*
 * Answers the camera calls from the one simulated camera held in s_camera. Each entry opens a
 * SimCall with its name and arguments, then uses the camera only if the slot holds one. A
 * SimSac42Camera enters the slot when constructed and leaves it when destroyed.
 */
#include "fcapi/fcapi.h"

#include <string>

namespace fcapi {

namespace {

standin::Slot<SimSac42Camera> s_camera("FcApi");

using SimCall = standin::DeviceCall<SimSac42Camera>;

const int kRefused = 1;

}  // namespace

int FclInitialize(const char* name, uint32_t* output, CaptureRecord record, uint32_t* handle) {
    SimCall cam(s_camera, "FclInitialize", name, record.gain[0], record.gain[1], record.gain[2]);
    if (!cam) return kRefused;
    *output = 0;
    // A failed start leaves the caller's handle as it was, though the output word is already 0.
    if (cam->initResult != 0) return cam->initResult;
    *handle = cam->handle;
    return 0;
}

void FclSetBw(uint32_t handle, int monochrome) {
    SimCall cam(s_camera, "FclSetBw", handle, monochrome);
}

void FclStopView(uint32_t handle) {
    SimCall cam(s_camera, "FclStopView", handle);
}

int FclGetOneFrame(uint32_t handle, CaptureRecord record) {
    SimCall cam(s_camera, "FclGetOneFrame", handle, record.exposureMs, record.gain[0], record.gain[1], record.gain[2]);
    if (!cam) return kRefused;
    // The loop below writes the camera's own width x height bytes, so a record of another size
    // must stop here.
    if (!cam->Fits(record)) {
        cam->badRecords++;
        return kRefused;
    }
    // A refused frame still uses up its number: with refuseFrame 1 the second call fails and the
    // third delivers Pattern(i, 2).
    const int n = cam->frames++;
    if (n == cam->refuseFrame) return kRefused;
    const int count = cam->width * cam->height;
    for (int i = 0; i < count; i++) record.buffer[i] = SimSac42Camera::Pattern(i, n);
    return 0;
}

void FclUninitialize(uint32_t* handle) {
    SimCall cam(s_camera, "FclUninitialize", *handle);
    *handle = 0;
}

bool SimSac42Camera::Fits(const CaptureRecord& r) const {
    return r.buffer && static_cast<int>(r.width) == width && static_cast<int>(r.height) == height && r.reserved1 == 0 &&
           r.reserved2 == 0;
}

SimSac42Camera::SimSac42Camera() {
    s_camera.Install(this);
}

SimSac42Camera::~SimSac42Camera() {
    if (s_camera.Get() == this) s_camera.Install(nullptr);
}

}  // namespace fcapi
