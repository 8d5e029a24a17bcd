// The equipment dialog's profile menu commands with their modal parts: the
// new-profile dialog, the delete question, the rename text entry, the import
// and export file dialogs and the new-profile wizard. The dialog's handlers
// call these and re-select the current profile when told it changed; the
// work on the store is in profile_commands.h. Tests replace the modal parts.
#pragma once

#include <functional>
#include <wx/arrstr.h>
#include <wx/string.h>

class wxDialog;
class wxWindow;

struct ProfileMenuUi {
    // A message box; returns the button pressed (wxOK, wxCANCEL).
    std::function<int(const wxString& message, const wxString& caption, long style, wxWindow* parent)> messageBox;
    // Shows a built dialog modally and returns its end code.
    std::function<int(wxDialog& dialog)> runModal;
    // A text entry; false when cancelled.
    std::function<bool(wxWindow* parent, const wxString& message, const wxString& caption, const wxString& initial,
                       wxString* value)>
        textEntry;
    // The import file dialog (several files); false when cancelled.
    std::function<bool(wxWindow* parent, const wxString& folder, wxArrayString* paths)> openFiles;
    // The export file dialog; false when no file was chosen.
    std::function<bool(wxWindow* parent, const wxString& folder, const wxString& suggested, wxString* path)> saveFile;
    // The toolkit's error log (shown to the user).
    std::function<void(const wxString& message)> logError;
};

// The modal parts in force, and the built-in ones back.
ProfileMenuUi& TheProfileMenuUi();
void ResetProfileMenuUi();

// Each command returns true when the current profile changed, so that the
// caller re-selects it.
bool RunNewProfileCommand(wxWindow* parent);
bool RunDeleteProfileCommand(wxWindow* parent, const wxString& selectedName);
// True when renamed, with the new name in *newName (the current profile
// stays current; the caller renames the choice entry and the title).
bool RunRenameProfileCommand(wxWindow* parent, const wxString& oldName, wxString* newName);
bool RunImportProfilesCommand(wxWindow* parent);
void RunExportProfileCommand(wxWindow* parent);
// The wizard (introduction page first when showIntro); true when it created
// a profile, with its "Build dark library" answer in *buildDarks.
bool RunProfileWizardCommand(wxWindow* parent, bool showIntro, bool* buildDarks);
