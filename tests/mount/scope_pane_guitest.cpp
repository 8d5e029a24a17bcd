/*
 * Exercises the mount's settings pane and its graph pane through live wxWidgets controls, then
 * checks what reached the scope object, the profile and the guiding log. The fixture builds the
 * configuration first, then a scope, and registers an optics source with fixed values. The
 * settings pane is a buffer: LoadSettings fills its controls and StoreSettings carries them back
 * to the scope. The graph pane has no such step, so its tests send control events and expect the
 * scope to change at once.
 */
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "core/configuration.h"
#include "core/guidinglog.h"
#include "mount/mount_services.h"
#include "mount/scope.h"
#include "support/gui_fixture.h"
#include "support/test_env.h"
#include "tools/calstep_dialog.h"

namespace {

// Accepts every pulse without hardware. The slewing flag is a public member so that a test can
// change it between building one pane and the next.
class PaneScope : public Scope {
public:
    MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION, int) override { return MOVE_SUCCEEDED; }
    bool CanDetectSlewing() override { return m_canDetectSlewing; }
    bool m_canDetectSlewing = false;
};

// Supplies fixed optics to the step calculator and records each write back, so a test can tell
// whether closing the calculator stored anything.
class OpticsServices : public MountServices {
public:
    bool GetAdvancedDialogOptics(int* focalLength, double* pixelSize) override {
        *focalLength = 400;
        *pixelSize = 3.75;
        return true;
    }
    void SetAdvancedDialogOptics(int focalLength, double pixelSize) override {
        stored.push_back({focalLength, pixelSize});
    }
    std::vector<std::pair<int, double>> stored;
};

class ScopePaneTest : public vez::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Configuration and profile must exist before the scope: the Scope constructor reads its
        // settings from the profile and writes defaults into it.
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        vez::test::StartDebugLog();
        m_pScope = new PaneScope;
        RegisterMountServices(&m_optics);
    }
    void TearDown() override {
        // The registered object is a member of this fixture, so it is withdrawn while it still
        // exists.
        RegisterMountServices(nullptr);
        GuiTest::TearDown();
        // Does nothing when a test has already deleted the scope and nulled the pointer; a stale
        // pointer here would mean a double delete.
        delete m_pScope;
        gGuidingLog.Reset();
    }
    // The pane is a sizer, not a window. SetSizer hands it to the panel, which owns it from then
    // on, so tests must not delete it.
    Scope::ScopeConfigDialogPane* MakeConfigPane() {
        auto* pane = static_cast<Scope::ScopeConfigDialogPane*>(m_pScope->CreateConfigPane(m_pPanel));
        m_pPanel->SetSizer(pane);
        pane->LoadSettings();
        return pane;
    }
    // SetValue on a spin control sends no event, so the event is built by hand. ProcessEvent is
    // synchronous: the pane's handler has finished when this returns.
    static void Spin(wxSpinCtrl* spin, int value) {
        spin->SetValue(value);
        wxSpinEvent evt(wxEVT_SPINCTRL, spin->GetId());
        evt.SetPosition(value);
        evt.SetEventObject(spin);
        spin->GetEventHandler()->ProcessEvent(evt);
    }
    // SetSelection is silent as well. The event carries both the index and the text, as one from a
    // real choice does.
    static void Choose(wxChoice* choice, int selection) {
        choice->SetSelection(selection);
        wxCommandEvent evt(wxEVT_CHOICE, choice->GetId());
        evt.SetInt(selection);
        evt.SetString(choice->GetString(selection));
        evt.SetEventObject(choice);
        choice->GetEventHandler()->ProcessEvent(evt);
    }
    // Presses Calculate and closes the calculator with the button id; the
    // step the calculator showed.
    wxString Calculate(Scope::ScopeConfigDialogPane* pane, int closeId) {
        wxString shownStep;
        // The click below does not return until the modal calculator closes, so the closing press
        // has to come from inside the dialog's own event loop. A timer still fires there.
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dlg = dynamic_cast<CalstepDialog*>(w);
                // The dialog may not be modal yet on an early tick; the next one, 50 ms later,
                // looks again.
                if (!dlg || !dlg->IsModal()) continue;
                // Stopped before the press, so no further tick can press the button a second time.
                poll.Stop();
                shownStep = dlg->StepLengthCtrl()->GetValue();
                wxCommandEvent press(wxEVT_BUTTON, closeId);
                press.SetEventObject(dlg->FindWindow(closeId));
                dlg->FindWindow(closeId)->GetEventHandler()->ProcessEvent(press);
            }
        });
        poll.Start(50);
        wxCommandEvent click(wxEVT_BUTTON, pane->CalculateButton()->GetId());
        click.SetEventObject(pane->CalculateButton());
        pane->CalculateButton()->GetEventHandler()->ProcessEvent(click);
        // Ends the polling if no calculator appeared; the returned text is then empty.
        poll.Stop();
        return shownStep;
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
    OpticsServices m_optics;
    PaneScope* m_pScope = nullptr;
};

}  // namespace

TEST_F(ScopePaneTest, StoringUnchangedSettingsKeepsTheDefaults) {
    auto* pane = MakeConfigPane();
    EXPECT_EQ(pane->MaxRaDurationCtrl()->GetValue(), 2500);
    EXPECT_EQ(pane->MaxDecDurationCtrl()->GetValue(), 2500);
    // The control must reach at least 5000 ms, well above the default of 2500.
    EXPECT_GE(pane->MaxRaDurationCtrl()->GetMax(), 5000);
    EXPECT_EQ(pane->DecModeCtrl()->GetCount(), 4u);
    EXPECT_EQ(pane->DecModeCtrl()->GetStringSelection(), "Auto");
    pane->StoreSettings();
    // The fallback of -1 differs from the expected value, so a missing key fails the test.
    EXPECT_EQ(Profile().GetInt("/scope/MaxRaDuration", -1), 2500);
    EXPECT_EQ(Profile().GetInt("/scope/MaxDecDuration", -1), 2500);
    EXPECT_EQ(m_pScope->GetMaxRaDuration(), 2500);
}

// A spin control cannot hold a value outside its range, so the pane has to make room for 8000.
// Otherwise merely opening and confirming the dialog would shorten the setting.
TEST_F(ScopePaneTest, ASettingAboveTheRangeReadsBackUnchanged) {
    m_pScope->SetMaxDecDuration(8000);
    auto* pane = MakeConfigPane();
    EXPECT_EQ(pane->MaxDecDurationCtrl()->GetValue(), 8000);
    pane->StoreSettings();
    EXPECT_EQ(m_pScope->GetMaxDecDuration(), 8000);
}

// A step of 0 ends up as 750 in both scope and profile, while the Dec mode set in the same round
// is still stored.
TEST_F(ScopePaneTest, ZeroCalibrationStepIsStoredAsTheDefault) {
    auto* pane = MakeConfigPane();
    pane->CalibrationStepCtrl()->SetValue(0);
    pane->DecModeCtrl()->SetSelection(DEC_MODE_SOUTH);
    pane->StoreSettings();
    EXPECT_EQ(m_pScope->GetCalibrationDuration(), 750);
    EXPECT_EQ(Profile().GetInt("/scope/CalibrationDuration", -1), 750);
    EXPECT_EQ(m_pScope->GetDecGuideMode(), DEC_MODE_SOUTH);
}

TEST_F(ScopePaneTest, StoringWhileDecGuidingIsPausedKeepsTheUsersMode) {
    m_pScope->SetDecGuideMode(DEC_MODE_NORTH);
    m_pScope->PauseDecGuiding();
    auto* pane = MakeConfigPane();
    // During a pause the scope guides as if Off, yet the settings pane shows the user's own
    // choice. If it showed Off, StoreSettings would write that over North in the profile.
    EXPECT_EQ(pane->DecModeCtrl()->GetStringSelection(), "North");
    pane->StoreSettings();
    // Storing North must not end the pause either.
    EXPECT_TRUE(m_pScope->DecGuidingOff());
    EXPECT_EQ(Profile().GetInt("/scope/DecGuideMode", -1), DEC_MODE_NORTH);
    m_pScope->ResumeDecGuiding();
    EXPECT_EQ(m_pScope->GetDecGuideMode(), DEC_MODE_NORTH);
}

TEST_F(ScopePaneTest, TheSlewBoxOnlyForMountsThatDetectSlewing) {
    auto* pane = MakeConfigPane();
    EXPECT_EQ(pane->StopGuidingCtrl(), nullptr);
    pane->StoreSettings();
    // Still absent: each read gives its own default.
    EXPECT_FALSE(Profile().GetBoolean("/scope/StopGuidingWhenSlewing", false));
    EXPECT_TRUE(Profile().GetBoolean("/scope/StopGuidingWhenSlewing", true));
    // Removing the sizer deletes the first pane; its controls are children of the panel and need
    // destroying separately.
    m_pPanel->SetSizer(nullptr);
    m_pPanel->DestroyChildren();

    // The box is created or left out when the pane is built, hence the second pane after this
    // change.
    m_pScope->m_canDetectSlewing = true;
    pane = MakeConfigPane();
    ASSERT_NE(pane->StopGuidingCtrl(), nullptr);
    pane->StopGuidingCtrl()->SetValue(true);
    pane->StoreSettings();
    EXPECT_TRUE(m_pScope->StopsGuidingWhenSlewing());
    EXPECT_TRUE(Profile().GetBoolean("/scope/StopGuidingWhenSlewing", false));
}

TEST_F(ScopePaneTest, GraphPaneChangesTakeEffectAtOnce) {
    ASSERT_FALSE(gGuidingLog.OpenLog());
    gGuidingLog.LogCalibrationBegin(m_pScope->DeviceName(), m_pScope->CalibrationSettingsSummary());
    auto* pane = static_cast<Scope::ScopeGraphControlPane*>(m_pScope->CreateGraphControlPane(m_pPanel, "Mount:"));
    EXPECT_EQ(pane->MaxRaDurationCtrl()->GetValue(), 2500);
    EXPECT_GE(pane->MaxRaDurationCtrl()->GetMax(), 5000);

    // No store call follows: the event alone must update scope and profile.
    Spin(pane->MaxRaDurationCtrl(), 800);
    EXPECT_EQ(m_pScope->GetMaxRaDuration(), 800);
    EXPECT_EQ(Profile().GetInt("/scope/MaxRaDuration", -1), 800);
    Spin(pane->MaxDecDurationCtrl(), 900);
    EXPECT_EQ(m_pScope->GetMaxDecDuration(), 900);
    Choose(pane->DecModeCtrl(), DEC_MODE_NORTH);
    EXPECT_EQ(m_pScope->GetDecGuideMode(), DEC_MODE_NORTH);
    EXPECT_EQ(Profile().GetInt("/scope/DecGuideMode", -1), DEC_MODE_NORTH);

    std::string log = vez::test::ReadFileText(gGuidingLog.FileName());
    EXPECT_NE(log.find("INFO: Guiding parameter change, Max RA duration = 800"), std::string::npos);
    EXPECT_NE(log.find("INFO: Guiding parameter change, DEC guide mode = North"), std::string::npos);

    // The scope pushes the pause into a pane that is already open. Unlike the settings pane, this
    // one shows the effective mode.
    m_pScope->PauseDecGuiding();
    EXPECT_EQ(pane->DecModeCtrl()->GetStringSelection(), "Off");
    EXPECT_FALSE(pane->DecModeCtrl()->IsEnabled());
    auto* rebuilt = static_cast<Scope::ScopeGraphControlPane*>(m_pScope->CreateGraphControlPane(m_pPanel, "Mount:"));
    EXPECT_EQ(rebuilt->DecModeCtrl()->GetStringSelection(), "Off");
    EXPECT_FALSE(rebuilt->DecModeCtrl()->IsEnabled());
    // The old pane goes after the new one was made. Its destruction must not cut the scope's link
    // to the newer pane, which has to follow the resume below.
    pane->Destroy();
    pane = rebuilt;
    m_pScope->ResumeDecGuiding();
    EXPECT_EQ(pane->DecModeCtrl()->GetStringSelection(), "North");
    EXPECT_TRUE(pane->DecModeCtrl()->IsEnabled());
}

TEST_F(ScopePaneTest, AGraphPaneOutlivingItsMountDoesNothing) {
    auto* pane = static_cast<Scope::ScopeGraphControlPane*>(m_pScope->CreateGraphControlPane(m_pPanel, "Mount:"));
    delete m_pScope;
    m_pScope = nullptr;
    Spin(pane->MaxRaDurationCtrl(), 700);
    Choose(pane->DecModeCtrl(), DEC_MODE_OFF);
    // Still the default that the scope's constructor wrote, not 700: the handler found no mount to
    // change.
    EXPECT_EQ(Profile().GetInt("/scope/MaxRaDuration", -1), 2500);
    pane->Destroy();
}

TEST_F(ScopePaneTest, TheCalculatorFillsInTheStepOnlyOnOk) {
    auto* pane = MakeConfigPane();
    wxString shown = Calculate(pane, wxID_CANCEL);
    // A non-empty text proves that the calculator really opened, so the unchanged step below is
    // due to Cancel.
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(pane->CalibrationStepCtrl()->GetValue(), 750);
    EXPECT_TRUE(m_optics.stored.empty());

    shown = Calculate(pane, wxID_OK);
    long step = 0;
    ASSERT_TRUE(shown.ToLong(&step));
    EXPECT_EQ(pane->CalibrationStepCtrl()->GetValue(), step);
    ASSERT_EQ(m_optics.stored.size(), 1u);
    EXPECT_EQ(m_optics.stored[0].first, 400);
    EXPECT_DOUBLE_EQ(m_optics.stored[0].second, 3.75);
    // Nothing is stored before the settings dialog is confirmed.
    EXPECT_EQ(m_pScope->GetCalibrationDuration(), 750);
}
