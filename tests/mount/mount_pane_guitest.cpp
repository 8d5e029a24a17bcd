/*
 * Drives the mount's settings pane as a user would and checks what reaches the mount and the
 * profile. The fixture builds a TestMount and its pane in a real panel; tests then change
 * controls, with StoreSettings acting as OK and UpdateLayout as Cancel. An algorithm choice takes
 * effect on the mount at once, so Cancel has to undo it, whereas checkboxes act on StoreSettings.
 * The last test does the same for the rotator's pane.
 */
#include <vector>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>

#include "core/configuration.h"
#include "mount/mount_services.h"
#include "mount/rotator.h"
#include "support/gui_fixture.h"
#include "support/test_env.h"
#include "guiding/guide_algorithm_hysteresis.h"
#include "support/test_mount.h"

using vez::test::TestMount;

namespace {

// Lets a test pretend that exposures are running, which locks the algorithm choices at the next
// LoadSettings.
class CaptureServices : public MountServices {
public:
    bool CaptureActive() override { return m_capturing; }
    bool m_capturing = false;
};

class MountPaneTest : public vez::test::GuiTest {
protected:
    // The algorithms are set before the pane is created, so that it is built for them and they
    // count as the state Cancel returns to.
    void SetUp() override {
        GuiTest::SetUp();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        vez::test::StartDebugLog();
        RegisterMountServices(&m_services);
        m_pMount = new TestMount;
        m_pMount->SetXAlgorithm(GUIDE_ALGORITHM_HYSTERESIS);
        m_pMount->SetYAlgorithm(GUIDE_ALGORITHM_RESIST_SWITCH);
        m_pMount->Connect();
        m_pPane = m_pMount->CreateConfigPane(m_pPanel);
        m_pPanel->SetSizer(m_pPane);
        m_pPane->LoadSettings();
    }
    // The base class cleans up first, while the mount still exists, because the pane works on that
    // mount.
    void TearDown() override {
        GuiTest::TearDown();
        delete m_pMount;
        RegisterMountServices(nullptr);
    }
    // Children come in the order they were created, which puts the RA choice at index 0 and the
    // Dec choice at index 1.
    std::vector<wxChoice*> Choices() {
        std::vector<wxChoice*> found;
        for (wxWindow* w : m_pPanel->GetChildren())
            if (auto* c = dynamic_cast<wxChoice*>(w)) found.push_back(c);
        return found;
    }
    // Gives nullptr when no checkbox has exactly this label.
    wxCheckBox* Check(const wxString& label) {
        for (wxWindow* w : m_pPanel->GetChildren())
            if (auto* c = dynamic_cast<wxCheckBox*>(w); c && c->GetLabel() == label) return c;
        return nullptr;
    }
    // SetSelection sends no event in wxWidgets, so the change is announced by hand. ProcessEvent
    // runs the handler before it returns, and the mount and pane are already updated when Choose
    // ends.
    static void Choose(wxChoice* choice, int selection) {
        choice->SetSelection(selection);
        wxCommandEvent evt(wxEVT_CHOICE, choice->GetId());
        evt.SetInt(selection);
        evt.SetEventObject(choice);
        choice->GetEventHandler()->ProcessEvent(evt);
    }
    // The headings of the algorithm panes in the mount pane, in order.
    std::vector<wxString> AlgorithmHeadings() {
        std::vector<wxString> headings;
        // Looks at direct items only. An item without a sizer yields a null pointer, which the
        // cast passes on and the condition skips.
        for (size_t i = 0; i < m_pPane->GetItemCount(); i++)
            if (auto* box = dynamic_cast<wxStaticBoxSizer*>(m_pPane->GetItem(i)->GetSizer()))
                headings.push_back(box->GetStaticBox()->GetLabel());
        return headings;
    }
    CaptureServices m_services;
    TestMount* m_pMount = nullptr;
    ConfigDialogPane* m_pPane = nullptr;
};

}  // namespace

TEST_F(MountPaneTest, LoadShowsTheMountsState) {
    auto choices = Choices();
    ASSERT_EQ(choices.size(), 2u);
    // The position in the list equals the algorithm's number, so the selection can be compared
    // with the constant directly.
    EXPECT_EQ(choices[0]->GetSelection(), GUIDE_ALGORITHM_HYSTERESIS);
    EXPECT_EQ(choices[1]->GetSelection(), GUIDE_ALGORITHM_RESIST_SWITCH);
    EXPECT_EQ(choices[0]->GetString(4), "Resist Switch");
    EXPECT_TRUE(choices[0]->IsEnabled());
    EXPECT_FALSE(Check("Clear calibration")->IsEnabled());  // not calibrated
    EXPECT_TRUE(Check("Enable Guide Output")->GetValue());
    EXPECT_EQ(AlgorithmHeadings(),
              (std::vector<wxString>{"Hysteresis Guide Algorithm", "ResistSwitch Guide Algorithm"}));

    m_services.m_capturing = true;
    // The capture state is read while loading, so the pane must be loaded again before the
    // controls turn grey.
    m_pPane->LoadSettings();
    EXPECT_FALSE(choices[0]->IsEnabled());
    EXPECT_FALSE(choices[1]->IsEnabled());
}

TEST_F(MountPaneTest, CancelRestoresTheAlgorithmAndItsPane) {
    Choose(Choices()[0], GUIDE_ALGORITHM_LOWPASS);
    EXPECT_EQ(m_pMount->XAlgorithmKind(), GUIDE_ALGORITHM_LOWPASS);  // in force before OK
    EXPECT_EQ(AlgorithmHeadings()[0], "Lowpass Guide Algorithm");

    m_pPane->UpdateLayout();  // Cancel
    EXPECT_EQ(m_pMount->XAlgorithmKind(), GUIDE_ALGORITHM_HYSTERESIS);
    EXPECT_EQ(Choices()[0]->GetSelection(), GUIDE_ALGORITHM_HYSTERESIS);
    // The choice had already changed the mount, so the stored number has to be restored too. The
    // default of -5 makes a missing key fail.
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/scope/XGuideAlgorithm", -5), GUIDE_ALGORITHM_HYSTERESIS);
    EXPECT_EQ(AlgorithmHeadings()[0], "Hysteresis Guide Algorithm");

    // The pane now edits the restored object, not the deleted one.
    auto* hysteresis = dynamic_cast<wxSpinCtrlDouble*>(wxWindow::FindWindowByName("Hysteresis", m_pPanel));
    ASSERT_NE(hysteresis, nullptr);
    // The control works in percent and the algorithm in fractions: 30 is stored as 0.3.
    hysteresis->SetValue(30);
    m_pPane->StoreSettings();
    auto* alg = dynamic_cast<GuideAlgorithmHysteresis*>(m_pMount->GetXGuideAlgorithm());
    ASSERT_NE(alg, nullptr);
    EXPECT_DOUBLE_EQ(alg->GetHysteresis(), 0.3);
}

TEST_F(MountPaneTest, OkKeepsTheChosenAlgorithm) {
    Choose(Choices()[0], GUIDE_ALGORITHM_LOWPASS);
    // Finding this control shows that the Lowpass settings replaced the Hysteresis ones inside the
    // panel.
    auto* slope = dynamic_cast<wxSpinCtrlDouble*>(wxWindow::FindWindowByName("SlopeWeight", m_pPanel));
    ASSERT_NE(slope, nullptr);
    slope->SetValue(8);
    m_pPane->StoreSettings();
    EXPECT_EQ(m_pMount->XAlgorithmKind(), GUIDE_ALGORITHM_LOWPASS);
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/scope/XGuideAlgorithm", -5), GUIDE_ALGORITHM_LOWPASS);
    EXPECT_DOUBLE_EQ(pAppConfig->ProfileBranch.GetDouble("/scope/GuideAlgorithm/X/Lowpass/SlopeWeight", 0), 8);
}

TEST_F(MountPaneTest, ClearCalibrationAndGuideOutput) {
    m_pMount->Calibrate(0, 1.5, 0.01, 0.01);
    // The checkbox was disabled in SetUp, when there was no calibration yet; loading again enables
    // it.
    m_pPane->LoadSettings();
    ASSERT_TRUE(Check("Clear calibration")->IsEnabled());
    Check("Clear calibration")->SetValue(true);
    Check("Enable Guide Output")->SetValue(false);
    m_pPane->StoreSettings();
    EXPECT_FALSE(m_pMount->IsCalibrated());
    EXPECT_FALSE(m_pMount->GuideOutputEnabled());
    // Clearing affects the mount in memory and leaves the stored calibration in the profile.
    EXPECT_TRUE(pAppConfig->ProfileBranch.ContainsKey("/scope/calibration/timestamp"));
    EXPECT_NE(vez::test::DebugLogText().find("User cleared Mount calibration\n"), std::string::npos);
}

TEST_F(MountPaneTest, ChoosingNoneLeavesNothingToConfigure) {
    Choose(Choices()[1], GUIDE_ALGORITHM_IDENTITY);
    // The box for the Dec axis remains with a general heading, so a later choice still has its
    // place, after the RA box.
    EXPECT_EQ(AlgorithmHeadings()[1], "Guide Algorithm");
    Choose(Choices()[1], GUIDE_ALGORITHM_LOWPASS2);
    EXPECT_EQ(AlgorithmHeadings(), (std::vector<wxString>{"Hysteresis Guide Algorithm", "Lowpass2 Guide Algorithm"}));
}

namespace {
// Supplies just a name and a constant angle, which is enough to create the settings pane.
class PaneRotator : public Rotator {
public:
    wxString DeviceName() const override { return "Pane"; }
    double ReadAngle() override { return 0; }
};
}  // namespace

TEST_F(MountPaneTest, RotatorPaneStoresReversedAtOnce) {
    PaneRotator rotator;
    // A page of its own keeps the mount's controls out of the child list, so the last child is the
    // rotator's checkbox.
    wxPanel* page = new wxPanel(m_pFrame);
    ConfigDialogPane* pane = rotator.CreateConfigPane(page);
    page->SetSizer(pane);
    pane->LoadSettings();
    auto* box = dynamic_cast<wxCheckBox*>(page->GetChildren().back());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetLabel(), "Reversed");
    EXPECT_FALSE(box->GetValue());
    box->SetValue(true);
    pane->StoreSettings();
    // The new value must be both in the rotator itself and in the profile as soon as the settings
    // are stored.
    EXPECT_TRUE(rotator.GetReversed());
    EXPECT_TRUE(pAppConfig->ProfileBranch.GetBoolean("/rotator/isReversed", false));
}
