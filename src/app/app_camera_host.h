// The main window's side of the camera host: the image scale and the parent
// of a camera connect's progress window.
#pragma once

class wxWindow;

// The parent of a driver's chooser and connect progress window: the main
// window's advanced settings dialog while it is shown and the keyboard focus
// is inside it, else the main window; null without one. GUI thread.
wxWindow* AppChooserParent();

// Registers the main window's camera host (true) or restores the default (false).
void UseAppCameraHost(bool on);
