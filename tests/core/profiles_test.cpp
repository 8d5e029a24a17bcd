/*
 * Checks how AppConfig keeps profiles as numbered groups under /profile in one store, and how they
 * are switched, renamed, cloned, removed, exported to a text file and imported again.
 * ProfileBranch works on the current profile and follows each switch, while GlobalBranch takes
 * full paths, so a test can set a value through one and look for it through the other. Operations
 * that report a result return true on failure. The tests rely on SetUp leaving a single profile,
 * My Equipment, with id 1, and on profile names being compared without regard to case.
 */
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dir.h>
#include <gtest/gtest.h>
#include <wx/filename.h>

#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/profile_files.h"
#include "core/vez_paths.h"
#include "support/test_env.h"

using vez::test::DebugLogText;
using vez::test::ReadFileText;
using vez::test::StartDebugLog;
using vez::test::TempHome;

namespace {

const char* kName = "VEZGuidingV2";

class Profiles : public ::testing::Test {
protected:
    void SetUp() override {
        StartDebugLog();
        cfg = std::make_unique<AppConfig>(kName, 1);
        cfg->SetupCurrentProfile();
    }
    // Leaves profiles with exactly the given ids, named "P<id>".
    void MakeProfiles(std::initializer_list<int> ids) {
        // Goes straight to the store, because RemoveProfile would put a new My Equipment in place
        // of the last profile. A test that depends on the current profile has to switch to one
        // afterwards.
        cfg->Store()->DeleteGroup("/profile");
        for (int id : ids)
            cfg->GlobalBranch.PutString(wxString::Format("/profile/%d/name", id), wxString::Format("P%d", id));
    }
    wxString FileIn(const wxString& name) const { return wxFileName(TempHome(), name).GetFullPath(); }
    void WriteFile(const wxString& path, const std::string& text) const {
        // Binary mode keeps carriage returns, zero bytes and byte order marks just as the test
        // wrote them.
        std::ofstream out(path.fn_str(), std::ios::binary);
        out << text;
    }

    std::unique_ptr<AppConfig> cfg;
};

}  // namespace

TEST_F(Profiles, NewStoreGetsMyEquipmentCurrent) {
    EXPECT_EQ(cfg->CurrentProfileId(), 1);
    EXPECT_EQ(cfg->CurrentProfileName(), "My Equipment");
    EXPECT_EQ(cfg->GlobalBranch.GetInt("/currentProfile", 0), 1);
    EXPECT_EQ(cfg->ProfileBranch.Prefix(), "/profile/1");
    EXPECT_EQ(cfg->ListProfileNames(), wxArrayString(1, "My Equipment"));

    // The next start resumes with the stored profile.
    cfg->SwitchProfile("Second");
    // The first configuration is gone before the next opens, so what that one finds comes from the
    // saved store.
    cfg.reset();
    AppConfig again(kName, 1);
    again.SetupCurrentProfile();
    EXPECT_EQ(again.CurrentProfileName(), "Second");
    EXPECT_EQ(again.ProfileCount(), 2);
}

TEST_F(Profiles, IdsAreTheLowestFreeAndNonProfileGroupsArePassedBy) {
    MakeProfiles({1, 3});
    // Neither extra nor 07, with its leading zero, is a profile id, so only P1, P3 and New are
    // counted below.
    cfg->GlobalBranch.PutInt("/profile/extra/x", 1);
    cfg->GlobalBranch.PutInt("/profile/07/x", 1);
    EXPECT_FALSE(cfg->AddProfile("New"));
    EXPECT_EQ(cfg->FindProfileId("new"), 2);
    EXPECT_EQ(cfg->ProfileCount(), 3);
    cfg->RemoveProfile("P1");
    EXPECT_FALSE(cfg->AddProfile("Another"));
    EXPECT_EQ(cfg->FindProfileId("Another"), 1);

    // Names are unique without regard to letter case.
    EXPECT_TRUE(cfg->AddProfile("ANOTHER"));
    EXPECT_EQ(cfg->FindProfileId("nothing"), 0);
    // A group without a name is a profile named by its id.
    cfg->GlobalBranch.PutInt("/profile/9/x", 1);
    // FindProfileId finds the nameless group by its made-up name, but HasProfileId does not count
    // it.
    EXPECT_EQ(cfg->FindProfileId("Profile 9"), 9);
    EXPECT_FALSE(cfg->HasProfileId(9));
    EXPECT_TRUE(cfg->HasProfileId(1));
}

TEST_F(Profiles, RemovingTheCurrentMakesTheFirstCurrent) {
    MakeProfiles({4, 2, 6});
    ASSERT_FALSE(cfg->SwitchProfile("P2"));
    std::vector<int> order;
    // The order in which the store lists the names is taken as found, not assumed.
    for (const wxString& n : cfg->ListProfileNames()) order.push_back(cfg->FindProfileId(n));
    cfg->RemoveProfile("p2");
    EXPECT_EQ(cfg->FindProfileId("P2"), 0);
    // The first profile left in that order: for 2, 4, 6 it is 4, and for 4, 2, 6 it is 4 as well.
    int expected = order[0] == 2 ? order[1] : order[0];
    EXPECT_EQ(cfg->CurrentProfileId(), expected);
    EXPECT_EQ(cfg->GlobalBranch.GetInt("/currentProfile", 0), expected);

    // Removing another profile leaves the current one.
    int other = expected == 4 ? 6 : 4;
    cfg->RemoveProfile(wxString::Format("P%d", other));
    EXPECT_EQ(cfg->CurrentProfileId(), expected);

    // No profile is left after this, so a new My Equipment takes its place, with id 1 because all
    // ids are free.
    cfg->RemoveProfile(wxString::Format("P%d", expected));
    EXPECT_EQ(cfg->ListProfileNames(), wxArrayString(1, "My Equipment"));
    EXPECT_EQ(cfg->CurrentProfileId(), 1);
    EXPECT_EQ(cfg->CurrentProfileName(), "My Equipment");
    EXPECT_NE(DebugLogText().find("Last profile deleted... create a new one"), std::string::npos);
}

TEST_F(Profiles, RemovingAProfileRemovesItsDontAskAgainAnswers) {
    MakeProfiles({1, 2, 3});
    const char* answers[] = {"DarksWarningEnabled", "CalWarning_Steps", "MaxRALimitWarningEnabled",
                             "MaxDecLimitWarningEnabled"};
    // Answers are kept by profile id. Since a removed id is given out again, leftovers of profile
    // 2 would silence the warnings of the next profile 2; profile 3 shows that its own answers
    // stay.
    for (int id : {2, 3})
        for (const char* a : answers) cfg->GlobalBranch.PutBoolean(wxString::Format("/Confirm/%d/%s", id, a), false);
    cfg->GlobalBranch.PutBoolean("/Confirm/ExitWhileGuiding", false);  // not a profile's answer

    cfg->RemoveProfile("P2");
    EXPECT_FALSE(cfg->Store()->HasGroup("/Confirm/2"));
    for (const char* a : answers) {
        EXPECT_FALSE(cfg->GlobalBranch.ContainsKey(wxString::Format("/Confirm/2/%s", a))) << a;
        // Stored as false and read with true as default, so false proves the entry is still there.
        EXPECT_FALSE(cfg->GlobalBranch.GetBoolean(wxString::Format("/Confirm/3/%s", a), true)) << a;
    }
    EXPECT_FALSE(cfg->GlobalBranch.GetBoolean("/Confirm/ExitWhileGuiding", true));

    // The next new profile takes id 2 and is asked again.
    ASSERT_FALSE(cfg->AddProfile("Fresh"));
    ASSERT_EQ(cfg->FindProfileId("Fresh"), 2);
    EXPECT_TRUE(cfg->GlobalBranch.GetBoolean("/Confirm/2/DarksWarningEnabled", true));

    // The answers are gone from the file as well, not just from memory.
    AppConfig again(kName, 1);
    // cfg is still open here, so the removal must have been saved already.
    EXPECT_FALSE(again.GlobalBranch.ContainsKey("/Confirm/2/DarksWarningEnabled"));
    EXPECT_TRUE(again.GlobalBranch.ContainsKey("/Confirm/3/DarksWarningEnabled"));

    cfg->EraseAll();
    EXPECT_FALSE(cfg->Store()->HasGroup("/Confirm"));
}

TEST_F(Profiles, SwitchCreatesMissingAndKeepsCurrent) {
    cfg->ProfileBranch.PutInt("/camera/gain", 50);
    EXPECT_FALSE(cfg->SwitchProfile("my equipment"));
    EXPECT_EQ(cfg->CurrentProfileId(), 1);
    EXPECT_FALSE(cfg->SwitchProfile("Rig"));
    EXPECT_EQ(cfg->CurrentProfileId(), 2);
    // The branch has moved to the new profile, where the gain is not set and the default 0 comes
    // back.
    EXPECT_EQ(cfg->ProfileBranch.GetInt("/camera/gain", 0), 0);
    EXPECT_FALSE(cfg->SwitchProfile("My Equipment"));
    EXPECT_EQ(cfg->ProfileBranch.GetInt("/camera/gain", 0), 50);
}

TEST_F(Profiles, RenameRefusesTakenNames) {
    cfg->AddProfile("Rig");
    // A change of letter case alone is refused, because the profile's own name already counts as
    // taken.
    EXPECT_TRUE(cfg->ChangeProfileName("Rig", "rig"));
    EXPECT_TRUE(cfg->ChangeProfileName("Rig", "Rig"));
    EXPECT_TRUE(cfg->ChangeProfileName("Rig", "my equipment"));
    EXPECT_TRUE(cfg->ChangeProfileName("Nope", "Other"));
    std::string log = DebugLogText();
    EXPECT_NE(log.find("error renaming profile Rig to rig: new name already exists\n"), std::string::npos);
    EXPECT_NE(log.find("error renaming profile Nope to Other: profile does not exist\n"), std::string::npos);

    int id = cfg->FindProfileId("Rig");
    EXPECT_FALSE(cfg->ChangeProfileName("rig", "Big Rig"));
    // Renaming keeps the id, so the profile's settings stay where they are.
    EXPECT_EQ(cfg->FindProfileId("Big Rig"), id);
    EXPECT_EQ(cfg->ProfileNameOf(id), "Big Rig");
}

TEST_F(Profiles, CloneCarriesEverySetting) {
    cfg->ProfileBranch.PutInt("/camera/gain", 50);
    cfg->ProfileBranch.PutString("/scope/calibration/timestamp", "now");
    cfg->ProfileBranch.PutDouble("/scope/calibration/xRate", 0.0123);
    EXPECT_FALSE(cfg->CopyProfile("Copy", "my equipment"));
    int dst = cfg->FindProfileId("Copy");
    ASSERT_EQ(dst, 2);
    // Unlike a switch, a clone leaves the current profile as it is.
    EXPECT_EQ(cfg->CurrentProfileId(), 1);
    const ConfigBranch& g = cfg->GlobalBranch;
    EXPECT_EQ(g.GetInt("/profile/2/camera/gain", 0), 50);
    EXPECT_EQ(g.GetString("/profile/2/scope/calibration/timestamp", ""), "now");
    EXPECT_EQ(g.GetDouble("/profile/2/scope/calibration/xRate", 0), 0.0123);
    EXPECT_EQ(g.GetString("/profile/2/name", ""), "Copy");

    EXPECT_TRUE(cfg->CopyProfile("X", "Missing"));
    EXPECT_TRUE(cfg->CopyProfile("COPY", "My Equipment"));
    std::string log = DebugLogText();
    EXPECT_NE(log.find("Clone profile could not clone Missing: profile not found"), std::string::npos);
    EXPECT_NE(log.find("Clone profile could not clone My Equipment: destination profile COPY already exists"),
              std::string::npos);
}

TEST_F(Profiles, ExportAndImportRoundTrip) {
    ConfigBranch& p = cfg->ProfileBranch;
    p.PutLong("/scope/n", -5);
    // One third has no exact decimal form, so the equal value after the import shows that enough
    // digits are written.
    p.PutDouble("/scope/third", 1.0 / 3.0);
    // Tabs also separate the fields of a line, so this value checks that the ones inside it
    // survive.
    p.PutString("/text", "a\tb\t c");
    p.PutBoolean("/flag", true);
    p.PutString("/empty", "");
    wxString path = FileIn("Rig.vez");
    ASSERT_FALSE(cfg->ExportProfile(path));
    std::string text = ReadFileText(path);
    EXPECT_EQ(text.rfind("VEZ Profile 1\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n/scope/n\t3\t-5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n/text\t1\ta\tb\t c\n"), std::string::npos) << text;
    // A line holds key, type code and value with tabs between them. The boolean gets code 3 like
    // the integer above, and GetBoolean still reads it after the import.
    EXPECT_NE(text.find("\n/flag\t3\t1\n"), std::string::npos) << text;
    // Subgroups first, the profile's own entries after, its name last.
    EXPECT_LT(text.find("/scope/n"), text.find("/text"));
    EXPECT_NE(text.find("\n/name\t1\tMy Equipment\n"), std::string::npos);
    // No temporary file is left behind.
    wxArrayString files;
    wxDir::GetAllFiles(TempHome(), &files, "Rig.vez*", wxDIR_FILES);
    EXPECT_EQ(files.size(), 1u);

    ASSERT_FALSE(cfg->ImportProfile(path));
    // The profile is named after the file, Rig.vez, not after the name line in it, which says My
    // Equipment.
    EXPECT_EQ(cfg->CurrentProfileName(), "Rig");
    EXPECT_NE(cfg->CurrentProfileId(), 1);
    EXPECT_EQ(p.GetLong("/scope/n", 0), -5);
    EXPECT_EQ(p.GetDouble("/scope/third", 0), 1.0 / 3.0);
    EXPECT_EQ(p.GetString("/text", ""), "a\tb\t c");
    EXPECT_TRUE(p.GetBoolean("/flag", false));
    // GetString could not tell an empty entry from a missing one with an empty default, so the key
    // itself is checked.
    EXPECT_TRUE(p.ContainsKey("/empty"));
    EXPECT_EQ(cfg->ProfileCount(), 2);
}

TEST_F(Profiles, ImportReadsEachTypeAndPassesBadLinesBy) {
    wxString path = FileIn("Field.vez");
    // Type codes are 1 for text, 2 for boolean, 3 for integer and 4 for float. Lines e to i have
    // an unknown code or a value that does not fit it; they are logged and left out, and the
    // import still succeeds.
    WriteFile(path,
              "VEZ Profile 1\r\n"
              "/a\t1\t  lead and trail \t \r\n"
              "\r\n"
              "/b\t2\t0\r\n"
              "/c\t3\t-7\r\n"
              "/d\t4\t0.333333\r\n"
              "/e\tx\t1\r\n"
              "/f\t9\t1\r\n"
              "/g\t3\t1.5\r\n"
              "/h\t2\tyes\r\n"
              "/i\t4\tnan?\r\n"
              "/name\t1\tOther\r\n"
              "/k\t\t1\t\tx\r\n");
    ASSERT_FALSE(cfg->ImportProfile(path));
    ConfigBranch& p = cfg->ProfileBranch;
    EXPECT_EQ(cfg->CurrentProfileName(), "Field");
    // Blanks at the end go together with the carriage return, those at the start stay.
    EXPECT_EQ(p.GetString("/a", "?"), "  lead and trail");
    EXPECT_FALSE(p.GetBoolean("/b", true));
    EXPECT_EQ(p.GetLong("/c", 0), -7);
    EXPECT_DOUBLE_EQ(p.GetDouble("/d", 0), 0.333333);
    // Two tabs before the type count as one separator, but after the type just one tab is taken
    // and the next belongs to the value.
    EXPECT_EQ(p.GetString("/k", ""), "\tx");
    for (const char* k : {"/e", "/f", "/g", "/h", "/i"}) EXPECT_FALSE(p.ContainsKey(k)) << k;
    std::string log = DebugLogText();
    EXPECT_NE(log.find("bad type 'x' in file; line = /e\tx\t1\r"), std::string::npos);
    EXPECT_NE(log.find("bad type '9' in file; line = /f"), std::string::npos);
    EXPECT_NE(log.find("bad int val '1.5' in file; line = /g"), std::string::npos);
    EXPECT_NE(log.find("bad bool val 'yes' in file; line = /h"), std::string::npos);
    EXPECT_NE(log.find("bad float val 'nan?' in file; line = /i"), std::string::npos);
}

TEST_F(Profiles, ImportReplacesAProfileOfTheSameName) {
    cfg->SwitchProfile("Field");
    int id = cfg->CurrentProfileId();
    cfg->ProfileBranch.PutInt("/old", 1);
    cfg->SwitchProfile("My Equipment");
    wxString path = FileIn("FIELD.vez");
    // FIELD matches the stored Field, so the import takes over its id, spells the name anew and
    // drops the old entries.
    WriteFile(path, "VEZ Profile 1\n/new\t3\t2\n");
    ASSERT_FALSE(cfg->ImportProfile(path));
    EXPECT_EQ(cfg->ProfileCount(), 2);
    EXPECT_EQ(cfg->CurrentProfileName(), "FIELD");
    EXPECT_EQ(cfg->CurrentProfileId(), id);
    EXPECT_FALSE(cfg->ProfileBranch.ContainsKey("/old"));
    EXPECT_EQ(cfg->ProfileBranch.GetInt("/new", 0), 2);

    // Importing over the current profile works too.
    WriteFile(path, "VEZ Profile 1\n/newer\t3\t3\n");
    ASSERT_FALSE(cfg->ImportProfile(path));
    EXPECT_EQ(cfg->CurrentProfileName(), "FIELD");
    EXPECT_FALSE(cfg->ProfileBranch.ContainsKey("/new"));
    EXPECT_EQ(cfg->ProfileBranch.GetInt("/newer", 0), 3);
}

TEST_F(Profiles, ImportRefusesBadFilesAndKeysOutsideTheProfile) {
    cfg->GlobalBranch.PutBoolean("/EnableDebugLog", true);
    wxString bad = FileIn("Bad.vez");
    // The first line must match exactly: another version, a trailing blank, other letter case or
    // no header at all is refused.
    for (const char* header : {"VEZ Profile 2\n", "VEZ Profile 1 \n", "vez profile 1\n", ""}) {
        WriteFile(bad, std::string(header) + "/x\t3\t1\n");
        EXPECT_TRUE(cfg->ImportProfile(bad)) << header;
    }
    EXPECT_TRUE(cfg->ImportProfile(FileIn("missing.vez")));
    // A file without a name would have no profile of its own.
    wxString noName = FileIn(".vez");
    WriteFile(noName, "VEZ Profile 1\n/x\t3\t1\n");
    bool failed = cfg->ImportProfile(noName);
    // Either outcome is accepted for this name, but the number of profiles must agree with it.
    EXPECT_EQ(cfg->ListProfileNames().size(), failed ? 1u : 2u);
    EXPECT_EQ(cfg->FindProfileId("Bad"), 0);
    // My Equipment was current during each refused import and must not have received the x line.
    EXPECT_EQ(cfg->GlobalBranch.GetInt("/profile/1/x", 0), 0);
    std::string log = DebugLogText();
    EXPECT_NE(log.find("invalid profile file '" + std::string(bad.utf8_str()) + "'"), std::string::npos);
    EXPECT_NE(log.find("Cannot open file '"), std::string::npos);

    wxString evil = FileIn("Evil.vez");
    // The dotted keys would climb out of the profile's group. Keys without a leading slash would
    // extend its number: for id 2, 0/z would become /profile/20/z, which the HasGroup check below
    // looks for.
    WriteFile(evil,
              "VEZ Profile 1\n/../../EnableDebugLog\t3\t0\n/x/../../../y\t3\t1\n1/name\t1\tHijack\n"
              "0/z\t3\t5\n/ok\t3\t1\n");
    ASSERT_FALSE(cfg->ImportProfile(evil));
    int id = cfg->CurrentProfileId();
    EXPECT_TRUE(cfg->GlobalBranch.GetBoolean("/EnableDebugLog", false));
    EXPECT_FALSE(cfg->GlobalBranch.ContainsKey("/y"));
    EXPECT_EQ(cfg->ProfileNameOf(1), "My Equipment");
    EXPECT_FALSE(cfg->Store()->HasGroup(wxString::Format("/profile/%d0", id)));
    EXPECT_EQ(cfg->ProfileBranch.GetInt("/ok", 0), 1);
    wxArrayString entries = cfg->Store()->EntryNames("/");
    EXPECT_EQ(entries.Index("EnableDebugLog", false) != wxNOT_FOUND, true);
    EXPECT_EQ(cfg->Store()->GroupNames(wxString::Format("/profile/%d", id)).size(), 0u);
}

TEST_F(Profiles, FailedExportKeepsTheOldFile) {
    wxString path = FileIn("Keep.vez");
    WriteFile(path, "old");
    EXPECT_TRUE(cfg->ExportProfile(TempHome() + "/no/such/folder/x.vez"));
    // Without write permission on the folder no new file can be created in it, so the export fails
    // before it touches Keep.vez.
    ASSERT_EQ(chmod(TempHome().fn_str(), 0500), 0);
    bool failed = cfg->ExportProfile(path);
    // Restored before the checks, so the folder can be written to again whatever they find.
    chmod(TempHome().fn_str(), 0700);
    // Root is not bound by the permission bits, so the export may succeed there.
    if (geteuid() != 0) {
        EXPECT_TRUE(failed);
    }
    if (failed) {
        EXPECT_EQ(ReadFileText(path), "old");
    }
}

TEST_F(Profiles, EraseAllRemovesEveryProfilesFiles) {
    MakeProfiles({1, 4, 7});
    cfg->GlobalBranch.PutBoolean("/EnableDebugLog", false);
    std::vector<wxString> files, others;
    for (int id : {1, 4, 7}) {
        // Four files belong to each profile, so index 4 to 7 are those of profile 4.
        files.push_back(vez::DarkLibraryPath(1, id));
        files.push_back(vez::DefectMapPath(1, id));
        files.push_back(vez::DefectMasterDarkPath(1, id));
        files.push_back(vez::DefectMasterFilteredDarkPath(1, id));
    }
    others.push_back(vez::DarkLibraryPath(2, 4));  // another instance's files stay
    // There is no profile 5, so its file is not among those EraseAll removes.
    others.push_back(vez::DarkLibraryPath(1, 5));
    for (const wxString& f : files) WriteFile(f, "x");
    for (const wxString& f : others) WriteFile(f, "x");
    // Instance 1 adds nothing to the name, so the 1 is the profile id; instance 2 with profile 4
    // gives 2_4.
    EXPECT_TRUE(files[0].EndsWith("/darks_defects/VEZ2_dark_lib_1.fit"));
    EXPECT_TRUE(others[0].EndsWith("/darks_defects/VEZ2_dark_lib_2_4.fit"));
    EXPECT_TRUE(files[7].EndsWith("/VEZ2_defect_map_master_filt_4.fit"));

    cfg->EraseAll();
    for (const wxString& f : files) EXPECT_FALSE(wxFileName::FileExists(f)) << f;
    for (const wxString& f : others) EXPECT_TRUE(wxFileName::FileExists(f)) << f;
    EXPECT_EQ(cfg->ListProfileNames(), wxArrayString(1, "My Equipment"));
    EXPECT_EQ(cfg->CurrentProfileId(), 1);
    EXPECT_TRUE(cfg->IsNewConfiguration());
    EXPECT_FALSE(cfg->GlobalBranch.ContainsKey("/EnableDebugLog"));
    EXPECT_FALSE(cfg->GlobalBranch.ContainsKey("ConfigVersion"));
    EXPECT_NE(DebugLogText().find("Removing dark library file: " + std::string(files[4].utf8_str())),
              std::string::npos);
}

TEST_F(Profiles, ImportReadsByteOrderMarksAndBytesThatAreNotUtf8) {
    wxString path = FileIn("Enc.vez");
    WriteFile(path, "\xEF\xBB\xBFVEZ Profile 1\n/t\t1\tcaf\xC3\xA9\n");
    ASSERT_FALSE(cfg->ImportProfile(path));
    EXPECT_EQ(cfg->ProfileBranch.GetString("/t", ""), wxString::FromUTF8("caf\xC3\xA9"));
    // A lone E9 byte is not valid UTF-8 and is read as Latin-1, where it is the same letter.
    WriteFile(path, "VEZ Profile 1\n/t\t1\tcaf\xE9\n");
    ASSERT_FALSE(cfg->ImportProfile(path));
    EXPECT_EQ(cfg->ProfileBranch.GetString("/t", ""), wxString::FromUTF8("caf\xC3\xA9"));
}

TEST_F(Profiles, NumberLikeTextsComeBackAsTheSameText) {
    struct Case {
        const char* text;
        int type;  // the type code of its line in an export
    };
    // Text gets code 3 only if the integer prints back as the same text and fits in 32 signed
    // bits: 007 would return as 7, and 2147483648 is one past the largest value.
    const Case cases[] = {
        {"007", 1}, {"0012345", 1}, {"-0", 1}, {"00", 1},         {"+5", 1},          {" 5", 1},
        {"0", 3},   {"5", 3},       {"-5", 3}, {"2147483647", 3}, {"-2147483648", 3}, {"2147483648", 1},
    };
    ConfigBranch& p = cfg->ProfileBranch;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        p.PutString(wxString::Format("/v/k%zu", i), cases[i].text);

    wxString path = FileIn("Numbers.vez");
    ASSERT_FALSE(cfg->ExportProfile(path));
    std::string text = ReadFileText(path);
    ASSERT_FALSE(cfg->CopyProfile("Copied", "My Equipment"));
    ASSERT_FALSE(cfg->ImportProfile(path));
    ASSERT_EQ(cfg->CurrentProfileName(), "Numbers");
    const int copied = cfg->FindProfileId("Copied");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case& c = cases[i];
        const wxString key = wxString::Format("/v/k%zu", i);
        EXPECT_NE(text.find(wxString::Format("\n%s\t%d\t%s\n", key, c.type, c.text).utf8_string()), std::string::npos)
            << c.text;
        // The import has made Numbers current, so p now reads the imported profile; the copy is
        // reached by its full path.
        EXPECT_EQ(p.GetString(key, "?"), c.text) << "imported";
        EXPECT_EQ(cfg->GlobalBranch.GetString(wxString::Format("/profile/%d", copied) + key, "?"), c.text) << "copied";
    }
}

TEST_F(Profiles, ImportRefusesALargeFileByItsFirstLine) {
    wxString big = FileIn("Big.vez");
    {
        std::ofstream out(big.fn_str(), std::ios::binary);
        std::string block(65536, 'x');
        // The line break at index 0 makes the first line empty, so it cannot be a header.
        for (size_t i = 0; i < block.size(); i += 64) block[i] = '\n';
        for (int i = 0; i < 40 * 16; i++) out << block;  // 40 MiB
    }
    const int profiles = cfg->ProfileCount();
    // Peak memory can only grow, so the difference bounds what the import added: 40 MiB read whole
    // would far exceed it.
    const long before = vez::test::PeakResidentKb();
    ASSERT_GT(before, 0);
    EXPECT_TRUE(cfg->ImportProfile(big));
    EXPECT_LT(vez::test::PeakResidentKb() - before, 1024);
    EXPECT_EQ(cfg->ProfileCount(), profiles);
    EXPECT_EQ(cfg->FindProfileId("Big"), 0);
    EXPECT_NE(DebugLogText().find("invalid profile file '" + std::string(big.utf8_str()) + "'"), std::string::npos);

    // A first line longer than any header is refused too, whatever follows it.
    WriteFile(big, std::string(100000, 'V') + "\nVEZ Profile 1\n/x\t3\t1\n");
    EXPECT_TRUE(cfg->ImportProfile(big));

    // A valid profile is still read whole.
    std::string text = "VEZ Profile 1\r\n";
    for (int i = 0; i < 500; i++)
        text += "/g" + std::to_string(i % 7) + "/e" + std::to_string(i) + "\t3\t" + std::to_string(i) + "\r\n";
    wxString good = FileIn("Many.vez");
    WriteFile(good, text);
    ASSERT_FALSE(cfg->ImportProfile(good));
    for (int i = 0; i < 500; i++)
        ASSERT_EQ(cfg->ProfileBranch.GetInt(wxString::Format("/g%d/e%d", i % 7, i), -1), i) << i;
}

// An import applies its lines in memory and saves the store once; a file
// larger than any profile is refused after its first line, changing nothing.
TEST_F(Profiles, ImportSavesTheStoreOnceAndRefusesFilesBeyondAnyProfile) {
    std::string text = "VEZ Profile 1\n";
    // At most 29 bytes a line keeps the whole below half of the 1 MiB limit.
    for (int i = 0; i < 16000; i++) {
        const std::string key = "/g" + std::to_string(i % 13) + "/entry" + std::to_string(i);
        // Integers, texts and floats take turns: entry 0 holds -50000, entry 1 the words "text 1"
        // and entry 2 the number 2.25. A quarter is exact in binary, so the floats can be compared
        // for equality.
        switch (i % 3) {
            case 0:
                text += key + "\t3\t" + std::to_string(i * 7 - 50000) + "\n";
                break;
            case 1:
                text += key + "\t1\ttext " + std::to_string(i) + "\n";
                break;
            default:
                text += key + "\t4\t" + std::to_string(i) + ".25\n";
                break;
        }
    }
    const wxString path = FileIn("Sixteen Thousand.vez");
    WriteFile(path, text);
    cfg->GlobalBranch.PutString("/profile/5/name", "Sixteen Thousand");  // replaced by the import
    cfg->GlobalBranch.PutString("/profile/5/stale", "gone");
    // Counted after the two writes above, so that just the import's own save shows.
    const int saves = cfg->Store()->SaveCount();
    ASSERT_FALSE(cfg->ImportProfile(path));
    EXPECT_EQ(cfg->Store()->SaveCount() - saves, 1);
    EXPECT_EQ(cfg->CurrentProfileName(), "Sixteen Thousand");

    // Every entry is in the store and in the one saved file.
    AppConfig reopened(kName, 1);
    const int id = reopened.FindProfileId("Sixteen Thousand");
    ASSERT_GT(id, 0);
    EXPECT_EQ(reopened.GlobalBranch.GetInt("/currentProfile", 0), id);
    EXPECT_FALSE(reopened.Store()->HasEntry(wxString::Format("/profile/%d/stale", id)));
    // The live configuration shows the entries in memory and the reopened one those in the file.
    for (const AppConfig* c : std::vector<const AppConfig*>{cfg.get(), &reopened}) {
        ConfigBranch branch(c->Store(), wxString::Format("/profile/%d", id));
        for (int i = 0; i < 16000; i++) {
            const wxString key = wxString::Format("/g%d/entry%d", i % 13, i);
            if (i % 3 == 0) {
                ASSERT_EQ(branch.GetLong(key, 1), i * 7 - 50000) << i;
            } else if (i % 3 == 1) {
                ASSERT_EQ(branch.GetString(key, ""), wxString::Format("text %d", i)) << i;
            } else {
                ASSERT_EQ(branch.GetDouble(key, 0), i + 0.25) << i;
            }
        }
    }

    // Past 1 MiB the file is no profile, however it starts.
    std::string big = "VEZ Profile 1\n";
    while (big.size() <= (1u << 20)) big += "/big/key" + std::to_string(big.size()) + "\t3\t1\n";
    // The loop above ends just past 1048576 bytes, and the size so far makes each key unique.
    const wxString bigPath = FileIn("Too Big.vez");
    WriteFile(bigPath, big);
    const int profiles = cfg->ProfileCount();
    const int current = cfg->CurrentProfileId();
    const int before = cfg->Store()->SaveCount();
    EXPECT_TRUE(cfg->ImportProfile(bigPath));
    // The refusal comes before the store is touched, so there is no save and the current profile
    // stays.
    EXPECT_EQ(cfg->Store()->SaveCount(), before);
    EXPECT_EQ(cfg->ProfileCount(), profiles);
    EXPECT_EQ(cfg->FindProfileId("Too Big"), 0);
    EXPECT_EQ(cfg->CurrentProfileId(), current);
    EXPECT_NE(DebugLogText().find("invalid profile file '" + std::string(bigPath.utf8_str()) + "'"), std::string::npos);
}

TEST_F(Profiles, ImportReadsFilesMarkedAsUtf16) {
    // "VEZ Profile 1\n/t\t1\tcafé\n" in UTF-16, little and big endian, with the mark.
    const std::string lines = std::string("VEZ Profile 1\r\n/t\t1\tcaf") + "\xE9" + "\n/n\t3\t-4\n";
    for (bool little : {true, false}) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        // Each character here is below 0x100, so its UTF-16 unit is the same byte with a zero byte
        // beside it: E9 00 in little endian order, 00 E9 in big endian.
        for (unsigned char c : lines) {
            const char lo = static_cast<char>(c);
            bytes += little ? std::string{lo, '\0'} : std::string{'\0', lo};
        }
        wxString path = FileIn(little ? "Le.vez" : "Be.vez");
        WriteFile(path, bytes);
        ASSERT_FALSE(cfg->ImportProfile(path)) << little;
        EXPECT_EQ(cfg->ProfileBranch.GetString("/t", ""), wxString::FromUTF8("caf\xC3\xA9")) << little;
        EXPECT_EQ(cfg->ProfileBranch.GetInt("/n", 0), -4) << little;
    }
}
