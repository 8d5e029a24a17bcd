// The "AO Settings" pane: its rows and tooltips, loading and storing the
// unit's settings, and the graph limits a new bump percentage sends.
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "core/configuration.h"
#include "stepguider_fixture.h"
#include "support/gui_fixture.h"

namespace {

// Exercises the settings pane of an AO unit with real wx controls and a fake unit behind them.
// Loading copies the unit's settings into the controls; storing writes the controls back to the
// unit, whose setters update the profile and send new limits to the graph. A test therefore sets
// either the unit before MakePane or the controls before StoreSettings, and then looks at the
// other side.
class StepGuiderPaneTest : public vez::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The configuration and its current profile must exist before the unit is created, because
        // the unit's settings are kept in that profile.
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        vez::test::StartDebugLog();
        RegisterMountServices(&m_hooks);
        m_pUnit = new aotest::FakeStepGuider;
        m_pUnit->Connect();
    }
    void TearDown() override {
        GuiTest::TearDown();
        RegisterMountServices(nullptr);
        // The unit goes before the configuration that holds its settings. The global pointer is
        // then cleared so that nothing later finds a deleted object.
        delete m_pUnit;
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    StepGuider::StepGuiderConfigDialogPane* MakePane() {
        auto* pane = static_cast<StepGuider::StepGuiderConfigDialogPane*>(m_pUnit->CreateConfigPane(m_pPanel));
        // The pane is a sizer, and the panel takes ownership of it here, so the tests must not
        // delete it. The controls show the unit's values only after LoadSettings.
        m_pPanel->SetSizer(pane);
        pane->LoadSettings();
        return pane;
    }
    bool HasLabel(const wxString& text) const {
        for (wxWindow* w : m_pPanel->GetChildren()) {
            // Compares only the beginning of each label, so that text following the name in the
            // row does not matter.
            if (auto* label = dynamic_cast<wxStaticText*>(w); label && label->GetLabel().StartsWith(text)) return true;
        }
        return false;
    }
    aotest::AoServices m_hooks;
    aotest::FakeStepGuider* m_pUnit = nullptr;
};

TEST_F(StepGuiderPaneTest, ShowsTheFourRowsWithTheirTooltipsAndValues) {
    // Has to come before MakePane, which loads the value into the control; 2.5 differs from the
    // default of 1.00 named in the tooltip, so a control that was never loaded would be noticed.
    m_pUnit->SetBumpMaxStepsPerCycle(2.5);
    auto* pane = MakePane();
    EXPECT_EQ(pane->GetStaticBox()->GetLabel(), "AO Settings");
    for (const char* label : {"Calibration Steps", "Samples to Average", "Bump Percentage", "Bump Step"})
        EXPECT_TRUE(HasLabel(label)) << label;
    struct Row {
        wxWindow* control;
        const char* name;
        const char* tooltip;
    };
    const Row rows[] = {
        {pane->CalibrationStepsCtrl(), "Cal_Steps",
         "How many steps should be issued per calibration cycle. Default = 4, increase for short f/l scopes and "
         "decrease for longer f/l scopes"},
        {pane->SamplesToAverageCtrl(), "Samples_To_Average",
         "When calibrating, how many samples should be averaged. Default = 3, increase for worse seeing and small "
         "imaging scales"},
        {pane->BumpPercentageCtrl(), "Bump_Percentage",
         "What percentage of the AO travel can be used before bumping the mount. Default = 80"},
        {pane->BumpStepCtrl(), "Bump_steps",
         "How far should a mount bump move the mount between images (in AO steps). Default = 1.00, decrease if mount "
         "bumps cause spikes on the graph"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.control->GetName(), r.name);
        EXPECT_EQ(r.control->GetToolTipText(), r.tooltip);
    }
    EXPECT_EQ(pane->CalibrationStepsCtrl()->GetValue(), 4);
    EXPECT_EQ(pane->CalibrationStepsCtrl()->GetMax(), 10);
    EXPECT_EQ(pane->SamplesToAverageCtrl()->GetValue(), 3);
    EXPECT_EQ(pane->SamplesToAverageCtrl()->GetMax(), 9);
    EXPECT_EQ(pane->BumpPercentageCtrl()->GetValue(), 80);
    EXPECT_EQ(pane->BumpPercentageCtrl()->GetMax(), 99);
    EXPECT_DOUBLE_EQ(pane->BumpStepCtrl()->GetValue(), 2.5);
    EXPECT_DOUBLE_EQ(pane->BumpStepCtrl()->GetIncrement(), 0.25);
}

TEST_F(StepGuiderPaneTest, StoringSetsTheUnitAndTheGraphLimits) {
    auto* pane = MakePane();
    pane->CalibrationStepsCtrl()->SetValue(6);
    pane->SamplesToAverageCtrl()->SetValue(5);
    pane->BumpPercentageCtrl()->SetValue(50);
    pane->BumpStepCtrl()->SetValue(0.75);
    pane->StoreSettings();
    EXPECT_EQ(m_pUnit->GetCalibrationStepsPerIteration(), 6);
    EXPECT_EQ(m_pUnit->GetSamplesToAverage(), 5);
    EXPECT_EQ(m_pUnit->GetBumpPercentage(), 50);
    EXPECT_DOUBLE_EQ(m_pUnit->GetBumpMaxStepsPerCycle(), 0.75);
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/stepguider/BumpPercentage", 0), 50);
    // Guards the call of back() below, which is undefined on an empty vector.
    ASSERT_FALSE(m_hooks.limits.empty());
    // The bump limits are the percentage of the step limit, cut to whole steps: 50 percent of 45
    // is 22.5 and becomes 22.
    EXPECT_EQ(m_hooks.limits.back(), (aotest::GraphLimits{45, 45, 22, 22}));

    // 0 in the spins (which allow it) stores the defaults.
    pane->CalibrationStepsCtrl()->SetValue(0);
    pane->SamplesToAverageCtrl()->SetValue(0);
    pane->BumpPercentageCtrl()->SetValue(0);
    pane->StoreSettings();
    EXPECT_EQ(m_pUnit->GetCalibrationStepsPerIteration(), 4);
    EXPECT_EQ(m_pUnit->GetSamplesToAverage(), 3);
    EXPECT_EQ(m_pUnit->GetBumpPercentage(), 80);
    // The default of 80 percent gives 45 * 80 / 100 = 36 steps.
    EXPECT_EQ(m_hooks.limits.back(), (aotest::GraphLimits{45, 45, 36, 36}));
    // Loading again replaces the 0 entered above with the default the unit took on.
    pane->LoadSettings();
    EXPECT_EQ(pane->BumpPercentageCtrl()->GetValue(), 80);
}

}  // namespace
