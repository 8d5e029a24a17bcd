// Where the tool windows open: the position stored under their own group of
// global keys ("<group>/pos.x", "<group>/pos.y"), written when they close.
#pragma once

#include <wx/string.h>

class wxWindow;

// What a tool window without a usable stored position is centred on.
enum class ToolWindowCentre {
    OnParent,  // the window's parent, the main window
    OnScreen,
};

// Moves the window to its stored position; centres it as asked when either
// key is -1 (the default) or no display shows that point.
void PlaceToolWindow(wxWindow* window, const wxString& group, ToolWindowCentre centre);
// Stores the window's current position under the group.
void StoreToolWindowPosition(wxWindow* window, const wxString& group);
