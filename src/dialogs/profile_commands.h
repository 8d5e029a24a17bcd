// The equipment dialog's profile commands, as plain operations on the
// profile store that need no window: new (empty or as a copy), delete with
// the profile's dark and defect files, rename, import and export with the
// remembered profile folder. Each returns what the dialog shows: an error
// text for a message box captioned "Error", or nothing. The dialog asks for
// names and files itself and re-selects the current profile afterwards.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class AppConfig;

// The filter of the profile file dialogs (not translated).
extern const char* const kProfileFileFilter;

// "New": an empty name stops silently (false, no error). A name taken
// without regard to letter case, or a failed copy or switch, gives the
// message in *error and true. copyFrom empty: a profile with every setting at
// its default; else a copy of that profile. On success the new profile is
// current.
bool CreateProfileCommand(AppConfig& config, const wxString& name, const wxString& copyFrom, wxString* error);

// "Delete": removes the profile's dark-library and defect-map files, then
// the profile (the store picks the next current one, or makes a new default
// profile when none is left).
void DeleteProfileCommand(AppConfig& config, const wxString& name);

// "Rename": an empty new name stops silently (false). A name taken (the old
// one included, letter case ignored) or a failed rename gives the message in
// *error and true.
bool RenameProfileCommand(AppConfig& config, const wxString& oldName, const wxString& newName, wxString* error);

// The folder the profile file dialogs start in (global "/profileFilePath").
wxString ProfileFileFolder(const AppConfig& config);
// The file name the export dialog suggests: the current profile's name + ".vez".
wxString SuggestedExportFileName(const AppConfig& config);

// "Import...": remembers the first file's folder, then imports each file in
// order; the last one imported is current. Failures reach the debug log only.
void ImportProfilesCommand(AppConfig& config, const wxArrayString& paths);

// "Export...": remembers the file's folder, appends ".vez" unless the name
// ends in it (same case), writes the current profile. True on a failed write,
// with "Cannot write file '<name>'." in *error.
bool ExportProfileCommand(AppConfig& config, const wxString& path, wxString* error);
