// The event server's view of the main window's guider for the catch-up
// events a new client receives.
#pragma once

// Registers the main window's server state source (true) or restores the default (false).
void UseAppServerState(bool on);
