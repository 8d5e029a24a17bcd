/*
 * Answers the library's entries from the public fields of the SimINovaCamera in a shared slot. The
 * camera enters the slot on construction, and each entry looks it up again through a SimCall
 * labelled with its ordinal or name. Without a camera, entries that return a status give 0.
 */
#include "dicamsdk/dicamsdk.h"

namespace dicamsdk {

namespace {

standin::Slot<SimINovaCamera> s_camera("DICAMSDK");

using SimCall = standin::DeviceCall<SimINovaCamera>;

}  // namespace

int Ordinal4(int mode) {
    SimCall cam(s_camera, "4", mode);
    return cam ? cam->openStatus : 0;
}

void Ordinal5() {
    SimCall cam(s_camera, "5");
}

void Ordinal13(int value) {
    SimCall cam(s_camera, "13", value);
}

void Ordinal46(int value) {
    SimCall cam(s_camera, "46", value);
}

void Ordinal42(uint32_t* unit) {
    SimCall cam(s_camera, "42");
    // Without a camera the caller's variable keeps its old value.
    if (cam) *unit = cam->exposureUnit;
}

int Ordinal19(uint32_t units) {
    SimCall cam(s_camera, "19", units);
    return cam ? cam->exposureStatus : 0;
}

int Ordinal21(int gainPercent) {
    SimCall cam(s_camera, "21", gainPercent);
    return cam ? cam->gainStatus : 0;
}

void Ordinal60(int bits) {
    SimCall cam(s_camera, "60", bits);
}

int DSCameraGrabFrame(unsigned char* buffer) {
    SimCall cam(s_camera, "DSCameraGrabFrame");
    if (!cam) return 0;
    // The count rises on failures too: with failedGrabs at 2, the third grab is the first to fill
    // the buffer.
    if (cam->grabs++ < cam->failedGrabs) return 0;
    for (int i = 0; i < kFrameWidth * kFrameHeight; i++) {
        const uint16_t v = SimINovaCamera::Pattern(i);
        buffer[2 * i] = static_cast<unsigned char>(v >> 8);
        buffer[2 * i + 1] = static_cast<unsigned char>(v & 0xFF);
    }
    return 1;
}

SimINovaCamera::SimINovaCamera() {
    s_camera.Install(this);
}

SimINovaCamera::~SimINovaCamera() {
    if (s_camera.Get() == this) s_camera.Install(nullptr);
}

}  // namespace dicamsdk
