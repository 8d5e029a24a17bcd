// The refresh that tells a tool window the application's state changed
// (capturing, guiding, calibration, the lock position, the settings).
#pragma once

class wxWindow;

// Queues REFRESH_STATE_EVENT from the main window to the window; nothing
// without a main window or a window. Any thread.
void PostAppStateRefresh(wxWindow* window);
