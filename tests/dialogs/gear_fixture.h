// Fixture of the equipment dialog's window tests: a store with the current
// profile, a recording host in place of the main window and factories whose
// mounts, AO units and rotators are test devices. The camera rows keep the
// real camera factory (the simulator camera connects without hardware).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>
#include <wx/app.h>

#include "cameras/camera.h"
#include "cameras/sim_params.h"
#include "core/configuration.h"
#include "dialogs/gear_factories.h"
#include "guiding/defect_map.h"
#include "dialogs/gear_host.h"
#include "mount/rotator.h"
#include "mount/scope.h"
#include "mount/stepguider.h"
#include "support/gui_fixture.h"
#include "support/test_env.h"
#include "support/test_mount.h"

namespace vez::test {

// A telescope mount standing for an ASCOM driver, which may lack pulse guiding.
class GearTestScope : public Scope {
public:
    // The factory passes the chosen list entry as the name, so the device carries the same text
    // that the user selected.
    GearTestScope(const wxString& name, bool canPulse) : m_canPulse(canPulse) { m_Name = name; }
    MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION, int) override { return MOVE_SUCCEEDED; }
    bool ReportsPointing() override { return true; }
    // Pulse guiding is fixed at construction, so a test picks the mount with or without it by the
    // name it chooses.
    bool CanPulseGuide() override { return m_canPulse; }
    bool m_canPulse;
};

// An AO unit that steps nothing; its travel is 45 steps each way.
class GearTestAo : public StepGuider {
public:
    GearTestAo() { m_Name = "Test AO"; }
    bool Step(GUIDE_DIRECTION, int) override { return false; }
    int StepLimit(GUIDE_DIRECTION) const override { return 45; }
    void ConfigureDevice() override { m_configured++; }
    int m_configured = 0;
};

// A rotator without hardware: each read gives 12.0, so a test can expect that exact angle.
class GearTestRotator : public Rotator {
public:
    wxString DeviceName() const override { return "Test Rotator"; }
    double ReadAngle() override { return 12.0; }
};

// Records what the dialog asks of the main window.
class RecordingGearHost : public GearHost {
public:
    // Registers itself as the gear host and keeps the host that RegisterGearHost returns. The
    // destructor registers that one again, so a recording host must be destroyed before the one it
    // replaced.
    RecordingGearHost() : m_prev(RegisterGearHost(this)) {}
    ~RecordingGearHost() override { RegisterGearHost(m_prev); }

    // The map holds the last text of each field, while the log keeps every text in order and drops
    // the field number.
    void SetStatusText(const wxString& text, int field) override {
        m_fields[field] = text;
        m_statusLog.push_back(text);
    }
    bool CaptureActive() override { return m_capturing; }
    // Answers wxOK at once, so a question from the dialog counts as accepted. The caption and the
    // style are not recorded.
    int MessageBox(const wxString& message, const wxString&, long) override {
        m_messages.push_back(message);
        return wxOK;
    }
    // With m_modal set, its result stands for the user's answer and nothing is shown. Without it
    // the dialog really runs modally and waits for input, so a test that reaches a modal dialog
    // should set m_modal first.
    int RunModal(wxDialog& dialog) override { return m_modal ? m_modal(dialog) : dialog.ShowModal(); }
    void EnableCameraSettingsButton(bool enable) override { m_camButtonEnabled = enable; }
    void RefreshControlStates() override { m_controlRefreshes++; }
    bool AutoLoadsCalibration() override { return m_autoLoadCal; }
    void RestoreSavedCalibration() override { m_calibrationLoads++; }
    void CloseManualGuideWindow() override { m_manualGuideCloses++; }
    // Records the call for both values of enable. A map is installed only when enable is true, the
    // test has set m_defectMapFound and a camera is published; otherwise the call looks like a
    // load that found no map.
    void EnableDefectMap(bool enable) override {
        m_calls.push_back("defects");
        if (enable && m_defectMapFound && pCamera) pCamera->InstallDefectMap(new DefectMap());
    }
    void EnableDarkLibrary(bool) override { m_calls.push_back("darks"); }
    void RefreshDarksMenu() override { m_calls.push_back("menu"); }
    void ApplyProfileSettings() override { m_profileApplies++; }
    void OpenDarkLibraryDialog() override { m_calls.push_back("dark library dialog"); }
    void ShowSettingsDialog() override { m_calls.push_back("settings dialog"); }

    std::map<int, wxString> m_fields;
    std::vector<wxString> m_statusLog;
    std::vector<wxString> m_messages;
    std::function<int(wxDialog&)> m_modal;
    // One list shared by the defect map, dark library, menu and dialog calls, so their relative
    // order can be checked as well as their presence.
    std::vector<std::string> m_calls;
    bool m_defectMapFound = false;  // the defect-map load puts a map in use
    bool m_capturing = false;
    bool m_camButtonEnabled = false;
    bool m_autoLoadCal = false;
    int m_controlRefreshes = 0;
    int m_calibrationLoads = 0;
    int m_manualGuideCloses = 0;
    int m_profileApplies = 0;

private:
    GearHost* m_prev;
};

// Base of the equipment dialog tests. SetUp builds a fresh profile store and swaps the factories;
// a test then opens a GearDialog, whose requests to the main window land in m_host.
class GearDialogTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        // Puts the simulator camera back to default parameters, so values set by an earlier test
        // do not carry over.
        SimCamParameters::Set(SimCamParameters());
        GearFactories& f = TheGearFactories();
        // These entries must match the strings compared in the factories below, or a listed device
        // would not be created as a test device.
        f.mountChoices = [] { return Choices({"None", "On-camera", "Test ASCOM Mount", "Test ASCOM NoPulse"}); };
        f.auxMountChoices = [] { return Choices({"None", "Test ASCOM Mount"}); };
        f.aoChoices = [] { return Choices({"None", "Test AO"}); };
        f.rotatorChoices = [] { return Choices({"None", "Test Rotator"}); };
        f.makeScope = [](const wxString& c) -> Scope* {
            if (c == "Test ASCOM Mount") return new GearTestScope(c, true);
            if (c == "Test ASCOM NoPulse") return new GearTestScope(c, false);
            // Names other than the two test mounts, such as "On-camera", go to the real factory.
            return ScopeFactory(c);
        };
        f.makeStepGuider = [](const wxString& c) -> StepGuider* {
            // Any other choice, "None" included, yields no device.
            if (c != "Test AO") return nullptr;
            return new GearTestAo;
        };
        f.makeRotator = [](const wxString& c) -> Rotator* {
            return c == "Test Rotator" ? new GearTestRotator : nullptr;
        };
    }
    void TearDown() override {
        // The base teardown runs while pAppConfig still exists; the store is deleted after it, and
        // the pointer is cleared so that no later code finds a dangling one.
        GuiTest::TearDown();
        ResetGearFactories();
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    static wxArrayString Choices(std::initializer_list<const char*> items) {
        wxArrayString list;
        for (const char* i : items) list.Add(i);
        return list;
    }
    // Writes straight into the current profile, without going through a dialog control.
    static void Choose(const char* key, const char* value) { pAppConfig->ProfileBranch.PutString(key, value); }

    // As a member it is registered before SetUp runs and stays registered until after TearDown, so
    // calls made during teardown still reach it.
    RecordingGearHost m_host;
};

}  // namespace vez::test
