// The main window's side of the mount services: the frame counter for the
// guide-step record, the capture state, calibration moves on the primary
// worker and the frame settings' optics.
#pragma once

// Registers the main window's mount services (true) or restores the defaults (false).
void UseAppMountServices(bool on);
