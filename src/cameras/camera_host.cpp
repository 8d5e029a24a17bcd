/*
 * Implements the default host's answers and holds an atomic pointer to the host in use, which
 * falls back to a static default so that TheCameraHost has an object to return.
 */
#include "cameras/camera_host.h"

#include <atomic>

#include "core/debuglog.h"
#include "core/vez_clock.h"
#include "core/vez_paths.h"

unsigned CameraHost::InterruptibleSleep(int ms, unsigned) {
    if (ms > 0) TheClock().SleepMs(ms);
    return 0;
}

wxString CameraHost::UserFilesFolder() {
    return vez::UserFilesFolder();
}

int CameraHost::CurrentExposureDuration() {
    gDebugLog.LogLine("CurrentExposureDuration (no window): 0");
    return 0;
}

std::unique_ptr<CameraHost::KillGuard> CameraHost::HoldOffKill() {
    gDebugLog.LogLine("no worker to keep from a kill");
    return nullptr;
}

namespace {
CameraHost s_default;
std::atomic<CameraHost*> s_host{&s_default};
}  // namespace

CameraHost& TheCameraHost() {
    return *s_host.load();
}

CameraHost* RegisterCameraHost(CameraHost* host) {
    CameraHost* prev = s_host.exchange(host ? host : &s_default);
    // The default is reported as null, so passing the result back to RegisterCameraHost restores
    // the earlier state.
    return prev == &s_default ? nullptr : prev;
}
