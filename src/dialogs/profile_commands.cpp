/*
 * Turns each profile command into calls on the given store. Names are checked first where a clash
 * is possible; the store's calls then report failure by returning true, and so do the commands
 * themselves, with a text in *error. Import and export share one global key for the folder, so
 * each sets where the other's file dialog starts.
 */
#include "dialogs/profile_commands.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include "core/configuration.h"
#include "core/profile_files.h"

const char* const kProfileFileFilter = "VEZ profile files (*.vez)|*.vez";

namespace {

const char* const kProfileFilePathKey = "/profileFilePath";

void RememberFolderOf(AppConfig& config, const wxString& path) {
    config.GlobalBranch.PutString(kProfileFilePathKey, wxFileName(path).GetPath());
}

}  // namespace

bool CreateProfileCommand(AppConfig& config, const wxString& name, const wxString& copyFrom, wxString* error) {
    if (name.empty()) return false;
    if (config.FindProfileId(name) > 0) {
        *error = wxString::Format(_("Cannot create profile %s, there is already a profile with that name"), name);
        return true;
    }
    // The copy has to come before the switch below, which without a copy is what creates the
    // profile.
    if (!copyFrom.empty() && config.CopyProfile(name, copyFrom)) {
        *error = wxString::Format(_("Could not create profile %s from profile %s"), name, copyFrom);
        return true;
    }
    if (config.SwitchProfile(name)) {
        *error = wxString::Format(_("Could not create profile %s"), name);
        return true;
    }
    return false;
}

void DeleteProfileCommand(AppConfig& config, const wxString& name) {
    int id = config.FindProfileId(name);
    // The files are found by the profile's id, so it is looked up and used while the profile still
    // exists. An unknown name removes no files.
    if (id > 0) vez::RemoveDarkFiles(config.InstanceNumber(), id);
    config.RemoveProfile(name);
}

bool RenameProfileCommand(AppConfig& config, const wxString& oldName, const wxString& newName, wxString* error) {
    if (newName.empty()) return false;
    if (config.FindProfileId(newName) > 0) {
        *error =
            wxString::Format(_("Cannot not rename profile to %s, there is already a profile with that name"), newName);
        return true;
    }
    if (config.ChangeProfileName(oldName, newName)) {
        *error = _("Could not rename profile");
        return true;
    }
    return false;
}

wxString ProfileFileFolder(const AppConfig& config) {
    return config.GlobalBranch.GetString(kProfileFilePathKey, wxEmptyString);
}

wxString SuggestedExportFileName(const AppConfig& config) {
    return config.CurrentProfileName() + ".vez";
}

void ImportProfilesCommand(AppConfig& config, const wxArrayString& paths) {
    for (size_t i = 0; i < paths.size(); i++) {
        // An empty list leaves the remembered folder as it was.
        if (i == 0) RememberFolderOf(config, paths[i]);
        config.ImportProfile(paths[i]);
    }
}

bool ExportProfileCommand(AppConfig& config, const wxString& path, wxString* error) {
    // The folder is stored before the write, so it is remembered even when the export fails.
    RememberFolderOf(config, path);
    wxString fileName = path;
    // "guide.vez" stays as it is, "guide" becomes "guide.vez" and "guide.VEZ" becomes
    // "guide.VEZ.vez".
    if (!fileName.EndsWith(".vez")) fileName += ".vez";
    if (config.ExportProfile(fileName)) {
        *error = wxString::Format("Cannot write file '%s'.", fileName);
        return true;
    }
    return false;
}
