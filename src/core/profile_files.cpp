/*
 * Builds the path of each file kept for an equipment profile and deletes those files on request.
 * The removal functions get their paths from the same functions as everyone else, so a changed
 * name is followed by the deletion too.
 */
#include "core/profile_files.h"

#include <wx/filename.h>

#include "core/debuglog.h"
#include "core/vez_paths.h"

namespace vez {

namespace {
void RemoveIfExists(const wxString& what, const wxString& path) {
    // A missing file is a normal case, since a profile need not have darks; returning here avoids
    // a failed removal and a misleading log line.
    if (!wxFileName::FileExists(path)) return;
    gDebugLog.LogLine("Removing %s file: %s", what, path);
    wxRemoveFile(path);
}
}  // namespace

wxString ProfileFilePath(const wxString& base, const wxString& ext, int instanceNumber, int profileId) {
    // The instance suffix stands before the profile id, so for profile 3 the dark library's name
    // ends in "_3.fit" whatever the instance.
    wxString name = base + InstanceSuffix(instanceNumber) + wxString::Format("_%d", profileId) + ext;
    return wxFileName(DarksDefectsFolder(), name).GetFullPath();
}

wxString DarkLibraryPath(int instanceNumber, int profileId) {
    return ProfileFilePath("VEZ2_dark_lib", ".fit", instanceNumber, profileId);
}

wxString DefectMapPath(int instanceNumber, int profileId) {
    return ProfileFilePath("VEZ2_defect_map", ".txt", instanceNumber, profileId);
}

wxString DefectMasterDarkPath(int instanceNumber, int profileId) {
    return ProfileFilePath("VEZ2_defect_map_master", ".fit", instanceNumber, profileId);
}

wxString DefectMasterFilteredDarkPath(int instanceNumber, int profileId) {
    return ProfileFilePath("VEZ2_defect_map_master_filt", ".fit", instanceNumber, profileId);
}

void RemoveDarkFiles(int instanceNumber, int profileId) {
    RemoveIfExists("dark library", DarkLibraryPath(instanceNumber, profileId));
    RemoveIfExists("defect map", DefectMapPath(instanceNumber, profileId));
}

void RemoveDefectMasterDarks(int instanceNumber, int profileId) {
    RemoveIfExists("defect map master dark", DefectMasterDarkPath(instanceNumber, profileId));
    RemoveIfExists("defect map master dark", DefectMasterFilteredDarkPath(instanceNumber, profileId));
}

}  // namespace vez
