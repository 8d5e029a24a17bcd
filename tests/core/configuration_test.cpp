/*
 * Exercises AppConfig and its store through real files: values are put through the global or
 * profile branch, and a later AppConfig on the same name and instance reads them back. Closing one
 * instance before opening the next, or writing from a child process, makes the file the only link
 * between the two. Other tests write the file by hand and check how its text is typed and decoded.
 * Tests that look for echoed reads or refusals start the debug log first, because these messages
 * are found there.
 */
#include "core/configuration.h"

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <wx/filename.h>

#include "core/debuglog.h"
#include "support/test_env.h"

using vez::test::DebugLogText;
using vez::test::StartDebugLog;

namespace {

const char* kName = "VEZGuidingV2";

// Runs fn in a child process that ends without any clean-up of its own.
template <class Fn>
void InChild(Fn fn, int signal = 0) {
    // The child gets a copy of the parent's memory, so what fn puts into a store can reach the
    // parent through the file alone.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        fn();
        // By now fn has returned and its locals are destroyed. SIGKILL cannot be caught, and _exit
        // skips exit handlers and static destructors, so neither way out gives the program a last
        // chance to save.
        if (signal) kill(getpid(), signal);
        _exit(0);
    }
    int status = 0;
    // Waiting here guarantees that the child has finished with the store before the caller opens
    // it.
    waitpid(pid, &status, 0);
}

}  // namespace

TEST(Configuration, NewStoreEchoesReadsAndRecordsVersion) {
    StartDebugLog();
    {
        // The inner block destroys this instance before the second one opens the same store. That
        // one must find the recorded version and so no longer count as new.
        AppConfig cfg(kName, 1);
        EXPECT_TRUE(cfg.IsNewConfiguration());
        EXPECT_EQ(cfg.ConfigVersion(), 2001);
        EXPECT_TRUE(cfg.GlobalBranch.GetBoolean("/EnableDebugLog", true));
        // The key has no leading slash, yet it reaches the entry at the root because the store's
        // current path is the root.
        EXPECT_EQ(cfg.GlobalBranch.GetLong("ConfigVersion", 0), 2001);
    }
    std::string log = DebugLogText();
    // Booleans are echoed as numbers, so the default true appears as 1 both in the argument list
    // and in the result.
    EXPECT_NE(log.find("GetBoolean(\"/EnableDebugLog\", 1) returns 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Initializing a new config"), std::string::npos);

    AppConfig again(kName, 1);
    EXPECT_FALSE(again.IsNewConfiguration());
    EXPECT_EQ(again.ConfigVersion(), 2001);
}

TEST(Configuration, ProfileBranchEchoesFullKey) {
    StartDebugLog();
    AppConfig cfg(kName, 1);
    // From here the branch puts "/profile/3" in front of its keys, and the echoed line must show
    // this full key, not the short one passed in.
    cfg.ProfileBranch.UseProfile(3);
    EXPECT_EQ(cfg.ProfileBranch.GetDouble("/camera/pixelsize", 0.0), 0.0);
    EXPECT_NE(DebugLogText().find("GetDouble(\"/profile/3/camera/pixelsize\", 0.000000) returns 0.000000\n"),
              std::string::npos);
}

TEST(Configuration, InstancesAboveOneHaveTheirOwnStore) {
    {
        AppConfig one(kName, 1);
        one.GlobalBranch.PutInt("/marker", 11);
    }
    // Instances 0 and 1 share one file, so the marker 11 is visible here. Instance 2 has a file
    // with an "-instance2" suffix and starts out empty.
    AppConfig zero(kName, 0);
    EXPECT_FALSE(zero.IsNewConfiguration());
    EXPECT_EQ(zero.GlobalBranch.GetInt("/marker", 0), 11);
    AppConfig two(kName, 2);
    EXPECT_TRUE(two.IsNewConfiguration());
    EXPECT_EQ(two.GlobalBranch.GetInt("/marker", 0), 0);
    EXPECT_TRUE(two.Store()->FilePath().EndsWith("VEZGuidingV2-instance2.conf"));
}

TEST(Configuration, NamesCompareWithoutLetterCase) {
    AppConfig cfg(kName, 1);
    cfg.GlobalBranch.PutString("/frame/logdir", "/tmp/x");
    EXPECT_EQ(cfg.GlobalBranch.GetString("/frame/LogDir", ""), "/tmp/x");
    EXPECT_TRUE(cfg.GlobalBranch.ContainsKey("/FRAME/LOGDIR"));
    cfg.GlobalBranch.PutString("/Frame/LogDir", "/tmp/y");
    // A put under another spelling must replace the existing entry. Two entries here would mean
    // that "LogDir" and "logdir" had been stored side by side.
    EXPECT_EQ(cfg.Store()->EntryNames("/frame").size(), 1u);
    EXPECT_EQ(cfg.GlobalBranch.GetString("/frame/logdir", ""), "/tmp/y");
}

TEST(Configuration, GroupsAreNotKeysAndEmptyGroupsGo) {
    AppConfig cfg(kName, 1);
    cfg.GlobalBranch.PutInt("/scope/calibration/xRate", 1);
    EXPECT_FALSE(cfg.GlobalBranch.ContainsKey("/scope/calibration"));
    EXPECT_TRUE(cfg.Store()->HasGroup("/scope/calibration"));
    // This was the only entry in the group, so removing it must take the emptied group along.
    cfg.GlobalBranch.RemoveKey("/scope/calibration/xRate");
    EXPECT_FALSE(cfg.Store()->HasGroup("/scope/calibration"));

    cfg.GlobalBranch.PutInt("/Confirm/1/a", 1);
    cfg.GlobalBranch.PutInt("/Confirm/2/b", 1);
    // RemoveGroup works on the whole subtree: the entries sit one level further down, in the
    // groups 1 and 2.
    cfg.GlobalBranch.RemoveGroup("/Confirm");
    EXPECT_FALSE(cfg.Store()->HasGroup("/Confirm"));
}

TEST(Configuration, ValuesAndTypesSurviveAProcess) {
    InChild([] {
        AppConfig cfg(kName, 1);
        cfg.GlobalBranch.PutLong("/n", -5);
        // The file keeps no type beside a value, so the type is judged from the text. "-5" put as
        // a string therefore reports as an integer, while "2147483648", one above the largest
        // 32-bit signed value, stays a string.
        cfg.GlobalBranch.PutString("/s1", "-5");
        cfg.GlobalBranch.PutString("/s2", "2.5");
        cfg.GlobalBranch.PutString("/s3", "2147483648");
        cfg.GlobalBranch.PutBoolean("/b", true);
        // Covers characters that a config file could alter: a tab, quotes, a dollar name that must
        // not be expanded, and a backslash followed by the letter n that must not turn into a line
        // break.
        cfg.GlobalBranch.PutString("/t", "a\tb \"c\" $HOME\\n");
    });
    AppConfig cfg(kName, 1);
    ConfigStore* store = cfg.Store();
    EXPECT_EQ(cfg.GlobalBranch.GetLong("/n", 0), -5);
    EXPECT_EQ(store->GetEntryType("/s1"), wxConfigBase::Type_Integer);
    EXPECT_EQ(store->GetEntryType("/s2"), wxConfigBase::Type_String);
    EXPECT_EQ(store->GetEntryType("/s3"), wxConfigBase::Type_String);
    EXPECT_EQ(store->GetEntryType("/b"), wxConfigBase::Type_Integer);
    EXPECT_EQ(store->GetEntryType("/missing"), wxConfigBase::Type_Unknown);
    EXPECT_TRUE(cfg.GlobalBranch.GetBoolean("/b", false));
    EXPECT_EQ(cfg.GlobalBranch.GetString("/t", ""), "a\tb \"c\" $HOME\\n");
    // Reads of the wrong type give the default.
    EXPECT_EQ(cfg.GlobalBranch.GetLong("/s2", 7), 7);
    // The text "2.5" is no integer, so GetLong gave its default of 7 above, but it is a valid
    // double and GetDouble parses it.
    EXPECT_DOUBLE_EQ(cfg.GlobalBranch.GetDouble("/s2", 0), 2.5);
}

TEST(Configuration, DoublesReadBackExactly) {
    // Values such as 0.1 and 1/3 have no exact binary form and need up to 17 significant digits in
    // text to come back as the same double. The comparison below is exact, so a shorter format
    // would fail.
    const double values[] = {0.1, 1.0 / 3.0, -2.5e10, 1e-300, 0.015, 206.265, 3.141592653589793};
    {
        AppConfig cfg(kName, 1);
        for (size_t i = 0; i < sizeof values / sizeof values[0]; i++)
            cfg.GlobalBranch.PutDouble(wxString::Format("/d/%zu", i), values[i]);
    }
    AppConfig cfg(kName, 1);
    for (size_t i = 0; i < sizeof values / sizeof values[0]; i++)
        EXPECT_EQ(cfg.GlobalBranch.GetDouble(wxString::Format("/d/%zu", i), 0), values[i]) << i;
}

TEST(Configuration, KeysLeavingTheirGroupAreRefused) {
    StartDebugLog();
    AppConfig cfg(kName, 1);
    cfg.ProfileBranch.UseProfile(3);
    // Each key has a path part that is "..", "." or empty. Under profile 3 the first would climb
    // two levels and land on the global "/EnableDebugLog".
    const char* bad[] = {"/../../EnableDebugLog", "/./x", "//x", "/x/", "/a/../b"};
    for (const char* k : bad) cfg.ProfileBranch.PutBoolean(k, false);
    // The full path through the global branch must be refused too, so the check cannot rest on the
    // profile prefix alone.
    cfg.GlobalBranch.PutBoolean("/profile/3/../../EnableDebugLog", false);
    EXPECT_FALSE(cfg.GlobalBranch.ContainsKey("/EnableDebugLog"));
    // A refused put leaves no trace: the root still holds just the version entry, and no empty
    // profile group was created on the way.
    EXPECT_EQ(cfg.Store()->EntryNames("/"), wxArrayString(1, "ConfigVersion"));
    EXPECT_FALSE(cfg.Store()->HasGroup("/profile"));
    EXPECT_NE(DebugLogText().find("refused key \"/profile/3/../../EnableDebugLog\""), std::string::npos);
}

TEST(Configuration, KilledRightAfterAPutLosesNothing) {
    InChild(
        [] {
            AppConfig cfg(kName, 1);
            cfg.GlobalBranch.PutInt("/kept", 42);
        },
        SIGKILL);
    AppConfig cfg(kName, 1);
    EXPECT_EQ(cfg.GlobalBranch.GetInt("/kept", 0), 42);
}

TEST(Configuration, ALineInAnotherEncodingLeavesTheOtherLinesReadingAsWritten) {
    // A folder typed into the file by hand in a Latin-1 editor; the profile
    // name as the program wrote it, in UTF-8.
    const wxString path = AppConfig::StoreFilePath(kName, 1);
    { AppConfig create(kName, 1); }
    // The lone byte E9 is é in Latin-1 but invalid as UTF-8, whereas the name's bytes are valid
    // UTF-8. Decoding has to be decided line by line, since one choice for the whole file would
    // garble one of the two. The temporary stream closes at the end of the statement, so the text
    // is on disk before it is read.
    std::ofstream(path.fn_str(), std::ios::binary)
        << "ConfigVersion=2001\ncurrentProfile=1\n[frame]\nLogDir=/home/andr\xe9/logs\n"
           "[profile/1]\nname=T\xc3\xa9lescope \xce\xa9\n";
    const wxString name = wxString::FromUTF8("T\xc3\xa9lescope \xce\xa9");
    const wxString folder = wxString::FromUTF8("/home/andr\xc3\xa9/logs");
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass == 0 ? "as edited" : "after a save");
        AppConfig cfg(kName, 1);
        EXPECT_EQ(cfg.ProfileNameOf(1), name);
        EXPECT_EQ(cfg.GlobalBranch.GetString("/frame/LogDir", ""), folder);
        // This put saves the store, so the second pass reads what the program wrote instead of the
        // hand-made file.
        cfg.GlobalBranch.PutInt("/currentProfile", 1);
    }
    // The save writes every line in UTF-8.
    const std::string text = vez::test::ReadFileText(path);
    EXPECT_NE(text.find("LogDir=/home/andr\xc3\xa9/logs\n"), std::string::npos) << text;
    EXPECT_NE(text.find("name=T\xc3\xa9lescope \xce\xa9\n"), std::string::npos) << text;
}

TEST(Configuration, PathGuardResolvesRelativeKeys) {
    AppConfig cfg(kName, 1);
    cfg.GlobalBranch.PutInt("/profile/2/x", 5);
    {
        // While the guard lives, the current path is "/profile" and the relative key "2/x" means
        // "/profile/2/x". Its destructor puts the path back to the root, which GetPath reports as
        // an empty string.
        ConfigPathGuard guard(cfg.Store(), "/profile");
        EXPECT_EQ(cfg.Store()->GroupNames("/profile").size(), 1u);
        long v = 0;
        EXPECT_TRUE(cfg.Store()->Read("2/x", &v));
        EXPECT_EQ(v, 5);
    }
    EXPECT_EQ(cfg.Store()->GetPath(), "");
    EXPECT_EQ(cfg.GlobalBranch.GetLong("ConfigVersion", 0), 2001);
}

TEST(Configuration, OnlyPlainDecimalIntegersReportAsIntegers) {
    // A store as the program writes it: integers in "%ld" form, texts as given.
    {
        wxFileName conf(vez::test::TempHome() + "/.config", wxString(kName) + ".conf");
        // An output stream does not create folders, so the config folder has to exist before the
        // file is opened.
        ASSERT_TRUE(wxFileName::Mkdir(conf.GetPath(), 0777, wxPATH_MKDIR_FULL));
        std::ofstream out(conf.GetFullPath().fn_str());
        out << "ConfigVersion=2001\n[v]\nzero=0\nfive=5\nminus=-5\nmax=2147483647\nmin=-2147483648\n"
               "over=2147483648\nbond=007\n";
    }
    AppConfig cfg(kName, 1);
    EXPECT_FALSE(cfg.IsNewConfiguration());
    ConfigStore* store = cfg.Store();
    const struct {
        const char* key;
        wxConfigBase::EntryType type;
        // Compared for the integer rows only; the string rows carry a 0 as filler.
        long value;
    } stored[] = {
        {"/v/zero", wxConfigBase::Type_Integer, 0},
        {"/v/five", wxConfigBase::Type_Integer, 5},
        {"/v/minus", wxConfigBase::Type_Integer, -5},
        {"/v/max", wxConfigBase::Type_Integer, 2147483647},
        {"/v/min", wxConfigBase::Type_Integer, -2147483648L},
        {"/v/over", wxConfigBase::Type_String, 0},
        {"/v/bond", wxConfigBase::Type_String, 0},
    };
    for (const auto& c : stored) {
        EXPECT_EQ(store->GetEntryType(c.key), c.type) << c.key;
        if (c.type == wxConfigBase::Type_Integer) {
            // The default 99 matches none of the stored values, so a read that fell back to its
            // default would show up.
            EXPECT_EQ(cfg.GlobalBranch.GetLong(c.key, 99), c.value) << c.key;
        }
    }

    // Texts that only look like whole numbers stay texts.
    const char* texts[] = {"007", "0012345", "-0", "00", "+5", " 5", "-007", "5 "};
    // None of these is what "%ld" would print for its number: "007" would be "7", "-0" would be
    // "0", and "+5" would be "5". Treating them as integers would lose the zeros, signs or spaces.
    for (const char* t : texts) {
        cfg.GlobalBranch.PutString("/t/x", t);
        EXPECT_EQ(store->GetEntryType("/t/x"), wxConfigBase::Type_String) << t;
        EXPECT_EQ(cfg.GlobalBranch.GetString("/t/x", ""), t);
    }
}
