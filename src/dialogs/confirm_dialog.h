// The confirmation asked before an action that cannot be taken back, with a
// "Don't ask again" box. Callers only use ConfirmDialog::Ask. An answer of OK
// with the box ticked is remembered as the global boolean "/Confirm" + key,
// after which the same question answers itself with yes.
#pragma once

#include <functional>
#include <wx/dialog.h>
#include <wx/string.h>

class wxCheckBox;
class wxWindow;

class ConfirmDialog : public wxDialog {
public:
    ConfirmDialog(const wxString& prompt, const wxString& title);
    ~ConfirmDialog() override;

    // True when the action may go ahead. key begins with "/"; an empty title
    // means "Confirm". GUI thread only.
    static bool Ask(const wxString& message, const wxString& key, const wxString& title = wxEmptyString);
    // Forgets every "Don't ask again" answer: removes the global group
    // "/Confirm" with everything below it.
    static void ClearAllSuppressions();

    // Tests answer the question in place of the modal loop: the hook gets the
    // built dialog (it may tick the box) and returns the closing identifier.
    // Null (the default) shows the dialog modally. Returns the previous hook.
    using ModalHook = std::function<int(ConfirmDialog&)>;
    static ModalHook SetModalHook(ModalHook hook);

    wxCheckBox* dont_ask_again;
};

// Width in pixels of the text in the window's current font.
int StringPixelWidth(wxWindow* window, const wxString& text);
