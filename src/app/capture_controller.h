// What the capture loop asks of the guide, dither and settle controller: one
// step after every completed frame and the failure of a running operation
// when the loop stops. The controller registers its implementation; until
// then (and in tests) a default serves that does nothing.
#pragma once

#include <wx/string.h>

class CaptureController {
public:
    virtual ~CaptureController() = default;
    // Called on the GUI thread after the guider has taken each frame.
    virtual void Step() {}
    // Fails a running guide or dither operation with the reason.
    virtual void CancelOperation(const wxString&) {}
};

// The registered controller, or the default.
CaptureController& TheCaptureController();
// Registers a controller (null restores the default); returns the previous one.
CaptureController* RegisterCaptureController(CaptureController* controller);
