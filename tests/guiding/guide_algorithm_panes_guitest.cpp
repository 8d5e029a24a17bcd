/*
 * Drives the settings controls of the guide algorithms through real wxWidgets windows and checks
 * what reaches the algorithm, the stored profile and the guiding log. A configuration pane loads
 * the algorithm's values into its controls and writes them back only on StoreSettings. A graph
 * strip instead passes each change to the algorithm at once through the spin control's event.
 * Controls are found by window name, and fractions such as aggression are shown in percent, so
 * both directions of the conversion are covered.
 */
#include <memory>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "core/graph_control_pane.h"
#include "core/configuration.h"
#include "core/guidinglog.h"
#include "guiding/guide_algorithm_hysteresis.h"
#include "guiding/guide_algorithm_identity.h"
#include "guiding/guide_algorithm_lowpass.h"
#include "guiding/guide_algorithm_lowpass2.h"
#include "guiding/guide_algorithm_resistswitch.h"
#include "support/gui_fixture.h"
#include "support/test_env.h"
#include "support/test_mount.h"

using vez::test::TestMount;

namespace {

// The panes and strips are all built on m_pPanel of the base fixture, and the algorithms on
// m_mount.
class AlgorithmPaneTest : public vez::test::GuiTest {
protected:
    // The base set-up runs first. The configuration has to exist before a test constructs an
    // algorithm, because the constructor already reads and writes settings.
    void SetUp() override {
        GuiTest::SetUp();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
    }
    // SetSizer hands the pane to the panel, which deletes it, so a test must not delete a pane it
    // got from here. LoadSettings then fills the controls from the algorithm.
    ConfigDialogPane* Pane(GuideAlgorithm& alg) {
        ConfigDialogPane* pane = alg.CreateConfigPane(m_pPanel);
        m_pPanel->SetSizer(pane);
        pane->LoadSettings();
        return pane;
    }
    // Without a parent the whole panel is searched. A test with several strips must pass one,
    // because names such as Aggression and MinMove occur in more than one strip. A missing control
    // or one of another type is recorded as a failure and returned as null.
    template <class T>
    T* Find(const wxString& name, wxWindow* parent = nullptr) {
        T* w = dynamic_cast<T*>(wxWindow::FindWindowByName(name, parent ? parent : m_pPanel));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    wxSpinCtrlDouble* Spin(const wxString& name, wxWindow* parent = nullptr) {
        return Find<wxSpinCtrlDouble>(name, parent);
    }
    // The fallback -99 is no valid setting, so a missing key cannot pass for a stored value.
    double Stored(const wxString& key) { return pAppConfig->ProfileBranch.GetDouble(key, -99); }
    // What the user does when changing a spin control of a graph strip.
    static void Change(wxSpinCtrlDouble* spin, double value) {
        // SetValue sends no event in wxWidgets, so the event a user's change would cause is built
        // and sent by hand. ProcessEvent runs the handlers before it returns, so the caller can
        // check the algorithm right after.
        spin->SetValue(value);
        wxSpinDoubleEvent evt(wxEVT_SPINCTRLDOUBLE, spin->GetId(), value);
        evt.SetEventObject(spin);
        spin->GetEventHandler()->ProcessEvent(evt);
    }
    TestMount m_mount;
};

}  // namespace

TEST_F(AlgorithmPaneTest, HysteresisPaneShowsPercentAndStoresFractions) {
    GuideAlgorithmHysteresis alg(&m_mount, GUIDE_X);
    alg.SetHysteresis(0.25);
    ConfigDialogPane* pane = Pane(alg);
    EXPECT_EQ(pane->GetStaticBox()->GetLabel(), "Hysteresis Guide Algorithm");
    EXPECT_DOUBLE_EQ(Spin("Hysteresis")->GetValue(), 25);
    EXPECT_DOUBLE_EQ(Spin("Aggression")->GetValue(), 70);
    EXPECT_DOUBLE_EQ(Spin("MinMove")->GetValue(), 0.2);
    // The control goes up to 120 although the algorithm accepts at most 1.0, which is 100 %, so a
    // refused value can be entered below.
    EXPECT_EQ(Spin("Aggression")->GetMax(), 120);

    Spin("Hysteresis")->SetValue(40);
    Spin("Aggression")->SetValue(110);  // above 100 %: the default is taken
    Spin("MinMove")->SetValue(0.35);
    pane->UpdateLayout();  // Cancel
    // Neither the algorithm nor the profile has changed. The controls keep the edited values,
    // which StoreSettings picks up next.
    EXPECT_DOUBLE_EQ(alg.GetHysteresis(), 0.25);
    EXPECT_DOUBLE_EQ(Stored("/scope/GuideAlgorithm/X/Hysteresis/minMove"), 0.2);

    pane->StoreSettings();  // OK
    EXPECT_DOUBLE_EQ(alg.GetHysteresis(), 0.4);
    // 110 became 1.1, which the setter refuses. The edit is replaced by the default 0.7, while the
    // other two settings are still taken.
    EXPECT_DOUBLE_EQ(alg.GetAggression(), 0.7);
    EXPECT_DOUBLE_EQ(alg.GetMinMove(), 0.35);
    EXPECT_DOUBLE_EQ(Stored("/scope/GuideAlgorithm/X/Hysteresis/hysteresis"), 0.4);
    EXPECT_DOUBLE_EQ(Stored("/scope/GuideAlgorithm/X/Hysteresis/minMove"), 0.35);
}

TEST_F(AlgorithmPaneTest, LowpassPaneRoundTrip) {
    GuideAlgorithmLowpass alg(&m_mount, GUIDE_Y);
    ConfigDialogPane* pane = Pane(alg);
    EXPECT_DOUBLE_EQ(Spin("SlopeWeight")->GetValue(), 5.0);
    Spin("SlopeWeight")->SetValue(7.5);
    Spin("MinMove")->SetValue(0.1);
    pane->StoreSettings();
    EXPECT_DOUBLE_EQ(alg.GetSlopeWeight(), 7.5);
    EXPECT_DOUBLE_EQ(Stored("/scope/GuideAlgorithm/Y/Lowpass/minMove"), 0.1);
    // A second algorithm for the same mount and axis reads the profile in its constructor, which
    // shows that the value was stored and not just set.
    GuideAlgorithmLowpass reread(&m_mount, GUIDE_Y);
    EXPECT_DOUBLE_EQ(reread.GetSlopeWeight(), 7.5);
}

TEST_F(AlgorithmPaneTest, ResistSwitchPaneRoundTrip) {
    GuideAlgorithmResistSwitch alg(&m_mount, GUIDE_Y);
    ConfigDialogPane* pane = Pane(alg);
    EXPECT_DOUBLE_EQ(Spin("Aggression")->GetValue(), 100);
    // "check" is the name wxWidgets gives a check box that gets none of its own.
    EXPECT_TRUE(Find<wxCheckBox>("check")->GetValue());
    Spin("Aggression")->SetValue(50);
    Spin("MinMove")->SetValue(0.0);  // the setter refuses 0: the default is kept
    Find<wxCheckBox>("check")->SetValue(false);
    pane->StoreSettings();
    EXPECT_DOUBLE_EQ(alg.GetAggression(), 0.5);
    EXPECT_DOUBLE_EQ(alg.GetMinMove(), 0.2);
    EXPECT_FALSE(alg.GetFastSwitchEnabled());
    EXPECT_FALSE(pAppConfig->ProfileBranch.GetBoolean("/scope/GuideAlgorithm/Y/ResistSwitch/fastSwitch", true));
}

TEST_F(AlgorithmPaneTest, AlgorithmsWithoutSettingsSayNothingToConfigure) {
    GuideAlgorithmIdentity id(&m_mount, GUIDE_X);
    GuideAlgorithmLowpass2 lp2(&m_mount, GUIDE_X);
    // These two panes are not given to the panel as its sizer, so the test still owns them and
    // deletes them at the end.
    ConfigDialogPane* a = id.CreateConfigPane(m_pPanel);
    ConfigDialogPane* b = lp2.CreateConfigPane(m_pPanel);
    EXPECT_EQ(a->GetStaticBox()->GetLabel(), "Guide Algorithm");
    EXPECT_EQ(b->GetStaticBox()->GetLabel(), "Lowpass2 Guide Algorithm");
    EXPECT_EQ(a->GetItemCount(), 1u);
    EXPECT_EQ(dynamic_cast<wxStaticText*>(a->GetItem(static_cast<size_t>(0))->GetWindow())->GetLabel(),
              "Nothing to Configure");
    // Without settings there is no strip, and callers must expect null here.
    EXPECT_EQ(lp2.CreateGraphControlPane(m_pPanel, "RA:"), nullptr);
    delete a;
    delete b;
}

TEST_F(AlgorithmPaneTest, GraphStripsStartFromTheAlgorithmAndSetItAtOnce) {
    GuideAlgorithmHysteresis hys(&m_mount, GUIDE_X);
    GuideAlgorithmLowpass lp(&m_mount, GUIDE_X);
    GuideAlgorithmResistSwitch rs(&m_mount, GUIDE_Y);
    // The strips are declared after the algorithms and so are destroyed before them, which keeps
    // each algorithm alive as long as the strip that changes it.
    std::unique_ptr<GraphControlPane> strips[] = {
        std::unique_ptr<GraphControlPane>(hys.CreateGraphControlPane(m_pPanel, "RA:")),
        std::unique_ptr<GraphControlPane>(lp.CreateGraphControlPane(m_pPanel, "RA:")),
        std::unique_ptr<GraphControlPane>(rs.CreateGraphControlPane(m_pPanel, "DEC:")),
    };
    // "panel" is the default name of a wxPanel.
    for (auto& s : strips) EXPECT_EQ(s->GetName(), "panel");

    EXPECT_DOUBLE_EQ(Spin("Aggression", strips[0].get())->GetValue(), 70);
    hys.Result(1.0);
    Change(Spin("Aggression", strips[0].get()), 50);
    EXPECT_DOUBLE_EQ(hys.GetAggression(), 0.5);
    // Without memory the result is 0.9 * 0.5 = 0.45. Had the earlier 0.63 been kept, it would be
    // (0.9 + 0.063) * 0.5 = 0.4815.
    EXPECT_NEAR(hys.Result(1.0), 0.45, 1e-12);  // the memory was cleared too
    Change(Spin("Hysteresis", strips[0].get()), 20);
    EXPECT_DOUBLE_EQ(hys.GetHysteresis(), 0.2);
    // The minimum move is not a percentage and is passed on without conversion.
    Change(Spin("MinMove", strips[0].get()), 0.4);
    EXPECT_DOUBLE_EQ(hys.GetMinMove(), 0.4);

    Change(Spin("SlopeWeight", strips[1].get()), 2.5);
    EXPECT_DOUBLE_EQ(lp.GetSlopeWeight(), 2.5);
    Change(Spin("MinMove", strips[1].get()), 0.3);
    EXPECT_DOUBLE_EQ(lp.GetMinMove(), 0.3);

    EXPECT_DOUBLE_EQ(Spin("Aggression", strips[2].get())->GetValue(), 100);
    Change(Spin("Aggression", strips[2].get()), 65);
    EXPECT_DOUBLE_EQ(rs.GetAggression(), 0.65);
    Change(Spin("MinMove", strips[2].get()), 0.25);
    EXPECT_DOUBLE_EQ(rs.GetMinMove(), 0.25);
    // The strip has no OK step, so the change must already be in the profile.
    EXPECT_DOUBLE_EQ(Stored("/scope/GuideAlgorithm/Y/ResistSwitch/minMove"), 0.25);
}

TEST_F(AlgorithmPaneTest, GraphStripChangesGoToTheGuideLog) {
    GuideAlgorithmHysteresis hys(&m_mount, GUIDE_X);
    GuideAlgorithmResistSwitch rs(&m_mount, GUIDE_Y);
    std::unique_ptr<GraphControlPane> x(hys.CreateGraphControlPane(m_pPanel, "RA:"));
    std::unique_ptr<GraphControlPane> y(rs.CreateGraphControlPane(m_pPanel, "DEC:"));
    // OpenLog returns false on success.
    ASSERT_FALSE(gGuidingLog.OpenLog());
    gGuidingLog.LogGuidingBegin();
    Change(Spin("Aggression", x.get()), 50);
    Change(Spin("MinMove", y.get()), 0.3);
    // The log has to be flushed before the file is read, or the last lines could still be in the
    // buffer.
    gGuidingLog.FlushLog();
    std::string text = vez::test::ReadFileText(gGuidingLog.FileName());
    // The log shows the number in the control, 50, and not the fraction 0.5 that the algorithm
    // holds.
    EXPECT_NE(text.find("INFO: Guiding parameter change, RA Hysteresis aggression = 50.000000\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("INFO: Guiding parameter change, DEC Resist switch minimum motion = 0.300000\n"),
              std::string::npos);
    // gGuidingLog is global, so it is closed here and not left open for the next test.
    gGuidingLog.CloseLog();
}
