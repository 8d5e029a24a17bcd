// The main window's side of the camera host: the image scale and the parent
// of a camera connect's progress window.
#pragma once

// Registers the main window's camera host (true) or restores the default (false).
void UseAppCameraHost(bool on);
