// What the equipment dialog needs of the main window: status text, the dark
// library and defect map after a camera connects, the refresh of the window's
// controls when the dialog ends, the profile's settings after a profile
// switch, the capture state, the settings dialog, message boxes and the modal
// run itself. The main window registers its implementation; until then (and
// in tests) the defaults serve: status text through Services(), nothing
// refreshed, not capturing, no settings dialog, the real modal run.
#pragma once

#include <wx/string.h>

class AdvancedDialog;
class wxDialog;

class GearHost {
public:
    virtual ~GearHost() = default;

    virtual void SetStatusText(const wxString& text, int field);
    virtual bool CaptureActive() { return false; }
    virtual int MessageBox(const wxString& message, const wxString& caption, long style);
    // Shows the dialog modally and returns its end code.
    virtual int RunModal(wxDialog& dialog);

    // After a camera connect.
    virtual void EnableDefectMap(bool) {}
    virtual void EnableDarkLibrary(bool) {}
    virtual void RefreshDarksMenu() {}

    // The end of the dialog.
    virtual void EnableCameraSettingsButton(bool) {}
    virtual void RefreshControlStates() {}
    virtual void RebuildGraphControlPanes() {}
    virtual void LoadTargetRefCircleSettings() {}
    virtual bool AutoLoadsCalibration() { return false; }
    virtual void RestoreSavedCalibration() {}
    virtual void OpenDarkLibraryDialog() {}

    // After a profile switch: the main window's and the guider's settings, the title.
    virtual void ApplyProfileSettings() {}
    virtual void RefreshTitle() {}

    // After the mount or the AO disconnects.
    virtual void CloseManualGuideWindow() {}

    // The main window's settings dialog, or null.
    virtual AdvancedDialog* SettingsDialog() { return nullptr; }
    // Shows the settings dialog and applies it after OK (the profile menu's "Settings...").
    virtual void ShowSettingsDialog() {}
};

GearHost& TheGearHost();
// Registers a host (null restores the defaults); returns the previous one.
GearHost* RegisterGearHost(GearHost* host);
