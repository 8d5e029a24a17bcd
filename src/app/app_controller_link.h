// The main window's side of the guide, dither and settle controller: the
// capture loop steps it and cancels its operations through the capture
// controller interface, and it drives the window through ControllerFrame.
#pragma once

class GuiderControl;

// Registers the main window's controller link (true) or restores the
// defaults (false). The guider is the one the controller reads (null: its
// stand-in).
void UseAppControllerLink(bool on, GuiderControl* pGuider = nullptr);
