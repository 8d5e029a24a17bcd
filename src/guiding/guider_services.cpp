/*
 * Supplies the built-in GuiderServices and the process-wide pointer through which callers reach
 * the current implementation. That pointer starts at a static default object, so
 * TheGuiderServices() has something to return before any registration and after a null one. The
 * default object's counter and start time live in file-level atomics.
 */
#include "guiding/guider_services.h"

#include <atomic>

#include "cameras/camera.h"
#include "core/debuglog.h"
#include "core/point.h"
#include "core/vez_clock.h"

namespace {
GuiderServices s_default;
std::atomic<GuiderServices*> s_services{&s_default};

// What the defaults keep when no main window is registered.
std::atomic<int> s_frameCounter{0};
std::atomic<int64_t> s_guidingStartMs{0};
}  // namespace

void GuiderServices::SchedulePrimaryMove(Mount* mount, const GuidePoint& cameraVector, bool normalMove) {
    gDebugLog.LogLine("SchedulePrimaryMove(%p, x=%.2f, y=%.2f, normal=%d): no main window, move dropped",
                      static_cast<void*>(mount), cameraVector.X, cameraVector.Y, normalMove);
}

int GuiderServices::FrameCounter() {
    return s_frameCounter.load();
}

void GuiderServices::SetFrameCounter(int frame) {
    s_frameCounter = frame;
}

// Ignores the date passed in and stamps the monotonic clock, so wall-clock changes do not disturb
// SecondsSinceGuidingStart(). Until the first call the start is 0 and the elapsed time counts from
// that clock's own zero.
void GuiderServices::SetGuidingStartTime(const wxDateTime&) {
    s_guidingStartMs = TheClock().MonotonicMs();
}

double GuiderServices::SecondsSinceGuidingStart() {
    return (TheClock().MonotonicMs() - s_guidingStartMs.load()) / 1000.0;
}

bool GuiderServices::CaptureActive() {
    return false;
}

int GuiderServices::StarFindMode() {
    return 0;
}

int GuiderServices::CurrentExposureDuration() {
    return 0;
}

bool GuiderServices::Confirm(const wxString& message, const wxString& configKey, const wxString&) {
    gDebugLog.LogLine("Confirm(\"%s\", %s): no main window, answered no", message, configKey);
    return false;
}

wxSize GuiderServices::CameraFullSize() {
    return pCamera ? pCamera->FullSize : wxSize(0, 0);
}

GuiderServices& TheGuiderServices() {
    return *s_services.load();
}

// Stores the pointer without taking ownership. A null result means the defaults were active, so
// passing the result back restores the earlier state.
GuiderServices* RegisterGuiderServices(GuiderServices* services) {
    GuiderServices* prev = s_services.exchange(services ? services : &s_default);
    return prev == &s_default ? nullptr : prev;
}
