/*
 * Restores and saves tool window positions in the global configuration, with -1 standing for a
 * missing coordinate. Without a configuration, placing centres the window and storing does
 * nothing.
 */
#include "tools/window_position.h"

#include <wx/display.h>
#include <wx/window.h>

#include "core/configuration.h"

void PlaceToolWindow(wxWindow* window, const wxString& group, ToolWindowCentre centre) {
    const int x = pAppConfig ? pAppConfig->GlobalBranch.GetInt(group + "/pos.x", -1) : -1;
    const int y = pAppConfig ? pAppConfig->GlobalBranch.GetInt(group + "/pos.y", -1) : -1;
    // A position left from a display that is gone would put the window out of reach.
    if (x == -1 || y == -1 || wxDisplay::GetFromPoint(wxPoint(x, y)) == wxNOT_FOUND) {
        // Without wxCENTRE_ON_SCREEN, Centre uses the parent window.
        window->Centre(centre == ToolWindowCentre::OnScreen ? wxBOTH | wxCENTRE_ON_SCREEN : wxBOTH);
        return;
    }
    window->Move(x, y);
}

void StoreToolWindowPosition(wxWindow* window, const wxString& group) {
    if (!pAppConfig) return;
    // For a top-level window this is in screen coordinates, as Move expects.
    const wxPoint pos = window->GetPosition();
    pAppConfig->GlobalBranch.PutInt(group + "/pos.x", pos.x);
    pAppConfig->GlobalBranch.PutInt(group + "/pos.y", pos.y);
}
