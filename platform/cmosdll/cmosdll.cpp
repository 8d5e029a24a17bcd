/*
 * Simulates a camera library through free functions that reach the installed SimCmosCamera by way
 * of a SimCall. An exposure is only an end time on the clock: ThreadedExposure sets it and
 * isExposing compares against it, so no thread runs.
 */
#include "cmosdll/cmosdll.h"

#include "core/vez_clock.h"

namespace cmosdll {

namespace {

standin::Slot<SimCmosCamera> s_camera("CMOSDLL");

using SimCall = standin::DeviceCall<SimCmosCamera>;

}  // namespace

int openUSB(int device) {
    SimCall cam(s_camera, "openUSB", device);
    return cam ? cam->openResult : 0;
}

void SETBUFFERMODE(int mode) {
    SimCall cam(s_camera, "SETBUFFERMODE", mode);
}

void closeUSB() {
    SimCall cam(s_camera, "closeUSB");
}

void ProgramCamera(int x, int y, int width, int height, int gain) {
    SimCall cam(s_camera, "ProgramCamera", x, y, width, height, gain);
}

void ThreadedExposure(int ms, void* callback) {
    SimCall cam(s_camera, "ThreadedExposure", ms, callback);
    // Started at clock 1000 with ms 500, the exposure runs until 1500; at 1500 isExposing already
    // answers 0.
    if (cam) cam->exposureEnd = TheClock().MonotonicMs() + ms;
}

int isExposing() {
    SimCall cam(s_camera, "isExposing");
    if (!cam) return 0;
    // exposureNeverEnds wins even before any exposure; a negative exposureEnd means none was
    // started.
    return cam->exposureNeverEnds || (cam->exposureEnd >= 0 && TheClock().MonotonicMs() < cam->exposureEnd);
}

void GETBUFFER(void* buffer, int size) {
    SimCall cam(s_camera, "GETBUFFER", size);
    if (!cam) return;
    auto* px = static_cast<uint16_t*>(buffer);
    // size is in bytes and a pixel takes two, so an odd last byte stays unwritten: size 7 fills 3
    // pixels.
    for (int i = 0; i < size / 2; i++) px[i] = SimCmosCamera::Pattern(i);
}

void CancelExposure() {
    SimCall cam(s_camera, "CancelExposure");
}

void GuideCommand(int directionBits, int duration) {
    SimCall cam(s_camera, "GuideCommand", directionBits, duration);
}

SimCmosCamera::SimCmosCamera() {
    s_camera.Install(this);
}

SimCmosCamera::~SimCmosCamera() {
    if (s_camera.Get() == this) s_camera.Install(nullptr);
}

}  // namespace cmosdll
