// The "Global Settings" pane in the main window's settings dialog: what it
// shows, what it stores, the two resets and the optics fields the mount
// pane's step calculator reads.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/socket.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "app/command_message.h"
#include "app/main_window_fixture.h"
#include "app/myframe_config_pane.h"
#include "app/myframe_ids.h"
#include "core/debuglog.h"
#include "core/guidinglog.h"
#include "core/profile_files.h"
#include "core/vez_paths.h"
#include "dialogs/advanced_dialog.h"
#include "mount/mount_services.h"
#include "server/event_server.h"
#include "support/free_instance.h"

using vez::test::PumpUntil;

namespace {

// The control of type T below root whose tooltip starts with tip.
template <class T>
T* ByTip(wxWindow* root, const wxString& tip) {
    // Depth first: each child is tested and then its whole subtree before the next sibling. The
    // root itself is not tested.
    for (wxWindow* w : root->GetChildren()) {
        T* t = dynamic_cast<T*>(w);
        if (t && w->GetToolTipText().StartsWith(tip)) return t;
        if (T* inner = ByTip<T>(w, tip)) return inner;
    }
    // Null when nothing matches. The tests use most results directly, so a changed tooltip must be
    // changed in the lookups below too.
    return nullptr;
}

struct Message {
    std::string text, title;
};

class GlobalPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::FreshStore();
        // Both hooks replace message boxes that would otherwise wait for a user. They capture this
        // fixture, so TearDown must put the previous hooks back before the fixture is gone.
        m_prevMessage = SetCommandMessageHook([this](const wxString& t, const wxString& c) {
            messages.push_back({t.ToStdString(), c.ToStdString()});
        });
        m_prevQuestion = SetCommandQuestionHook([this](const wxString& t, const wxString& c) {
            questions.push_back({t.ToStdString(), c.ToStdString()});
            // The answer is read when the question comes up, so a test can set answerYes at any
            // time before the dialog ends.
            return answerYes;
        });
        AdvancedDialog::ForgetLastPage();
        // An instance with free ports, for the test that turns the servers on.
        vez::test::ShowMainWindow(vez::test::FreeInstance());
    }
    void TearDown() override {
        SetCommandMessageHook(m_prevMessage);
        SetCommandQuestionHook(m_prevQuestion);
        MyFrameConfigDialogPane::SetFolderPicker(nullptr);
        // Null when the test has already brought the program to its exit, as the confirmed reset
        // does.
        if (pFrame) {
            // One test raises this flag; it is lowered here so that the window closes in the idle
            // state however the test ended.
            pFrame->CaptureActive = false;
            pFrame->Close(true);
        }
        // wxWidgets deletes closed top-level windows later, from the event loop. Without this wait
        // the old window could still be there when the next test starts.
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
    }
    // Opens the settings dialog; edit sees it and returns how it ends.
    void RunDialog(const std::function<int(wxDialog&)>& edit) { RunAdvancedSetup(*pFrame->pAdvancedDialog, edit); }

    static wxTextCtrl* FocalLength(wxWindow& d) { return ByTip<wxTextCtrl>(&d, "Guider telescope focal length"); }
    static wxTextCtrl* LogFolder(wxWindow& d) { return ByTip<wxTextCtrl>(&d, "Folder for guide and debug logs"); }
    static wxChoice* Language(wxWindow& d) { return ByTip<wxChoice>(&d, "VEZ2 Guiding Language."); }
    static wxCheckBox* Box(wxWindow& d, const wxString& tip) { return ByTip<wxCheckBox>(&d, tip); }
    static wxCheckBox* ResetBox(wxWindow& d) { return Box(d, "Reset all configuration"); }
    static wxComboBox* MinBox(wxWindow& d) { return ByTip<wxComboBox>(&d, "Auto exposure minimum"); }
    static wxComboBox* MaxBox(wxWindow& d) { return ByTip<wxComboBox>(&d, "Auto exposure maximum"); }

    std::vector<Message> messages;
    std::vector<Message> questions;
    bool answerYes = false;

private:
    CommandMessageHook m_prevMessage;
    CommandQuestionHook m_prevQuestion;
};

}  // namespace

TEST_F(GlobalPaneTest, StoresWhatWasTyped) {
    const wxString logs = vez::test::TempHome() + "/other_logs";
    // The servers on, so that the remote setting below moves them.
    wxCommandEvent on(wxEVT_MENU, MENU_SERVER);
    // A menu event carries the checked state in its integer, so 1 means the item was switched on.
    on.SetInt(1);
    pFrame->GetEventHandler()->ProcessEvent(on);
    ASSERT_NE(pFrame->SocketServer, nullptr);
    RunDialog([&](wxDialog& d) {
        EXPECT_EQ(FocalLength(d)->GetValue(), "0");
        // The digits in front are used and the unit is dropped, which gives 120.
        FocalLength(d)->SetValue("120mm");
        // The limits are entered the wrong way round on purpose: 15000 ms as the minimum and 10 ms
        // as the maximum. The maximum is raised to the minimum, so both end at 15000.
        MinBox(d)->SetValue("15.0 s");
        MaxBox(d)->SetValue("0.01 s");
        EXPECT_EQ(Language(d)->GetSelection(), 0);
        Language(d)->SetSelection(1);
        LogFolder(d)->SetValue(logs);
        Box(d, "Let capture programs on other computers")->SetValue(true);
        return wxID_OK;
    });
    EXPECT_EQ(pFrame->FocalLengthMm(), 120);
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/frame/focalLength", -1), 120);
    EXPECT_EQ(pFrame->AutoExposureSettings().minExposure, 15000);
    EXPECT_EQ(pFrame->AutoExposureSettings().maxExposure, 15000);
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/auto_exp/exposure_max", -1), 15000);
    EXPECT_EQ(pFrame->StoredLanguage(), wxLANGUAGE_ENGLISH_US);
    // Only the language change may give a notice; moving the logs and the servers happens
    // silently.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "You must restart VEZ for the language change to take effect.");
    EXPECT_EQ(messages[0].title, "Info");
    // The guide log, then the debug log, which writes on in a file there.
    EXPECT_EQ(gGuidingLog.LogFolder(), logs);
    EXPECT_EQ(gDebugLog.LogFolder(), logs);
    // The path of the open file is checked as well as the folder setting, which shows that the
    // debug log has really moved.
    EXPECT_EQ(wxFileName(gDebugLog.FilePath()).GetPath(), logs);
    EXPECT_EQ(pAppConfig->GlobalBranch.GetString("/frame/logdir", ""), logs);
    // Remote connections: both servers listen on every interface at once.
    EXPECT_TRUE(pAppConfig->GlobalBranch.GetBoolean("/ServerAllowRemote", false));
    wxIPV4address local;
    ASSERT_TRUE(pFrame->SocketServer && pFrame->SocketServer->GetLocal(local));
    EXPECT_EQ(local.IPAddress(), "0.0.0.0");
    EXPECT_EQ(gEventServer.ListenAddress(), "0.0.0.0");

    // The same language again: no notice; letters store a focal length of 0.
    RunDialog([&](wxDialog& d) {
        EXPECT_EQ(Language(d)->GetSelection(), 1);
        EXPECT_EQ(FocalLength(d)->GetValue(), "120");
        EXPECT_EQ(MinBox(d)->GetValue(), "15.0 s");
        EXPECT_TRUE(Box(d, "Let capture programs on other computers")->GetValue());
        FocalLength(d)->SetValue("abc");
        return wxID_OK;
    });
    // Still the one notice from the first dialog, because the language line did not change this
    // time.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(pFrame->FocalLengthMm(), 0);
}

TEST_F(GlobalPaneTest, WhatItShows) {
    // Neither 1234 nor 7777 is in the duration table, so the boxes show the default captions, 1.0
    // s and 5.0 s. The target SNR is a free number and appears as set.
    pFrame->ConfigureAutoExposure(1234, 7777, 8.5);
    pFrame->StoreLanguage(9999);  // not a listed language
    pFrame->CaptureActive = true;
    RunDialog([&](wxDialog& d) {
        EXPECT_EQ(MinBox(d)->GetValue(), "1.0 s");
        EXPECT_EQ(MaxBox(d)->GetValue(), "5.0 s");
        EXPECT_EQ(ByTip<wxSpinCtrlDouble>(&d, "Auto exposure target SNR")->GetValue(), 8.5);
        EXPECT_EQ(Language(d)->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(Language(d)->GetString(0), "System default");
        EXPECT_EQ(Language(d)->GetString(1), "English");
        EXPECT_EQ(LogFolder(d)->GetValue(), gGuidingLog.LogFolder());
        // Greyed out while capturing; the rest stays editable.
        EXPECT_FALSE(ResetBox(d)->IsEnabled());
        EXPECT_FALSE(FocalLength(d)->IsEnabled());
        EXPECT_FALSE(Language(d)->IsEnabled());
        EXPECT_FALSE(LogFolder(d)->IsEnabled());
        // The cast gives null for a missing window or another kind of control, so the next check
        // covers both before it looks at the state.
        wxButton* browse = wxDynamicCast(d.FindWindow(5100), wxButton);
        EXPECT_TRUE(browse && !browse->IsEnabled());
        EXPECT_TRUE(Box(d, "Constrain dither")->IsEnabled());
        EXPECT_TRUE(Box(d, "Restore any messages")->IsEnabled());
        return wxID_OK;
    });
    // No line was selected: the stored code stays, and no notice.
    EXPECT_EQ(pFrame->StoredLanguage(), 9999);
    EXPECT_TRUE(messages.empty());

    pFrame->CaptureActive = false;
    std::vector<std::string> asked;
    // Stands in for the folder chooser, which would wait for a user. It writes to a local of this
    // test, and TearDown removes it.
    MyFrameConfigDialogPane::SetFolderPicker([&](const wxString& title, const wxString& start) {
        asked = {title.ToStdString(), start.ToStdString()};
        return wxString("/tmp/picked");
    });
    RunDialog([&](wxDialog& d) {
        EXPECT_TRUE(ResetBox(d)->IsEnabled());
        EXPECT_TRUE(FocalLength(d)->IsEnabled());
        const wxString before = LogFolder(d)->GetValue();
        // The click is built by hand and handled at once, so the new folder is already in the text
        // field when the next lines read it.
        wxCommandEvent click(wxEVT_BUTTON, 5100);
        d.FindWindow(5100)->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(asked, (std::vector<std::string>{"Choose a location", before.ToStdString()}));
        EXPECT_EQ(LogFolder(d)->GetValue(), "/tmp/picked");
        return wxID_CANCEL;
    });
    // The picked folder was only in the text field, and Cancel drops it.
    EXPECT_NE(gGuidingLog.LogFolder(), "/tmp/picked");
}

TEST_F(GlobalPaneTest, OpticsFieldsForTheStepCalculator) {
    pFrame->SetFocalLengthMm(500);
    RunDialog([&](wxDialog& d) {
        FocalLength(d)->SetValue("250");
        // The start values of -1 can't be valid answers, so the checks show that both outputs are
        // written, the pixel size too, although it is unknown.
        int focal = -1;
        double pixel = -1.0;
        EXPECT_TRUE(TheMountServices().GetAdvancedDialogOptics(&focal, &pixel));
        // The calculator gets the 250 just typed, not the stored 500.
        EXPECT_EQ(focal, 250);
        EXPECT_EQ(pixel, 0.0);  // no camera pane
        TheMountServices().SetAdvancedDialogOptics(400, 3.8);
        EXPECT_EQ(FocalLength(d)->GetValue(), "400");
        return wxID_CANCEL;
    });
    // Neither the typed 250 nor the 400 set by the calculator outlives Cancel.
    EXPECT_EQ(pFrame->FocalLengthMm(), 500);
}

TEST_F(GlobalPaneTest, ResetDeclinedStoresTheRest) {
    answerYes = false;
    // One answer lies directly under /Confirm and one in a subgroup, while /Kept lies outside.
    // Clearing the answers must take the first two and leave the third.
    pAppConfig->GlobalBranch.PutBoolean("/Confirm/quit_when_looping_ok", true);
    pAppConfig->GlobalBranch.PutBoolean("/Confirm/1/darks_warning", true);
    pAppConfig->GlobalBranch.PutString("/Kept", "yes");
    RunDialog([&](wxDialog& d) {
        ResetBox(d)->SetValue(true);
        Box(d, "Restore any messages")->SetValue(true);
        FocalLength(d)->SetValue("120");
        return wxID_OK;
    });
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "This will reset all VEZ2 configuration values and exit the program.  Are you sure?");
    EXPECT_EQ(questions[0].title, "Confirmation");
    EXPECT_EQ(pAppConfig->GlobalBranch.GetString("/Kept", ""), "yes");
    // Declining cancels only the reset; the other fields of the same dialog are stored as usual.
    EXPECT_EQ(pFrame->FocalLengthMm(), 120);
    // The don't-ask-again answers are gone, subgroups too.
    EXPECT_FALSE(pAppConfig->GlobalBranch.GetBoolean("/Confirm/quit_when_looping_ok", false));
    EXPECT_FALSE(pAppConfig->GlobalBranch.GetBoolean("/Confirm/1/darks_warning", false));
    // Gives a close request that might be queued the time to run; the main window must still be
    // there afterwards.
    vez::test::PumpFor(100);
    EXPECT_FALSE(wxTopLevelWindows.IsEmpty());
}

TEST_F(GlobalPaneTest, ConfirmedResetErasesEverythingAndExits) {
    answerYes = true;
    pFrame->SetFocalLengthMm(300);
    pAppConfig->GlobalBranch.PutString("/Kept", "yes");
    const int profile = pAppConfig->CurrentProfileId();
    const wxString dark = vez::DarkLibraryPath(1, profile);
    const wxString defects = vez::DefectMapPath(1, profile);
    // Both files must exist beforehand, or the checks for their removal would pass without showing
    // anything.
    for (const wxString& path : {dark, defects}) {
        vez::MakeFolder(wxFileName(path).GetPath());
        // The temporary file object closes at the end of this statement, so the file is complete
        // on disk before the check below.
        wxFFile(path, "w").Write("x");
        ASSERT_TRUE(wxFileExists(path));
    }
    // The focal length and language are changed along with the reset, to show that a confirmed
    // reset keeps the pane from storing them.
    RunDialog([&](wxDialog& d) {
        ResetBox(d)->SetValue(true);
        FocalLength(d)->SetValue("120");
        Language(d)->SetSelection(1);
        return wxID_OK;
    });
    ASSERT_EQ(questions.size(), 1u);
    // Nothing after the reset was stored, not even the language notice.
    EXPECT_TRUE(messages.empty());
    // The test sends no close itself: the reset has to end the program, and its windows go away as
    // events are handled.
    ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000));
    EXPECT_FALSE(wxFileExists(dark));
    EXPECT_FALSE(wxFileExists(defects));

    // No old value survives, and the next start is a first start.
    delete pAppConfig;
    // A new object reads the configuration afresh, so the checks see what was kept and not values
    // still held in memory.
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    EXPECT_TRUE(pAppConfig->IsNewConfiguration());
    pAppConfig->SetupCurrentProfile();
    // Neither the 300 stored earlier nor the 120 typed in the dialog is left.
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/frame/focalLength", 0), 0);
    EXPECT_EQ(pAppConfig->GlobalBranch.GetString("/Kept", ""), "");
    EXPECT_EQ(pAppConfig->GlobalBranch.GetInt("/wxLanguage", 0), 0);
}
