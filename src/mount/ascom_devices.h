// What the ASCOM telescope and rotator drivers share: the list of installed
// devices of a type, read from the device profile object, and the chooser
// dialog that lets the user pick a driver.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <wx/arrstr.h>
#include <wx/string.h>

#include "core/comdispatch.h"
#include "core/runinbg.h"

// The device name as a choice list shows it: the name itself when it
// contains "ASCOM", else the name followed by " (ASCOM)".
wxString AscomDisplayName(const wxString& driverName);
// Whether a choice is the chooser entry (it contains "Chooser").
bool AscomIsChooser(const wxString& choice);

struct AscomEnumTexts {
    const char* deviceType;     // "Telescope"
    const char* chooserChoice;  // "ASCOM Telescope Chooser", the list's first entry
    const char* noProfile;      // failure reasons of the three steps
    const char* noDevices;      // ... followed by the exception text
    const char* noCount;        // ... followed by the exception text
};

// The chooser entry followed by the display name of every device of the type
// whose ProgID and name could be read; empty when the profile object is
// missing or cannot list the devices. progIds gets display name -> ProgID.
wxArrayString EnumAscomDevices(const AscomEnumTexts& texts, std::map<wxString, wxString>* progIds);

struct AscomChooserTexts {
    const char* deviceType;  // the chooser's "DeviceType"
    wxString cannotSetType;  // message boxes, translated
    wxString cannotRun;
    bool logFailures;    // debug lines for the first two failures
    bool globalSetting;  // the last choice in the global section, else the profile
    const char* settingKey;
};

// The ProgID of a choice: the enumerated one for a display name (empty when
// the name was not enumerated in this run), the chooser's pick for the
// chooser entry (false when it failed or was cancelled).
bool ChooseAscomDriver(std::map<wxString, wxString>& progIds, const wxString& choice, const AscomChooserTexts& texts,
                       wxString* progId);

// Runs the chooser; true with the chosen ProgID, false when it failed (after
// its message box) or the user cancelled (no message). GUI thread.
bool RunAscomChooser(const AscomChooserTexts& texts, wxString* progId);

// Sets the driver's "Connected" to true on a background thread, through a
// pointer of that thread's own (by id, or by name when the id is -1). What
// the task uses is shared with it, so an abandoned task never reaches into a
// connect that has returned or a driver that is gone.
class AscomConnectInBg : public RunInBg {
public:
    AscomConnectInBg(wxWindow* parent, const wxString& message, std::shared_ptr<InterfaceTableEntry> entry,
                     DISPID connectedId);
    bool Work() override;
    // Execute with its progress window while the main window is there, else
    // the task on a thread of its own, waited for; true on failure.
    bool Run();
    // After Run reported failure: why (the exception text, or the
    // cancel text of an abandoned task).
    wxString Failure() const;

private:
    struct Shared {
        std::shared_ptr<InterfaceTableEntry> entry;
        DISPID id;
        std::mutex lock;
        wxString failure;
    };
    std::shared_ptr<Shared> m_shared;
};
