/*
 * Runs the modal part of each profile command, then passes the answers to the matching function in
 * profile_commands.h. The windows are reached through a table of replaceable functions, apart from
 * the wizard, which has a hook of its own. A command that is cancelled or fails returns false, so
 * the caller leaves its profile choice alone. The commands that use the store dereference
 * pAppConfig, so it must be set before they run.
 */
#include "dialogs/profile_menu.h"

#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "core/configuration.h"
#include "dialogs/new_profile_dialog.h"
#include "dialogs/profile_commands.h"
#include "dialogs/profile_wizard.h"

namespace {

ProfileMenuUi BuiltIn() {
    ProfileMenuUi ui;
    ui.messageBox = [](const wxString& message, const wxString& caption, long style, wxWindow* parent) {
        return wxMessageBox(message, caption, style, parent);
    };
    ui.runModal = [](wxDialog& dialog) { return dialog.ShowModal(); };
    ui.textEntry = [](wxWindow* parent, const wxString& message, const wxString& caption, const wxString& initial,
                      wxString* value) {
        wxTextEntryDialog dlg(parent, message, caption, initial, wxOK | wxCANCEL | wxCENTRE);
        // On cancel *value is left untouched.
        if (dlg.ShowModal() != wxID_OK) return false;
        *value = dlg.GetValue();
        return true;
    };
    ui.openFiles = [](wxWindow* parent, const wxString& folder, wxArrayString* paths) {
        wxFileDialog dlg(parent, _("Import VEZ Equipment Profiles"), folder, wxEmptyString, kProfileFileFilter,
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
        if (dlg.ShowModal() == wxID_CANCEL) return false;
        dlg.GetPaths(*paths);
        return true;
    };
    ui.saveFile = [](wxWindow* parent, const wxString& folder, const wxString& suggested, wxString* path) {
        *path = wxFileSelector(_("Export VEZ Equipment Profile"), folder, suggested, "vez", kProfileFileFilter,
                               wxFD_SAVE | wxFD_OVERWRITE_PROMPT, parent);
        // wxFileSelector gives an empty string on cancel, so an empty path is the sign that no
        // file was chosen.
        return !path->empty();
    };
    // The message is passed as an argument and not as the format, so a percent sign in a file name
    // is printed as it is.
    ui.logError = [](const wxString& message) { wxLogError("%s", message); };
    return ui;
}

ProfileMenuUi& Storage() {
    static ProfileMenuUi ui = BuiltIn();
    return ui;
}

void ShowError(wxWindow* parent, const wxString& message) {
    TheProfileMenuUi().messageBox(message, _("Error"), wxOK | wxCENTRE, parent);
}

}  // namespace

ProfileMenuUi& TheProfileMenuUi() {
    return Storage();
}

void ResetProfileMenuUi() {
    // The table is overwritten in place, so references from TheProfileMenuUi() remain valid.
    Storage() = BuiltIn();
}

bool RunNewProfileCommand(wxWindow* parent) {
    wxString name, copyFrom;
    {
        // The block ends the dialog's life before an error box can open; the two names are copied
        // out first.
        NewProfileDialog dlg(parent);
        // A dialog closed by its standard button returns wxID_OK, while the message box further
        // down returns wxOK; the two values differ and must not be swapped.
        if (TheProfileMenuUi().runModal(dlg) != wxID_OK) return false;
        name = dlg.ProfileName();
        copyFrom = dlg.CopyFromName();
    }
    // CreateProfileCommand also returns false for an empty name, which would be taken for success
    // here, so that case has to leave earlier.
    if (name.empty()) return false;
    wxString error;
    if (CreateProfileCommand(*pAppConfig, name, copyFrom, &error)) {
        ShowError(parent, error);
        return false;
    }
    return true;
}

bool RunDeleteProfileCommand(wxWindow* parent, const wxString& selectedName) {
    int answer = TheProfileMenuUi().messageBox(wxString::Format(_("Delete profile %s?"), selectedName),
                                               _("Delete Equipment Profile"), wxOK | wxCANCEL | wxCENTRE, parent);
    if (answer != wxOK) return false;
    DeleteProfileCommand(*pAppConfig, selectedName);
    return true;
}

bool RunRenameProfileCommand(wxWindow* parent, const wxString& oldName, wxString* newName) {
    wxString name;
    // The empty name is caught here because RenameProfileCommand returns false for it just as it
    // does after a successful rename. *newName is written only once the store has accepted the
    // name.
    if (!TheProfileMenuUi().textEntry(parent, wxString::Format(_("Rename %s"), oldName), _("Rename Equipment Profile"),
                                      oldName, &name) ||
        name.empty())
        return false;
    wxString error;
    if (RenameProfileCommand(*pAppConfig, oldName, name, &error)) {
        ShowError(parent, error);
        return false;
    }
    *newName = name;
    return true;
}

bool RunImportProfilesCommand(wxWindow* parent) {
    wxArrayString paths;
    if (!TheProfileMenuUi().openFiles(parent, ProfileFileFolder(*pAppConfig), &paths)) return false;
    ImportProfilesCommand(*pAppConfig, paths);
    // The result says that files were chosen, not that each import worked, so the caller
    // re-selects the current profile in either case.
    return true;
}

void RunExportProfileCommand(wxWindow* parent) {
    wxString path;
    if (!TheProfileMenuUi().saveFile(parent, ProfileFileFolder(*pAppConfig), SuggestedExportFileName(*pAppConfig),
                                     &path))
        return;
    wxString error;
    // A failed write goes to the error log and not through ShowError().
    if (ExportProfileCommand(*pAppConfig, path, &error)) TheProfileMenuUi().logError(error);
}

bool RunProfileWizardCommand(wxWindow* parent, bool showIntro, bool* buildDarks) {
    ProfileWizard wizard(parent, showIntro);
    // The wizard ends with wxOK when it has created the profile; its close box gives another code.
    // *buildDarks is written only on success, so the caller has to initialise it.
    if (wizard.Run() != wxOK) return false;
    *buildDarks = wizard.m_buildDarkLibrary;
    return true;
}
