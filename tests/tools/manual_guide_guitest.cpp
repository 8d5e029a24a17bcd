// The "Manual Guide" window over the real main window: its one- and two-box
// layouts, single moves, the test dither, the shared dither settings and its
// lifetime.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>

#include "app/command_message.h"
#include "app/fake_guider_control.h"
#include "app/main_window_fixture.h"
#include "core/vez_random.h"
#include "dialogs/advanced_dialog.h"
#include "dialogs/gear_host.h"
#include "support/control_events.h"
#include "support/test_mount.h"
#include "tools/manual_guide_dialog.h"

namespace {

using vez::test::Click;
using vez::test::PumpUntil;
using vez::test::Tick;

// A mount that records its single moves.
class RecordingMount : public vez::test::TestMount {
public:
    explicit RecordingMount(const wxString& prefix) : TestMount(prefix) {}
    struct Pulse {
        GUIDE_DIRECTION dir;
        int amount;
    };
    // Notes the request and reports success at once, so a test can check direction and amount
    // without waiting for the pulse to run.
    MOVE_RESULT CalibrationMove(GUIDE_DIRECTION dir, int amount) override {
        pulses.push_back({dir, amount});
        return MOVE_SUCCEEDED;
    }
    int CalibrationMoveAmount() override { return step; }
    std::vector<Pulse> pulses;
    // Both mounts start with the same step. Tests change one of them to show which mount the
    // dialog takes its duration from.
    int step = 750;
};

// Walks the tree depth first and appends each match before looking at its children. The root
// itself is not tested, and earlier entries in the vector are kept.
template <class T>
void Collect(wxWindow* root, std::vector<T*>* found) {
    for (wxWindow* w : root->GetChildren()) {
        if (T* t = dynamic_cast<T*>(w)) found->push_back(t);
        Collect(w, found);
    }
}

// Owns the mounts and the recorded messages that the global pointers and the message hook refer
// to, so the teardown has to detach those before the fixture goes.
class ManualGuideTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::FreshStore();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        // Installed before the main window is shown, so messages from its start are recorded too.
        // Each is kept as caption, colon, text, for example "Manual Guide: Please connect a mount
        // first."
        m_prevHook =
            SetCommandMessageHook([this](const wxString& t, const wxString& c) { messages.push_back(c + ": " + t); });
        vez::test::ShowMainWindow();
    }
    void TearDown() override {
        // The frame goes first and the mount pointers are cleared only after the wait, so windows
        // that are closing can still reach their mounts. The hook comes out after that because it
        // writes to this fixture's messages.
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
        pMount = pSecondaryMount = pPointingMount = nullptr;
        SetCommandMessageHook(m_prevHook);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    }
    // One mount does both the guiding and the pointing, which gives the layout with one box.
    void UseScope() {
        scope.Connect();
        pMount = pPointingMount = &scope;
    }
    // The AO unit takes the primary place and the telescope becomes both the secondary and the
    // pointing mount, which gives the layout with two boxes.
    void UseAoAndScope() {
        ao.m_isAo = true;
        ao.Connect();
        scope.Connect();
        pMount = &ao;
        pSecondaryMount = pPointingMount = &scope;
    }
    // The menu handler runs inside the call, so the result is the open window, or null when the
    // command was refused.
    TestGuideDialog* Open() {
        wxCommandEvent evt(wxEVT_MENU, MENU_MANGUIDE);
        pFrame->ProcessWindowEvent(evt);
        return pFrame->m_pManualGuideWindow;
    }
    // Setting the value from code sends no event, so the one a user's change would cause is sent
    // by hand. Without it the handler that passes the value on would not run.
    static void Spin(wxSpinCtrlDouble* spin, double value) {
        spin->SetValue(value);
        wxSpinDoubleEvent evt(wxEVT_SPINCTRLDOUBLE, spin->GetId(), value);
        evt.SetEventObject(spin);
        spin->GetEventHandler()->ProcessEvent(evt);
    }
    static std::vector<wxString> BoxTitles(wxWindow* dlg) {
        std::vector<wxStaticBox*> boxes;
        Collect(dlg, &boxes);
        std::vector<wxString> titles;
        for (wxStaticBox* b : boxes) titles.push_back(b->GetLabel());
        return titles;
    }
    // No manual guide window is left, not even one waiting to be deleted.
    static bool Gone() {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<TestGuideDialog*>(w)) return false;
        return pFrame->m_pManualGuideWindow == nullptr;
    }

    RecordingMount scope{"scope"};
    RecordingMount ao{"stepguider"};
    std::vector<wxString> messages;

private:
    CommandMessageHook m_prevHook;
};

// Covers both a missing mount and one that is present but not connected. Each attempt must give
// exactly one message, with the same text.
TEST_F(ManualGuideTest, WithoutAConnectedMountTheMenuOnlySaysSo) {
    EXPECT_EQ(Open(), nullptr);
    pMount = &scope;  // present but not connected
    EXPECT_EQ(Open(), nullptr);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Manual Guide: Please connect a mount first.");
    EXPECT_EQ(messages[1], messages[0]);
}

TEST_F(ManualGuideTest, OneBoxForAMountTwoBehindAnAoUnit) {
    UseScope();
    TestGuideDialog* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(dlg->GetTitle(), "Manual Guide");
    EXPECT_EQ(BoxTitles(dlg), std::vector<wxString>({"Mount"}));
    const char* compass[] = {"North", "South", "East", "West"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dlg->m_pPrimaryButtons[i]->GetLabel(), compass[i]);
        // The button ids follow the array index: 165 to 168 for the primary box and 169 to 172 for
        // the secondary one.
        EXPECT_EQ(dlg->m_pPrimaryButtons[i]->GetId(), 165 + i);
        EXPECT_EQ(dlg->m_pSecondaryButtons[i], nullptr);
    }
    dlg->Close();
    // The first window must be gone before the mounts are swapped, so that the next one is built
    // for the new pair.
    ASSERT_TRUE(PumpUntil(Gone, 2000));

    UseAoAndScope();
    dlg = Open();
    ASSERT_NE(dlg, nullptr);
    // With an AO unit the primary buttons belong to it and get screen directions, while the
    // compass names move to the secondary buttons.
    EXPECT_EQ(BoxTitles(dlg), std::vector<wxString>({"AO", "Mount"}));
    const char* screen[] = {"Up", "Down", "Right", "Left"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dlg->m_pPrimaryButtons[i]->GetLabel(), screen[i]);
        ASSERT_NE(dlg->m_pSecondaryButtons[i], nullptr);
        EXPECT_EQ(dlg->m_pSecondaryButtons[i]->GetLabel(), compass[i]);
        EXPECT_EQ(dlg->m_pSecondaryButtons[i]->GetId(), 169 + i);
    }
    // The cross: 165 on top, 168 left, 167 right, 166 below.
    const wxRect up = dlg->m_pPrimaryButtons[0]->GetRect(), down = dlg->m_pPrimaryButtons[1]->GetRect();
    const wxRect right = dlg->m_pPrimaryButtons[2]->GetRect(), left = dlg->m_pPrimaryButtons[3]->GetRect();
    // Vertical coordinates grow downwards, so a smaller value is higher up. The strict comparisons
    // also rule out buttons that overlap or share an edge row or column.
    EXPECT_LT(up.GetBottom(), left.GetTop());
    EXPECT_GT(down.GetTop(), left.GetBottom());
    EXPECT_LT(left.GetRight(), up.GetLeft());
    EXPECT_GT(right.GetLeft(), up.GetRight());
    EXPECT_EQ(left.GetTop(), right.GetTop());
}

// Clicks alternate between the two boxes, so a button wired to the wrong mount would upset the
// counts or the order of directions. Button index i has to send direction value i, with the edited
// 1250 in place of the default.
TEST_F(ManualGuideTest, EachButtonSendsOneMoveOfThePulseDuration) {
    UseAoAndScope();
    ao.step = 3;  // the duration follows the telescope mount, not the AO unit
    TestGuideDialog* dlg = Open();
    EXPECT_EQ(dlg->m_pPulseDuration->GetValue(), 750);
    dlg->m_pPulseDuration->SetValue(1250);
    for (int i = 0; i < 4; ++i) {
        Click(dlg->m_pPrimaryButtons[i]);
        Click(dlg->m_pSecondaryButtons[i]);
    }
    ASSERT_EQ(ao.pulses.size(), 4u);
    ASSERT_EQ(scope.pulses.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ao.pulses[i].dir, i);
        EXPECT_EQ(ao.pulses[i].amount, 1250);
        EXPECT_EQ(scope.pulses[i].dir, i);
        EXPECT_EQ(scope.pulses[i].amount, 1250);
    }
    // A unit that went away moves nothing.
    scope.Disconnect();
    Click(dlg->m_pSecondaryButtons[0]);
    EXPECT_EQ(scope.pulses.size(), 4u);

    // Reset asks the telescope for its step again at the time of the click. The result of 400 can
    // be neither the old 750 nor the AO unit's 3.
    scope.step = 400;
    Click(dlg->m_pReset);
    EXPECT_EQ(dlg->m_pPulseDuration->GetValue(), 400);
}

// Durations are clamped to the range 100 to 5000, so 50 becomes 100 and 8000 becomes 5000. A type
// outside 1 to 5 is not clamped but replaced by level 4, so 0 and 6 both show MOVE4. The types 1
// and 5 check that the ends of the range are accepted.
TEST_F(ManualGuideTest, StoredDurationAndTypeAreKeptInRange) {
    UseScope();
    struct Case {
        int duration, shownDuration, type;
        const char* shownType;
    } cases[] = {{50, 100, 0, "MOVE4 (+/- 3.0)"},
                 {8000, 5000, 6, "MOVE4 (+/- 3.0)"},
                 {750, 750, 1, "MOVE1 (+/- 0.5)"},
                 {2300, 2300, 5, "MOVE5 (+/- 5.0)"}};
    for (const Case& c : cases) {
        // The settings are read when the window opens, so each case writes them first and needs a
        // new window.
        pAppConfig->ProfileBranch.PutInt("/ManualGuide/duration", c.duration);
        pAppConfig->ProfileBranch.PutInt("/ManualGuide/DitherType", c.type);
        TestGuideDialog* dlg = Open();
        EXPECT_EQ(dlg->m_pPulseDuration->GetValue(), c.shownDuration) << c.duration;
        EXPECT_EQ(dlg->m_pDitherType->GetStringSelection(), c.shownType) << c.type;
        // Destroy() skips the close handling, which would write the shown values back to the
        // settings.
        dlg->Destroy();
        ASSERT_TRUE(PumpUntil(Gone, 2000));
    }
}

TEST_F(ManualGuideTest, DitherUsesTheChosenLevelTheScaleAndRaOnly) {
    UseScope();
    vez::test::FakeGuiderControl guider;
    // The fake records the offsets it is asked for, so a dither can be checked without a camera or
    // a guide star.
    pFrame->SetGuiderControl(&guider);
    TestGuideDialog* dlg = Open();
    EXPECT_EQ(dlg->m_pDitherType->GetStringSelection(), "MOVE4 (+/- 3.0)");

    // Not guiding: the dither is refused, nothing moves.
    Click(dlg->m_pDither);
    EXPECT_TRUE(guider.offsets.empty());

    guider.state = GuiderControl::STATE_GUIDING_ACTIVE;
    // Sent with its event, because the scale is shared: the frame's own value has to change, not
    // just the number in the box.
    Spin(dlg->m_pDitherScale, 2.0);
    EXPECT_DOUBLE_EQ(pFrame->DitherScale(), 2.0);
    Tick(dlg->m_pRaOnly, true);
    EXPECT_TRUE(pFrame->IsDitherRaOnly());
    // A fixed seed makes the forty random dithers the same on each run.
    VezSrand(7);
    double widest = 0.0;
    for (int i = 0; i < 40; ++i) Click(dlg->m_pDither);
    ASSERT_EQ(guider.offsets.size(), 40u);
    for (const GuidePoint& d : guider.offsets) {
        // Level 4 allows 3.0 either way, and at scale 2 that makes 6.0. Limiting the dither to RA
        // leaves Y at exactly zero.
        EXPECT_LE(std::fabs(d.X), 6.0);
        EXPECT_EQ(d.Y, 0.0);
        // The upper limit alone would also hold if nothing moved, so the largest offset is kept
        // for a check from below.
        widest = std::max(widest, std::fabs(d.X));
    }
    // Level 4 at scale 2 reaches past what level 3 could.
    EXPECT_GT(widest, 4.0);

    // The fake is a local object, so the frame has to let go of it before the test returns and the
    // teardown closes the window.
    pFrame->SetGuiderControl(nullptr);
}

TEST_F(ManualGuideTest, CloseStoresTheDurationAndTypeAndDestroysTheWindow) {
    UseScope();
    TestGuideDialog* dlg = Open();
    dlg->m_pPulseDuration->SetValue(1700);
    dlg->m_pDitherType->SetSelection(1);
    dlg->Close();
    EXPECT_TRUE(PumpUntil(Gone, 2000));
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/ManualGuide/duration", 0), 1700);
    // The stored type counts from 1 and the list from 0, so selection 1 is saved as 2 and comes
    // back as MOVE2.
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/ManualGuide/DitherType", 0), 2);
    dlg = Open();
    EXPECT_EQ(dlg->m_pPulseDuration->GetValue(), 1700);
    EXPECT_EQ(dlg->m_pDitherType->GetStringSelection(), "MOVE2 (+/- 1.0)");
}

// The edited 1700 would be stored by a normal close. The key must still be absent afterwards,
// which also shows that opening the window does not write it.
TEST_F(ManualGuideTest, TheEquipmentDialogDestroysTheWindowWithoutStoring) {
    UseScope();
    TestGuideDialog* dlg = Open();
    dlg->m_pPulseDuration->SetValue(1700);
    TheGearHost().CloseManualGuideWindow();
    EXPECT_TRUE(PumpUntil(Gone, 2000));
    EXPECT_FALSE(pAppConfig->ProfileBranch.ContainsKey("/ManualGuide/duration"));
    // Without a window there is nothing to do.
    TheGearHost().CloseManualGuideWindow();
    TestGuideDialog::PostStateChanged();
}

TEST_F(ManualGuideTest, SettingsChangedInTheAdvancedDialogShowAfterOk) {
    UseScope();
    TestGuideDialog* dlg = Open();
    EXPECT_DOUBLE_EQ(dlg->m_pDitherScale->GetValue(), pFrame->DitherScale());
    EXPECT_FALSE(dlg->m_pRaOnly->GetValue());
    AdvancedDialog* adv = pFrame->pAdvancedDialog;
    ASSERT_NE(adv, nullptr);
    bool edited = false;
    // Queued before the dialog opens because the menu command below blocks in the modal loop. The
    // call then runs inside that loop, edits the controls and ends the dialog with OK. The
    // captured flag stays valid, since the command returns only after the dialog has ended.
    adv->CallAfter([adv, &edited] {
        std::vector<wxSpinCtrlDouble*> spins;
        Collect(adv, &spins);
        std::vector<wxCheckBox*> boxes;
        Collect(adv, &boxes);
        // The spin control is found by the start of its tooltip and the checkbox by its label. The
        // values are set without events, so it is the OK that has to apply them.
        for (wxSpinCtrlDouble* s : spins)
            if (s->GetToolTipText().StartsWith("Scaling for dither commands")) {
                s->SetValue(4.5);
                edited = true;
            }
        for (wxCheckBox* b : boxes)
            if (b->GetLabel() == "Dither RA only") b->SetValue(true);
        adv->EndModal(wxID_OK);
    });
    wxCommandEvent press(wxEVT_MENU, BUTTON_ADVANCED);
    pFrame->ProcessWindowEvent(press);
    // Shows that the queued call ran and found the scale control. Otherwise the checks below would
    // fail for a misleading reason.
    ASSERT_TRUE(edited);
    // The frame has the new scale as soon as the dialog returns, while the open manual guide
    // window is given time in the event loop to catch up.
    EXPECT_DOUBLE_EQ(pFrame->DitherScale(), 4.5);
    EXPECT_TRUE(
        PumpUntil([dlg] { return dlg->m_pDitherScale->GetValue() == 4.5 && dlg->m_pRaOnly->GetValue(); }, 2000));
}

}  // namespace
