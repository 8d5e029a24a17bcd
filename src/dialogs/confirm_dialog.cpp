/*
 * Asks a question only when no stored answer exists: Ask looks up the flag first, and without one
 * builds the dialog on the stack, runs it through the hook or modally, and writes the flag back.
 * FlagKey gives reading and writing the same key, so what one call stores the next one finds.
 */
#include "dialogs/confirm_dialog.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/myframe.h"
#include "core/configuration.h"
#include "core/control_size.h"

namespace {

ConfirmDialog::ModalHook& TheModalHook() {
    static ConfirmDialog::ModalHook hook;
    return hook;
}

// The key "/delete" gives "/Confirm/delete". The slash that begins the key is what puts the flag
// inside the group that ClearAllSuppressions removes.
wxString FlagKey(const wxString& key) {
    return "/Confirm" + key;
}

}  // namespace

ConfirmDialog::ConfirmDialog(const wxString& prompt, const wxString& title)
    : wxDialog(pFrame, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU) {
    wxBoxSizer* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(new wxStaticText(this, wxID_ANY, prompt), wxSizerFlags(0).Border(wxALL, 10));
    dont_ask_again = new wxCheckBox(this, wxID_ANY, _("Don't ask again"));
    inner->Add(dont_ask_again, wxSizerFlags(0).Border(wxALL, 10));

    wxBoxSizer* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, wxSizerFlags(0).Expand());
    outer->Add(CreateButtonSizer(wxOK | wxCANCEL), wxSizerFlags(0).Expand().Border(wxALL, 10));
    SetSizerAndFit(outer);
    vez::FitWhenShown(this);
}

ConfirmDialog::~ConfirmDialog() {}

bool ConfirmDialog::Ask(const wxString& message, const wxString& key, const wxString& title) {
    const wxString flagKey = FlagKey(key);
    // No store: nothing is suppressed and nothing can be remembered.
    ConfigBranch* global = pAppConfig ? &pAppConfig->GlobalBranch : nullptr;
    if (global && global->GetBoolean(flagKey, false)) return true;

    ConfirmDialog dlg(message, title.empty() ? wxString(_("Confirm")) : title);
    const ModalHook& hook = TheModalHook();
    int result = hook ? hook(dlg) : dlg.ShowModal();
    // Cancelling or closing the window leaves here before the box is read, so a ticked box counts
    // only together with OK and a refusal is never remembered.
    if (result != wxID_OK) return false;
    if (global && dlg.dont_ask_again->GetValue()) global->PutBoolean(flagKey, true);
    return true;
}

void ConfirmDialog::ClearAllSuppressions() {
    if (pAppConfig) pAppConfig->GlobalBranch.RemoveGroup("/Confirm");
}

ConfirmDialog::ModalHook ConfirmDialog::SetModalHook(ModalHook hook) {
    // The old hook is moved out before the new one overwrites it, so a test can hand it back
    // afterwards.
    ModalHook previous = std::move(TheModalHook());
    TheModalHook() = std::move(hook);
    return previous;
}

int StringPixelWidth(wxWindow* window, const wxString& text) {
    int width = 0;
    int height = 0;
    window->GetTextExtent(text, &width, &height);
    return width;
}
