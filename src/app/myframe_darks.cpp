// The main window's side of the dark library and the defect map: the
// profile's files, the Darks menu's two switches and their refresh.
#include <wx/intl.h>
#include <wx/menu.h>

#include "app/dark_library.h"
#include "app/myframe.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/profile_files.h"
#include "core/vez_paths.h"
#include "guiding/defect_map.h"

namespace {

// Without a configuration the profile id is 0, and the file names below are built with that.
int CurrentProfile() {
    return pAppConfig ? pAppConfig->CurrentProfileId() : 0;
}

bool CameraConnected() {
    return pCamera && pCamera->DeviceConnected;
}

// The lock covers just the pointer test and is released on return. The mutex is not recursive, so
// a caller must not already hold DarkFrameLock.
bool HasDarkChosen() {
    if (!pCamera) return false;
    std::lock_guard<std::mutex> guard(pCamera->DarkFrameLock);
    return pCamera->CurrentDark != nullptr;
}

bool HasDefectMap() {
    if (!pCamera) return false;
    std::lock_guard<std::mutex> guard(pCamera->DarkFrameLock);
    return pCamera->CurrentDefects != nullptr;
}

void PutProfileBool(const char* key, bool value) {
    if (pAppConfig) pAppConfig->ProfileBranch.PutBoolean(key, value);
}

}  // namespace

wxString MyFrame::UserFilesFolder() const {
    return vez::UserFilesFolder();
}

wxString MyFrame::DarksDefectsFolder() const {
    return vez::DarksDefectsFolder();
}

wxString MyFrame::DarkLibraryFileName(int profileId) const {
    return vez::DarkLibraryPath(m_instanceNumber, profileId);
}

// Without a camera the size handed on for the comparison is 0 x 0.
bool MyFrame::HasMatchingDarkLibrary(int profileId, bool showAlert) {
    const wxSize size = pCamera ? pCamera->FullSize : wxSize(0, 0);
    return DarkLibraryMatches(DarkLibraryFileName(profileId), size, showAlert);
}

void MyFrame::ReadDarkLibrary() {
    ReadDarkLibraryInto(pCamera, DarkLibraryFileName(CurrentProfile()), CurrentExposureDuration());
}

void MyFrame::WriteDarkLibrary(const wxString& note) {
    WriteDarkLibraryFrom(pCamera, DarkLibraryFileName(CurrentProfile()), note);
}

void MyFrame::RemoveDarkFiles(int profileId) {
    vez::RemoveDarkFiles(m_instanceNumber, profileId);
}

// Both switches follow the files of the current profile. A missing file disables its item and
// clears the check; a file that is there enables the item but leaves the check as it was, because
// loading is the work of EnableDarkLibrary and EnableDefectMap.
void MyFrame::RefreshDarksMenu() {
    const int profileId = CurrentProfile();
    const bool darks = HasMatchingDarkLibrary(profileId, true);
    darks_menu->Enable(MENU_USE_DARKS, darks);
    if (!darks) darks_menu->Check(MENU_USE_DARKS, false);
    const bool defects = DefectMap::ExistsForProfile(profileId, true);
    darks_menu->Enable(MENU_USE_DEFECT_MAP, defects);
    if (!defects) darks_menu->Check(MENU_USE_DEFECT_MAP, false);
}

void MyFrame::ReadDefectMap() {
    ReadDefectMapInto(pCamera, CurrentProfile());
}

// Darks and the defect map exclude each other, so this method and EnableDefectMap call one
// another. The nested call passes false, and that branch never calls back, so the recursion ends
// after one step. Example: with a map loaded, enabling darks calls EnableDefectMap(false), which
// stores false for the map, drops it and unchecks its item, and then the library is read.
void MyFrame::EnableDarkLibrary(bool enable) {
    if (!CameraConnected()) {
        ShowAlert(_("You must connect a camera before loading a dark library"), wxICON_WARNING);
        // A click has already toggled the check item, so a refused request must clear it again.
        darks_menu->Check(MENU_USE_DARKS, false);
        return;
    }
    PutProfileBool("/camera/AutoLoadDarks", enable);
    if (enable) {
        darks_menu->Check(MENU_USE_DARKS, true);
        if (HasDefectMap()) EnableDefectMap(false);
        ReadDarkLibrary();
    } else {
        if (HasDarkChosen()) {
            pCamera->DropAllDarks();
            SetStatusText(_("Dark library unloaded"));
        }
        darks_menu->Check(MENU_USE_DARKS, false);
    }
}

void MyFrame::EnableDefectMap(bool enable) {
    if (!CameraConnected()) {
        ShowAlert(_("You must connect a camera before loading a bad-pixel map"), wxICON_WARNING);
        darks_menu->Check(MENU_USE_DEFECT_MAP, false);
        return;
    }
    PutProfileBool("/camera/AutoLoadDefectMap", enable);
    if (enable) {
        // The darks go first, while the map is not yet read. This also stores false for
        // AutoLoadDarks, and that stays so even if reading the map then fails.
        if (HasDarkChosen()) EnableDarkLibrary(false);
        ReadDefectMap();
        // The item shows a map in use only; a failed load leaves it unchecked.
        const bool loaded = HasDefectMap();
        // EnableDarkLibrary ran above only if a dark was chosen; this also clears a check that was
        // set with no dark in use.
        if (loaded) darks_menu->Check(MENU_USE_DARKS, false);
        darks_menu->Check(MENU_USE_DEFECT_MAP, loaded);
    } else {
        if (HasDefectMap()) {
            pCamera->DropDefectMap();
            SetStatusText(_("Bad-pixel map unloaded"));
        }
        darks_menu->Check(MENU_USE_DEFECT_MAP, false);
    }
}
