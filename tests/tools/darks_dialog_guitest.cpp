// The darks builder's window: layout and stored settings of both modes, the
// buttons, a completed run, Stop and the close box during a run.
#include "tools/darks_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "app/command_message.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "support/layout_check.h"
#include "support/test_env.h"
#include "support/wx_test_util.h"
#include "tools/scripted_dark_camera.h"

namespace {

using vez::test::PumpUntil;
using vez::test::ScriptedCamera;

// Runs the darks builder's dialog against a scripted camera and a configuration of its own,
// without a main window. Clicking Start performs the whole run before the click returns, so a test
// acts in the middle of it through the camera's onCapture callback. Message boxes are diverted to
// a hook that records them as title|text. Each test leaves the globals pCamera and pAppConfig to
// the fixture, which clears them only after the windows are gone.
class DarksDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        pCamera = &m_cam;
        m_prevHook = SetCommandMessageHook(
            [this](const wxString& text, const wxString& title) { m_messages.push_back(title + "|" + text); });
    }
    void TearDown() override {
        SetCommandMessageHook(m_prevHook);
        // Destroy only queues a top-level window for deletion, so the list can be walked here and
        // is pumped empty afterwards. The camera and configuration must outlive the dialogs, which
        // is why they are released last.
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000));
        pCamera = nullptr;
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    static void Click(wxButton* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    static wxString Status(DarksDialog* dlg) { return dlg->StatusBar()->GetStatusText(); }
    // Takes the first static box among the direct children; an empty string means there is none.
    static wxString BoxLabel(wxWindow* dlg) {
        for (wxWindow* child : dlg->GetChildren())
            if (wxStaticBox* box = dynamic_cast<wxStaticBox*>(child)) return box->GetLabel();
        return "";
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }

    ScriptedCamera m_cam;
    std::vector<wxString> m_messages;
    CommandMessageHook m_prevHook;
};

}  // namespace

TEST_F(DarksDialogTest, LayoutDefaultsAndResetInBothModes) {
    // Dialogs made with new and not destroyed by the test itself are left to TearDown.
    DarksDialog* lib = new DarksDialog(nullptr, true);
    EXPECT_EQ(lib->GetTitle(), "Build Dark Library");
    EXPECT_EQ(BoxLabel(lib), "Dark Library");
    EXPECT_EQ(Status(lib), "Set your parameters, click 'Start' to begin");
    EXPECT_EQ(lib->MinExposureCtrl()->GetCount(), 21u);
    EXPECT_EQ(lib->MinExposureCtrl()->GetString(0), "0.01 s");
    EXPECT_EQ(lib->MaxExposureCtrl()->GetString(20), "15.0 s");
    EXPECT_EQ(lib->MinExposureCtrl()->GetValue(), "1.0 s");
    EXPECT_EQ(lib->MaxExposureCtrl()->GetValue(), "6.0 s");
    EXPECT_EQ(lib->CountCtrl()->GetValue(), 5);
    EXPECT_EQ(lib->CancelButton()->GetLabel(), "Cancel");
    lib->NoteCtrl()->ChangeValue("kept");
    lib->CountCtrl()->SetValue(9);
    lib->MinExposureCtrl()->SetValue("0.5 s");
    // Reset differs by mode: here it restores the numbers but keeps the note, while in the
    // bad-pixel mode below it clears the note as well.
    Click(lib->ResetButton());
    EXPECT_EQ(lib->NoteCtrl()->GetValue(), "kept");
    EXPECT_EQ(lib->CountCtrl()->GetValue(), 5);
    EXPECT_EQ(lib->MinExposureCtrl()->GetValue(), "1.0 s");
    EXPECT_FALSE(Profile().ContainsKey("/camera/darks_num_frames"));  // nothing written before Start

    DarksDialog* dmap = new DarksDialog(nullptr, false);
    EXPECT_EQ(dmap->GetTitle(), "Acquire Master Dark Frames for Bad Pixel Map Calculation");
    EXPECT_EQ(BoxLabel(dmap), "Dark Frame Settings");
    EXPECT_EQ(dmap->DefectExposureCtrl()->GetValue(), 15);
    EXPECT_EQ(dmap->DefectCountCtrl()->GetValue(), 25);
    // Controls belonging to the other mode are not created and their accessors return null, so
    // check the mode before using them.
    EXPECT_EQ(dmap->MinExposureCtrl(), nullptr);
    dmap->NoteCtrl()->ChangeValue("gone");
    dmap->DefectCountCtrl()->SetValue(6);
    Click(dmap->ResetButton());
    EXPECT_EQ(dmap->NoteCtrl()->GetValue(), "");
    EXPECT_EQ(dmap->DefectCountCtrl()->GetValue(), 25);
}

TEST_F(DarksDialogTest, StoredCaptionsAreSelected) {
    Profile().PutString("/camera/darks_min_exptime", "0.2 s");
    Profile().PutString("/camera/darks_max_exptime", "bogus");
    Profile().PutString("/camera/darks_note", "n");
    DarksDialog* dlg = new DarksDialog(nullptr, true);
    EXPECT_EQ(dlg->MinExposureCtrl()->GetValue(), "0.2 s");
    // A stored caption that matches no entry in the list is ignored and the default selection
    // stays.
    EXPECT_EQ(dlg->MaxExposureCtrl()->GetValue(), "6.0 s");
    EXPECT_EQ(dlg->NoteCtrl()->GetValue(), "n");
}

TEST_F(DarksDialogTest, CancelWithoutRunClosesAndWritesNothing) {
    DarksDialog dlg(nullptr, true);
    // ShowModal blocks, so the click is queued beforehand and is delivered by the dialog's own
    // modal loop.
    dlg.CallAfter([&] { Click(dlg.CancelButton()); });
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(Profile().ContainsKey("/camera/darks_min_exptime"));
    EXPECT_FALSE(Profile().ContainsKey("/camera/darks_note"));
}

TEST_F(DarksDialogTest, CompletedRunEndsWithFour) {
    DarksDialog dlg(nullptr, true);
    dlg.MinExposureCtrl()->SetValue("0.1 s");
    dlg.MaxExposureCtrl()->SetValue("0.2 s");
    dlg.CountCtrl()->SetValue(2);
    wxString labelDuringRun;
    m_cam.onCapture = [&](int) { labelDuringRun = dlg.CancelButton()->GetLabel(); };
    // Whether Stop can be pressed while each box shows: during the run, and
    // no more once it is over.
    std::vector<bool> stopEnabled;
    // This hook refers to locals of the test, including the dialog, and replaces the fixture's.
    // TearDown puts back the one from before SetUp.
    SetCommandMessageHook([&](const wxString& text, const wxString& title) {
        m_messages.push_back(title + "|" + text);
        stopEnabled.push_back(dlg.CancelButton()->IsEnabled());
    });
    dlg.CallAfter([&] { Click(dlg.StartButton()); });
    EXPECT_EQ(dlg.ShowModal(), DarksDialog::RESULT_BUILT);
    EXPECT_EQ(labelDuringRun, "Stop");
    // The first box asks to cover the scope and comes while the run can still be stopped; the
    // second reports completion, when there is nothing left to stop.
    EXPECT_EQ(stopEnabled, (std::vector<bool>{true, false}));
    EXPECT_GE(dlg.CancelButton()->GetSize().x, dlg.CancelButton()->GetBestSize().x);
    // The range from 0.1 s to 0.2 s holds two exposure times, and each gives one dark however many
    // frames are stacked for it.
    EXPECT_EQ(m_cam.DarkCount(), 2);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[0], "Message|Cover guide scope");
    EXPECT_EQ(m_messages[1], "Message|Operation complete: Uncover guide scope\n\ndark library built");
    EXPECT_EQ(Profile().GetString("/camera/darks_max_exptime", ""), "0.2 s");
    EXPECT_EQ(Profile().GetInt("/camera/darks_num_frames", 0), 2);
}

TEST_F(DarksDialogTest, StopTheCloseBoxAndEscapeStopTheRunAndKeepTheDialog) {
    // Stop, the close box, and Escape, which presses Stop during a run.
    for (int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        // The camera is shared by the three passes, so its record is emptied for the count below
        // to cover one run only.
        m_cam.exposures.clear();
        DarksDialog* dlg = new DarksDialog(nullptr, false);
        dlg->Show();
        dlg->NoteCtrl()->ChangeValue("written");
        // Acts during the second capture, so the run is really under way when it is told to stop.
        m_cam.onCapture = [&](int k) {
            if (k != 2) return;
            if (way == 1) {
                dlg->Close();
            } else if (way == 2) {
                wxKeyEvent escape(wxEVT_CHAR_HOOK);
                escape.m_keyCode = WXK_ESCAPE;
                escape.SetEventObject(dlg);
                dlg->GetEventHandler()->ProcessEvent(escape);
            } else {
                Click(dlg->CancelButton());
            }
        };
        // Returns only when the run has ended, so the state after cancelling can be checked
        // straight away.
        Click(dlg->StartButton());
        // The frame being taken when the stop arrives still counts, but no third one starts,
        // although 25 were asked for.
        EXPECT_EQ(m_cam.exposures.size(), 2u);
        EXPECT_EQ(Status(dlg), "Operation cancelled");
        EXPECT_EQ(dlg->Gauge()->GetValue(), 0);
        EXPECT_EQ(dlg->CancelButton()->GetLabel(), "Cancel");
        EXPECT_TRUE(dlg->StartButton()->IsEnabled());
        EXPECT_TRUE(dlg->IsShown());
        // Settings are written when the run starts, so a cancelled run keeps them. The frame count
        // has its own key for the bad-pixel mode.
        EXPECT_EQ(Profile().GetString("/camera/darks_note", ""), "written");
        EXPECT_EQ(Profile().GetInt("/camera/dmap_num_frames", 0), 25);
        dlg->Destroy();
        // Deletion is delayed, so the next pass waits until this dialog is gone.
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
    }
}

TEST_F(DarksDialogTest, RunsStartingAndEndingKeepTheNoteBoxAndTheStatusLineWhole) {
    // Each run lays the window out again (Stop relabelled, then Cancel); the
    // note box must keep the height the window was fitted for, or the status
    // line is pushed below the window's edge.
    DarksDialog* dlg = new DarksDialog(nullptr, true);
    dlg->Show();
    dlg->NoteCtrl()->ChangeValue("a note");
    EXPECT_EQ(vez::test::FormatFindings(dlg->GetTitle(), vez::test::CheckLayoutSettled(dlg)), "");
    // The window looks again at its controls for a while after being shown.
    PumpUntil([] { return false; }, 1500);
    const int height = dlg->NoteCtrl()->GetSize().y;
    dlg->MinExposureCtrl()->SetValue("0.1 s");
    dlg->MaxExposureCtrl()->SetValue("0.1 s");
    dlg->CountCtrl()->SetValue(1);
    // The height is compared with the one from before the first run, so a small loss adding up
    // over several runs shows too.
    for (int run = 0; run < 3; run++) {
        SCOPED_TRACE(run);
        std::string during;
        m_cam.onCapture = [&](int) {
            // An empty string means no layout findings. The check is made while the button reads
            // Stop, and the click then ends the run so that the button turns back to Cancel.
            during = vez::test::FormatFindings(dlg->GetTitle(), vez::test::CheckLayout(dlg));
            Click(dlg->CancelButton());
        };
        Click(dlg->StartButton());
        EXPECT_EQ(during, "");
        EXPECT_EQ(dlg->NoteCtrl()->GetSize().y, height);
        EXPECT_EQ(vez::test::FormatFindings(dlg->GetTitle(), vez::test::CheckLayout(dlg)), "");
    }
}
