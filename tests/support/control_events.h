// Sends a control's own event as a user's click or edit would, after setting
// the control's value, so that a test drives a window's handlers directly.
#pragma once

#include <wx/checkbox.h>
#include <wx/event.h>
#include <wx/slider.h>
#include <wx/window.h>

namespace vez::test {

inline void Click(wxWindow* button) {
    wxCommandEvent evt(wxEVT_BUTTON, button->GetId());
    evt.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(evt);
}

inline void Tick(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent evt(wxEVT_CHECKBOX, box->GetId());
    evt.SetEventObject(box);
    evt.SetInt(on);
    box->GetEventHandler()->ProcessEvent(evt);
}

inline void Slide(wxSlider* slider, int pos) {
    slider->SetValue(pos);
    wxCommandEvent evt(wxEVT_SLIDER, slider->GetId());
    evt.SetEventObject(slider);
    evt.SetInt(pos);
    slider->GetEventHandler()->ProcessEvent(evt);
}

}  // namespace vez::test
