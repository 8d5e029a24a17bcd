// Files that belong to one equipment profile: the dark library, the defect
// map and its two master darks, all in the darks-and-defects folder. Their
// names need only the instance number and the profile id, so they can be
// found and removed before the main window exists (erasing all settings at
// start-up).
#pragma once

#include <wx/string.h>

namespace vez {

// base + InstanceSuffix(instance) + "_<profileId>" + ext in DarksDefectsFolder().
wxString ProfileFilePath(const wxString& base, const wxString& ext, int instanceNumber, int profileId);

// "VEZ2_dark_lib%s_%d.fit"
wxString DarkLibraryPath(int instanceNumber, int profileId);
// "VEZ2_defect_map%s_%d.txt"
wxString DefectMapPath(int instanceNumber, int profileId);
// "VEZ2_defect_map_master%s_%d.fit"
wxString DefectMasterDarkPath(int instanceNumber, int profileId);
// "VEZ2_defect_map_master_filt%s_%d.fit"
wxString DefectMasterFilteredDarkPath(int instanceNumber, int profileId);

// Deletes the profile's dark library and defect-map file where they exist
// (the master darks stay). Failures are not reported.
void RemoveDarkFiles(int instanceNumber, int profileId);
// Deletes the profile's two defect-map master darks where they exist.
void RemoveDefectMasterDarks(int instanceNumber, int profileId);

}  // namespace vez
