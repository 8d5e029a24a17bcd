// The profile menu's commands with their dialogs answered by the test: the
// new-profile dialog and its refusal, delete, rename, import and export.
#include "dialogs/profile_menu.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "core/configuration.h"
#include "dialogs/new_profile_dialog.h"
#include "support/test_env.h"
#include "support/wx_test_util.h"

using vez::test::PumpUntil;
using vez::test::TempHome;

namespace {

// Replaces the menu's user interface functions with answers from the test. Message boxes and
// logged errors are collected in m_boxes, so a test can check both the wording and that nothing
// else was reported.
class ProfileMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        ProfileMenuUi& ui = TheProfileMenuUi();
        ui.messageBox = [this](const wxString& message, const wxString& caption, long, wxWindow*) {
            // Stored as "caption: message", which lets one comparison cover both. The answer is
            // read at each call, so a test may change m_boxAnswer between two commands.
            m_boxes.push_back((caption + ": " + message).ToStdString());
            return m_boxAnswer;
        };
        // The "log: " prefix tells a logged error from a message box in the same list.
        ui.logError = [this](const wxString& message) { m_boxes.push_back(("log: " + message).ToStdString()); };
    }
    void TearDown() override {
        // The replaced functions capture this fixture or a test's locals, so they are removed
        // before either can be used after its end.
        ResetProfileMenuUi();
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        // Destroy on a top-level window is completed later by the event loop, so events are pumped
        // until the list is empty and the next test starts without leftover windows.
        EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000));
    }
    // The new-profile dialog answered with a name and a copy-from entry.
    void AnswerNewProfile(const wxString& name, int copyFrom) {
        TheProfileMenuUi().runModal = [name, copyFrom](wxDialog& dlg) {
            // The cast holds because only the new-profile command is run with this answer; a
            // different dialog type here would be undefined behaviour.
            NewProfileDialog& np = static_cast<NewProfileDialog&>(dlg);
            np.m_pNameText->SetValue(name);
            // Index 0 is the defaults entry and the profiles follow it, so 1 selects "My
            // Equipment" as long as it is the first profile.
            np.m_pCopyFromChoice->SetSelection(copyFrom);
            return wxID_OK;
        };
    }
    std::vector<std::string> m_boxes;
    int m_boxAnswer = wxOK;
};

}  // namespace

TEST_F(ProfileMenuTest, NewProfileDialogOffersTheDefaultsAndEveryProfile) {
    pAppConfig->AddProfile("Second");
    NewProfileDialog dlg(nullptr);
    EXPECT_EQ(dlg.GetTitle(), "New Equipment Profile");
    // Three entries: the defaults, "My Equipment" and "Second".
    ASSERT_EQ(dlg.m_pCopyFromChoice->GetCount(), 3u);
    EXPECT_EQ(dlg.m_pCopyFromChoice->GetString(0), "VEZ Defaults");
    EXPECT_EQ(dlg.m_pCopyFromChoice->GetString(2), "Second");
    EXPECT_EQ(dlg.m_pCopyFromChoice->GetSelection(), 0);
    // The defaults entry gives an empty source name, which is how CreateProfileCommand is told to
    // start from defaults.
    EXPECT_EQ(dlg.CopyFromName(), "");
    EXPECT_EQ(dlg.m_pNameText->GetValue(), "");
}

TEST_F(ProfileMenuTest, NewRefusesATakenNameAndCreatesACopyOtherwise) {
    AnswerNewProfile("MY equipment", 0);
    // Unlike the commands below the menu, which return true on failure, this returns true when a
    // profile was created.
    EXPECT_FALSE(RunNewProfileCommand(nullptr));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Error: Cannot create profile MY equipment, there is already a profile with that name");
    EXPECT_EQ(pAppConfig->ProfileCount(), 1);

    // Written to "My Equipment", the current profile after the refusal, which is also the source
    // of the copy.
    pAppConfig->ProfileBranch.PutString("/camera/LastMenuChoice", "Simulator");
    AnswerNewProfile("Copy", 1);
    EXPECT_TRUE(RunNewProfileCommand(nullptr));
    EXPECT_EQ(pAppConfig->CurrentProfileName(), "Copy");
    EXPECT_EQ(pAppConfig->ProfileBranch.GetString("/camera/LastMenuChoice", "None"), "Simulator");

    TheProfileMenuUi().runModal = [](wxDialog&) { return wxID_CANCEL; };
    EXPECT_FALSE(RunNewProfileCommand(nullptr));
    // The original and "Copy" are left; the cancelled dialog added nothing.
    EXPECT_EQ(pAppConfig->ProfileCount(), 2);
}

TEST_F(ProfileMenuTest, RenameToTheSameNameIsRefusedAsTheMessageSpellsIt) {
    // Hands the initial text back, like a user who accepts the box without editing it.
    TheProfileMenuUi().textEntry = [](wxWindow*, const wxString& message, const wxString& caption,
                                      const wxString& initial, wxString* value) {
        EXPECT_EQ(message, "Rename " + initial);
        EXPECT_EQ(caption, "Rename Equipment Profile");
        *value = initial;
        return true;
    };
    wxString newName;
    EXPECT_FALSE(RunRenameProfileCommand(nullptr, "My Equipment", &newName));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0],
              "Error: Cannot not rename profile to My Equipment, there is already a profile with that name");
}

TEST_F(ProfileMenuTest, DeleteAsksFirst) {
    pAppConfig->AddProfile("Second");
    m_boxAnswer = wxCANCEL;
    EXPECT_FALSE(RunDeleteProfileCommand(nullptr, "Second"));
    // Using at() makes a missing question fail the test with an exception instead of reading past
    // the end of the list.
    EXPECT_EQ(m_boxes.at(0), "Delete Equipment Profile: Delete profile Second?");
    EXPECT_GT(pAppConfig->FindProfileId("Second"), 0);
    m_boxAnswer = wxOK;
    EXPECT_TRUE(RunDeleteProfileCommand(nullptr, "Second"));
    EXPECT_EQ(pAppConfig->FindProfileId("Second"), 0);
}

TEST_F(ProfileMenuTest, ExportThenImportUnderAnotherNameMakesItCurrent) {
    wxString folder;
    // The start folder is copied out, so that the test can see where the file dialog would have
    // opened.
    TheProfileMenuUi().saveFile = [&](wxWindow*, const wxString& start, const wxString& suggested, wxString* path) {
        folder = start;
        EXPECT_EQ(suggested, "My Equipment.vez");
        *path = TempHome() + "/Foo";
        return true;
    };
    RunExportProfileCommand(nullptr);
    // Nothing has been exported or imported yet, so there is no remembered folder to start in.
    EXPECT_EQ(folder, "");
    // The path was chosen as "Foo"; the command added the extension.
    std::string text = vez::test::ReadFileText(TempHome() + "/Foo.vez");
    EXPECT_EQ(text.substr(0, text.find('\n')), "VEZ Profile 1");

    TheProfileMenuUi().openFiles = [&](wxWindow*, const wxString& start, wxArrayString* paths) {
        folder = start;
        paths->Add(TempHome() + "/Foo.vez");
        return true;
    };
    EXPECT_TRUE(RunImportProfilesCommand(nullptr));
    // The export remembered its folder, and the import dialog must start there.
    EXPECT_EQ(folder, TempHome());
    // The file was exported from "My Equipment", but the imported profile takes its name from the
    // file.
    EXPECT_EQ(pAppConfig->CurrentProfileName(), "Foo");
    EXPECT_NE(pAppConfig->ListProfileNames().Index("Foo"), wxNOT_FOUND);
    EXPECT_TRUE(m_boxes.empty());

    TheProfileMenuUi().saveFile = [&](wxWindow*, const wxString&, const wxString&, wxString* path) {
        *path = TempHome() + "/missing/Bar.vez";
        return true;
    };
    RunExportProfileCommand(nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    // A failed export is reported through logError and not as a message box.
    EXPECT_EQ(m_boxes[0], "log: Cannot write file '" + TempHome().ToStdString() + "/missing/Bar.vez'.");
}
