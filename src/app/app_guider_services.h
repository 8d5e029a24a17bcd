// The main window's side of the guider services: the window's guider, guide
// moves on the primary worker, the frame counter and guiding start time, the
// capture and exposure settings and the image scale. It also keeps the
// guider's star values at the moment each guide move is queued, which the
// mount reads on the worker that makes the move.
#pragma once

#include <wx/datetime.h>

#include "mount/mount_services.h"

// Registers the main window's guider services (true) or restores the defaults (false).
void UseAppGuiderServices(bool on);

// The local time guiding last started (now when it never started).
wxDateTime AppGuidingStartTime();

// The values taken on the GUI thread when the latest guide move was queued;
// safe to read from any thread.
GuideStepValues AppGuideStepSnapshot();
