// The main window's side of the mount services: the frame counter for the
// guide-step record and the capture state.
#pragma once

// Registers the main window's mount services (true) or restores the defaults (false).
void UseAppMountServices(bool on);
