// The master dark of the defect map and its heavily median-filtered copy,
// with their two FITS files in the darks-and-defects folder.
#pragma once

#include <wx/string.h>

#include "core/usimage.h"

class DefectMasterDarks {
public:
    usImage masterDark;
    usImage filteredDark;

    // File names for a profile ("VEZ2_defect_map_master..." and "..._filt...").
    static wxString MasterFileName(int profileId);
    static wxString FilteredFileName(int profileId);

    // The filtered dark: each pixel the median (rank n / 2) of the master dark
    // over a 31 x 31 window clipped to the frame.
    void Build();
    // Writes both files of the current profile, each through a temporary file
    // renamed over the old one only when both were written. True on failure.
    bool Save(const wxString& note);
    // Reads both files of the current profile; a failed read leaves its frame
    // as it was (the FITS reader alerts on its own).
    void Load();
};
