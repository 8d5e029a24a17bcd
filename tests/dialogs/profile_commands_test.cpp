// The profile commands without a window: new, delete, rename, import and
// export on the profile store, with their refusals and the remembered folder.
#include "dialogs/profile_commands.h"

#include <fstream>
#include <gtest/gtest.h>
#include <wx/filename.h>

#include "core/configuration.h"
#include "core/profile_files.h"
#include "core/vez_paths.h"
#include "support/test_env.h"

using vez::test::ReadFileText;
using vez::test::TempHome;

namespace {

// Runs the commands on a real profile store holding one profile, "My Equipment". The create,
// rename and export commands return true when they fail and put the reason in the error string, so
// the tests read EXPECT_TRUE as a refusal.
class ProfileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
    }
    AppConfig& Config() { return *pAppConfig; }
    static wxString FileIn(const wxString& name) { return TempHome() + "/" + name; }
    static void Touch(const wxString& path) {
        // Creates the missing parent folders too, because opening the stream would not create
        // them.
        wxFileName::Mkdir(wxFileName(path).GetPath(), 0777, wxPATH_MKDIR_FULL);
        // The temporary stream is closed at the end of the statement, so the file exists on disk
        // when this returns.
        std::ofstream(path.fn_str()) << "x";
    }
};

}  // namespace

TEST_F(ProfileCommandsTest, NewRefusesATakenNameInOtherCaseAndIgnoresAnEmptyOne) {
    wxString error;
    // The existing profile is "My Equipment", so the comparison must ignore case. The message
    // repeats the name as the user typed it.
    EXPECT_TRUE(CreateProfileCommand(Config(), "my equipment", "", &error));
    EXPECT_EQ(error, "Cannot create profile my equipment, there is already a profile with that name");
    EXPECT_EQ(Config().ProfileCount(), 1);
    // Cleared so that the check below shows the second call wrote no message of its own.
    error.clear();
    // An empty name returns false like a success, yet no profile is added; the result alone does
    // not tell that one was created.
    EXPECT_FALSE(CreateProfileCommand(Config(), "", "", &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(Config().ProfileCount(), 1);
}

TEST_F(ProfileCommandsTest, NewFromDefaultsIsEmptyAndACopyTakesEverySetting) {
    Config().ProfileBranch.PutString("/camera/LastMenuChoice", "Simulator");
    Config().ProfileBranch.PutInt("/frame/focalLength", 420);
    wxString error;
    ASSERT_FALSE(CreateProfileCommand(Config(), "Empty", "", &error));
    EXPECT_EQ(Config().CurrentProfileName(), "Empty");
    // The new profile has no such key, so the default passed to GetString comes back.
    EXPECT_EQ(Config().ProfileBranch.GetString("/camera/LastMenuChoice", "None"), "None");
    // The current profile is "Empty" at this point, so finding the settings in the copy proves
    // they came from the named source.
    ASSERT_FALSE(CreateProfileCommand(Config(), "Copy", "My Equipment", &error));
    EXPECT_EQ(Config().CurrentProfileName(), "Copy");
    EXPECT_EQ(Config().ProfileBranch.GetString("/camera/LastMenuChoice", "None"), "Simulator");
    EXPECT_EQ(Config().ProfileBranch.GetInt("/frame/focalLength", 0), 420);
    EXPECT_TRUE(CreateProfileCommand(Config(), "Other", "Missing", &error));
    EXPECT_EQ(error, "Could not create profile Other from profile Missing");
    // An id of 0 means not found: the failed copy must not leave a half-made profile behind.
    EXPECT_EQ(Config().FindProfileId("Other"), 0);
}

TEST_F(ProfileCommandsTest, RenameRefusesTheSameNameSpelledAsUsers) {
    wxString error;
    EXPECT_TRUE(RenameProfileCommand(Config(), "My Equipment", "My Equipment", &error));
    EXPECT_EQ(error, "Cannot not rename profile to My Equipment, there is already a profile with that name");
    // A change of case alone is refused as well, because the name matches the profile's own one.
    EXPECT_TRUE(RenameProfileCommand(Config(), "My Equipment", "MY EQUIPMENT", &error));
    EXPECT_FALSE(RenameProfileCommand(Config(), "My Equipment", "Observatory", &error));
    EXPECT_EQ(Config().CurrentProfileName(), "Observatory");
}

TEST_F(ProfileCommandsTest, DeleteRemovesTheProfilesDarkAndDefectFiles) {
    // Both file paths are built from the id, so it is read while "My Equipment" is still the
    // current profile.
    int id = Config().CurrentProfileId();
    wxString dark = vez::DarkLibraryPath(1, id), defects = vez::DefectMapPath(1, id);
    Touch(dark);
    Touch(defects);
    wxString error;
    // Creating "Second" makes it current, so the deletion below removes a profile that is not in
    // use and the current one must stay.
    ASSERT_FALSE(CreateProfileCommand(Config(), "Second", "", &error));
    DeleteProfileCommand(Config(), "My Equipment");
    EXPECT_FALSE(wxFileExists(dark));
    EXPECT_FALSE(wxFileExists(defects));
    EXPECT_EQ(Config().FindProfileId("My Equipment"), 0);
    EXPECT_EQ(Config().CurrentProfileName(), "Second");
}

TEST_F(ProfileCommandsTest, ExportAppendsTheExtensionAndImportMakesTheFileCurrent) {
    // A marker value that must survive the way through the exported file and back.
    Config().ProfileBranch.PutInt("/frame/focalLength", 777);
    EXPECT_EQ(SuggestedExportFileName(Config()), "My Equipment.vez");
    wxString error;
    // Without ".vez", or with it in other case, the extension is appended.
    ASSERT_FALSE(ExportProfileCommand(Config(), FileIn("Foo"), &error));
    ASSERT_FALSE(ExportProfileCommand(Config(), FileIn("Bar.VEZ"), &error));
    EXPECT_TRUE(wxFileExists(FileIn("Bar.VEZ.vez")));
    EXPECT_EQ(ProfileFileFolder(Config()), TempHome());
    std::string text = ReadFileText(FileIn("Foo.vez"));
    // Compares the header line alone, as the rest of the file depends on the profile's settings.
    EXPECT_EQ(text.substr(0, text.find('\n')), "VEZ Profile 1");

    wxFileName::Mkdir(FileIn("sub"), 0777);
    // Both files have the same contents, so the different names after the import can only come
    // from the file names.
    wxCopyFile(FileIn("Foo.vez"), FileIn("sub/Baz.vez"));
    wxArrayString paths;
    paths.Add(FileIn("sub/Baz.vez"));
    // The order matters for the checks below: the last file, "Foo", becomes the current profile,
    // while the remembered folder is that of the first.
    paths.Add(FileIn("Foo.vez"));
    ImportProfilesCommand(Config(), paths);
    EXPECT_EQ(Config().CurrentProfileName(), "Foo");
    EXPECT_EQ(Config().ProfileBranch.GetInt("/frame/focalLength", 0), 777);
    EXPECT_GT(Config().FindProfileId("Baz"), 0);
    // The first file's folder is remembered.
    EXPECT_EQ(ProfileFileFolder(Config()), FileIn("sub"));
}

TEST_F(ProfileCommandsTest, ExportIntoAMissingFolderReportsTheFile) {
    wxString error;
    // The name already ends in ".vez", so the message must show the path unchanged, without a
    // second extension.
    wxString path = FileIn("missing/Foo.vez");
    EXPECT_TRUE(ExportProfileCommand(Config(), path, &error));
    EXPECT_EQ(error, "Cannot write file '" + path + "'.");
}
