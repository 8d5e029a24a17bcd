// The choices and texts a device driver asks of the user while it connects:
// pick one entry of a list (an interface, a port, one of several cameras) or
// type a text (an address, an angle). By default the toolkit's dialogs ask;
// tests register scripted answers. Yes/no questions and errors are message
// boxes (wxMessageBoxProxy), not prompts.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class DevicePrompts {
public:
    virtual ~DevicePrompts() = default;

    // A single-choice list (200 x 150, centred) with the entry at preselection
    // marked; the chosen index, or -1 on cancel.
    virtual int ChooseOne(const wxString& message, const wxString& caption, const wxArrayString& entries,
                          int preselection);
    // A text entry with a default text; the text typed, empty on cancel.
    virtual wxString EnterText(const wxString& message, const wxString& caption, const wxString& defaultText);
};

// The registered prompts, or the toolkit's dialogs.
DevicePrompts& Prompts();
// Registers prompts (null restores the default); returns the previous ones.
DevicePrompts* RegisterDevicePrompts(DevicePrompts* prompts);
