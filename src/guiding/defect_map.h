// The defect (bad-pixel) map of a guide camera: the hot and cold pixels that
// each frame gets repaired at, kept per equipment profile in a text file.
#pragma once

#include <vector>
#include <wx/arrstr.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class usImage;

class DefectMap : public std::vector<wxPoint> {
public:
    // A map of the current profile, or of the given one.
    DefectMap();
    explicit DefectMap(int profileId);

    int ProfileId() const { return m_profileId; }

    // Full path of a profile's map file in the darks-and-defects folder.
    static wxString FileNameForProfile(int profileId);
    // True when the profile's map file exists and its master dark matches the
    // connected camera's full size (or the camera reports none). A mismatch
    // shows an alert when showAlert is set.
    static bool ExistsForProfile(int profileId, bool showAlert = false);
    static void DeleteForProfile(int profileId);
    // The profile's map from its file, owned by the caller; null when missing or unreadable.
    static DefectMap* LoadForProfile(int profileId);

    // Writes the whole file (through a temporary file, so a failed save keeps
    // the old one). True on failure.
    bool Save(const wxArrayString& info) const;
    bool HasDefectAt(const wxPoint& pt) const;
    // Adds a pixel and appends it to the file; the caller checks HasDefectAt first.
    void AppendDefect(const wxPoint& pt);

private:
    int m_profileId;
};

// A per-profile file of the darks-and-defects folder: base, "_<instance>"
// above instance 1, "_<profile id>" and the extension.
wxString DarksDefectsProfileFile(const char* base, int profileId, const char* ext);
// The current profile's id (0 before the configuration exists).
int CurrentProfileIdOrZero();

// Replaces every listed pixel of the frame (of its subframe, when it has one)
// by the median of its neighbours in the frame. True when the frame has no pixels.
bool RepairDefectPixels(usImage& img, const DefectMap& defectMap);

// Reads "x y" from a map file line: two decimal integers, the rest ignored.
// False for anything else, including numbers beyond the int range.
bool ParseDefectLine(const wxString& line, wxPoint* pt);
