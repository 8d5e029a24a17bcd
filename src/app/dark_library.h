// The per-profile dark library file: one FITS file holding a camera's dark
// frames, one 16-bit image unit per exposure in ascending order, each with
// its exposure in seconds ("EXPOSURE") and the user's note ("USERNOTE", only
// when not empty). Plain functions over a camera, a path and the services,
// so they run without a window. GUI thread.
#pragma once

#include <map>
#include <wx/gdicmn.h>
#include <wx/string.h>

class GuideCamera;
class usImage;

// Writes the frames (keyed by exposure in milliseconds) to path. The file is
// written beside path under a temporary name and renamed over it only when
// every write succeeded, so a failed save keeps the previous library. True on
// error.
bool SaveDarkLibraryFile(const std::map<int, usImage*>& darks, const wxString& path, const wxString& note);

// Reads every image unit of path into the camera's dark frames (a frame
// replaces the one of the same exposure). A unit without EXPOSURE is filed
// under currentExposureMs. Each failure shows its alert and ends the load;
// frames read before it stay in the camera. True on error.
bool LoadDarkLibraryFile(GuideCamera* camera, const wxString& path, int currentExposureMs);

// Whether the library at path exists and its first frame has the camera's
// full size (a camera size of 0 x 0, not yet known, always matches). A
// mismatch shows an alert when showAlert is set.
bool DarkLibraryMatches(const wxString& path, const wxSize& cameraSize, bool showAlert);

// Loads the library at path into the camera (which must be connected, else an
// alert) and chooses its dark for currentExposureMs; status field 0 tells
// the result.
void ReadDarkLibraryInto(GuideCamera* camera, const wxString& path, int currentExposureMs);

// Saves the camera's dark frames to path; an alert tells a failure. True on error.
bool WriteDarkLibraryFrom(GuideCamera* camera, const wxString& path, const wxString& note);

// Loads the profile's defect map into the camera (the caller checked that
// one is connected); status field 0 tells whether there was one.
void ReadDefectMapInto(GuideCamera* camera, int profileId);
