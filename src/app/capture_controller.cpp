/*
 * Holds the pointer through which the capture loop reaches its controller; the default object
 * keeps it from ever being null.
 */
#include "app/capture_controller.h"

namespace {
CaptureController s_default;
CaptureController* s_controller = &s_default;
}  // namespace

CaptureController& TheCaptureController() {
    return *s_controller;
}

CaptureController* RegisterCaptureController(CaptureController* controller) {
    CaptureController* prev = s_controller;
    s_controller = controller ? controller : &s_default;
    // The default is reported as null, so registering the returned value later brings back the
    // earlier state.
    return prev == &s_default ? nullptr : prev;
}
