/*
 * Simulated camera library whose functions answer from the SimSxCameras installed in the slot.
 * sxOpen hands out handles, and the calls that need a particular camera turn the handle back into
 * one through SimSxCameras::Camera. The other calls only leave their log entry, made by the
 * DeviceCall at the top of each function.
 */
#include "sxusb/sxusb.h"

#include <algorithm>

#include "core/vez_clock.h"

namespace sxusb {

namespace {

standin::Slot<SimSxCameras> s_sim("SXUSB library");

using Call = standin::DeviceCall<SimSxCameras>;

}  // namespace

int sxOpen(Handle* handles) {
    Call sim(s_sim, "sxOpen");
    if (!sim) return 0;
    const int n = std::min(static_cast<int>(sim->cameras.size()), kMaxCameras);
    // Handles are index + 1, which keeps 0 free for "none": three cameras get 1, 2 and 3. Entries
    // past the returned count are not written.
    for (int i = 0; i < n; i++) handles[i] = static_cast<Handle>(i + 1);
    return n;
}

uint16_t sxGetCameraModel(Handle handle) {
    Call sim(s_sim, "sxGetCameraModel");
    SimSxCamera* cam = sim ? sim->Camera(handle) : nullptr;
    return cam ? cam->model : 0;
}

void sxGetCameraParams(Handle handle, int camera, CameraParams* params) {
    Call sim(s_sim, "sxGetCameraParams", camera);
    SimSxCamera* cam = sim ? sim->Camera(handle) : nullptr;
    // An unknown handle leaves params as the caller had it.
    if (cam) *params = cam->params;
}

void sxSetShutter(Handle handle, int close) {
    Call sim(s_sim, "sxSetShutter", close);
    (void)handle;
}

void sxClearPixels(Handle handle, int flags, int camera) {
    Call sim(s_sim, "sxClearPixels", flags, camera);
    (void)handle;
}

void sxExposePixels(Handle handle, int flags, int camera, int x, int y, int width, int height, int xbin, int ybin,
                    int ms) {
    Call sim(s_sim, "sxExposePixels", flags, camera, x, y, width, height, xbin, ybin, ms);
    // Sleeps on the injected clock while the DeviceCall is alive, so the exposure counts as in
    // flight for its whole length and a call from another thread shows as an overlap.
    if (sim && sim->Camera(handle) && ms > 0) TheClock().SleepMs(ms);
}

void sxLatchPixels(Handle handle, int flags, int camera, int x, int y, int width, int height, int xbin, int ybin) {
    Call sim(s_sim, "sxLatchPixels", flags, camera, x, y, width, height, xbin, ybin);
    (void)handle;
}

void sxReadPixels(Handle handle, uint16_t* buffer, long count) {
    Call sim(s_sim, "sxReadPixels", count);
    SimSxCamera* cam = sim ? sim->Camera(handle) : nullptr;
    if (!cam) return;
    if (!cam->samples.empty()) {
        // With fewer samples than count, the rest of the buffer keeps its old content.
        std::copy_n(cam->samples.begin(), std::min(count, static_cast<long>(cam->samples.size())), buffer);
        return;
    }
    // At least 1, as the width divides below. At width 1392, sample 1393 is x 1, y 1 and reads
    // 104.
    const int width = std::max<int>(cam->params.width, 1);
    for (long i = 0; i < count; i++)
        buffer[i] = SimSxCameras::Pattern(static_cast<int>(i % width), static_cast<int>(i / width));
}

void sxSetSTAR2000(Handle handle, int bits) {
    Call sim(s_sim, "sxSetSTAR2000", bits);
    (void)handle;
}

void sxReset(Handle handle) {
    Call sim(s_sim, "sxReset");
    (void)handle;
}

void sxClose(Handle handle) {
    Call sim(s_sim, "sxClose");
    (void)handle;
}

SimSxCameras::SimSxCameras() {
    s_sim.Install(this);
}

SimSxCameras::~SimSxCameras() {
    if (s_sim.Get() == this) s_sim.Install(nullptr);
}

SimSxCamera* SimSxCameras::Camera(Handle handle) {
    // Handle is unsigned, so the first test catches just 0. The returned pointer points into the
    // vector and dies when cameras is resized.
    if (handle < 1 || handle > cameras.size()) return nullptr;
    return &cameras[handle - 1];
}

}  // namespace sxusb
