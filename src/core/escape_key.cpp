/*
 * Catches the key in the window's char hook, before the focused control handles it, and turns it
 * into a button click or a close. The ids are tried in order and the first pressable button ends
 * the search.
 */
#include "core/escape_key.h"

#include <wx/anybutton.h>
#include <wx/toplevel.h>

namespace vez {

namespace {

wxWindow* PressableButton(wxWindow* window, int id) {
    if (id == wxID_ANY) return nullptr;
    wxWindow* button = window->FindWindow(id);
    if (!dynamic_cast<wxAnyButton*>(button) || !button->IsEnabled() || !button->IsShownOnScreen()) return nullptr;
    return button;
}

}  // namespace

void CloseOnEscape(wxTopLevelWindow* window, int buttonId) {
    window->Bind(wxEVT_CHAR_HOOK, [window, buttonId](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers()) {
            // Without Skip the window would swallow other keys, and its controls could not be
            // typed in.
            event.Skip();
            return;
        }
        for (int id : {buttonId, static_cast<int>(wxID_CANCEL), static_cast<int>(wxID_CLOSE)}) {
            if (wxWindow* button = PressableButton(window, id)) {
                wxCommandEvent click(wxEVT_BUTTON, id);
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
                return;
            }
        }
        window->Close();
    });
}

}  // namespace vez
