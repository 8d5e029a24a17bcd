/*
 * Runs the global debug log against a temporary home and reads its files back as text. Most timing
 * checks swap in a manual clock, so timestamps, deltas and the time in the file name are exact.
 * Reset comes before StartFile in these tests to clear the state that the global logger carries
 * over. The folder tests also set pAppConfig, where the logger looks up and stores its folder, and
 * register services that count message boxes.
 */
#include "core/debuglog.h"

#include <regex>
#include <sstream>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <wx/filename.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/vez_clock.h"
#include "core/vez_paths.h"
#include "support/test_env.h"

using vez::test::DebugLogText;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    // getline drops the line ends, and a final newline adds no empty entry, so the vector's size
    // is the number of lines written.
    for (std::string line; std::getline(ss, line);) lines.push_back(line);
    return lines;
}

class CountingServices : public AppServices {
public:
    // Counts the box and answers OK at once, so a test can tell a silent fallback from a reported
    // error without a window blocking it.
    int MessageBox(const wxString&, const wxString&, long) override {
        boxes++;
        return wxOK;
    }
    int boxes = 0;
};

}  // namespace

TEST(DebugLog, LinesCarryTimeDeltaAndThread) {
    // Declared before the ScopedClock that points to it, so it is destroyed after it.
    ManualClock clock(wxDateTime(9, wxDateTime::Mar, 2014, 21, 5, 7, 0));
    ScopedClock use(&clock);
    gDebugLog.Reset();
    ASSERT_TRUE(gDebugLog.StartFile("debug", true, false));
    wxFileName fn(gDebugLog.FilePath());
    EXPECT_EQ(fn.GetFullName(), "VEZ2_DebugLog_2014-03-09_210507.txt");
    EXPECT_EQ(fn.GetPath(), Logger::DefaultLogFolder());
    EXPECT_EQ(fn.GetPath(), vez::DocumentsFolder() + "/VEZ2");

    gDebugLog.LogLine("first");
    // 21:05:07.000 plus 1250 ms gives the stamp 21:05:08.250 and the delta 01.250 expected below.
    clock.Advance(1250);
    gDebugLog.LogLine("second %d", 2);
    // The delta is in plain seconds with at least two digits and does not roll over into minutes,
    // so 75000 ms must read "75.000".
    clock.Advance(75000);
    gDebugLog.LogLine("third");
    clock.Advance(250);
    gDebugLog.LogLine("fourth");

    std::vector<std::string> lines = Lines(DebugLogText());
    ASSERT_EQ(lines.size(), 4u);
    std::regex form(R"(^\d\d:\d\d:\d\d\.\d\d\d \d\d+\.\d\d\d \d+ .*$)");
    for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, form)) << l;
    // The stamp takes 12 characters, then come a space, the six of the delta and another space, 20
    // in all. The delta therefore starts at offset 13.
    EXPECT_EQ(lines[1].substr(0, 20), "21:05:08.250 01.250 ");
    EXPECT_NE(lines[1].find(" second 2"), std::string::npos);
    EXPECT_EQ(lines[2].substr(13, 6), "75.000");
    EXPECT_EQ(lines[3].substr(13, 6), "00.250");
}

TEST(DebugLog, LogBytesShowsHexAndPrintables) {
    vez::test::StartDebugLog();
    const unsigned char bytes[] = {0x41, 0x0D};
    gDebugLog.LogBytes("Sending", bytes, 2);
    // 0x41 is the printable letter A, while 0x0D is a carriage return and is shown as a question
    // mark so that it cannot break the line.
    EXPECT_NE(DebugLogText().find(" Sending - 41 (A) 0D (?) \n"), std::string::npos);
}

TEST(DebugLog, DisabledLogWritesNothingAndDeltaCountsFromLastLine) {
    ManualClock clock;
    ScopedClock use(&clock);
    gDebugLog.Reset();
    gDebugLog.StartFile("debug", true, false);
    gDebugLog.LogLine("one");
    // SetEnabled returns the previous state: true here, and false when the log is switched on
    // again.
    EXPECT_TRUE(gDebugLog.SetEnabled(false));
    clock.Advance(1000);
    gDebugLog.LogLine("hidden");
    clock.Advance(2000);
    EXPECT_FALSE(gDebugLog.SetEnabled(true));
    gDebugLog.LogLine("two");
    std::vector<std::string> lines = Lines(DebugLogText());
    ASSERT_EQ(lines.size(), 2u);
    // The suppressed line does not restart the delta, so the count runs from "one": 1000 + 2000 ms
    // gives 03.000.
    EXPECT_EQ(lines[1].substr(13, 6), "03.000");
}

TEST(DebugLog, ConcurrentWritersNeverTearLines) {
    vez::test::StartDebugLog();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 10000; i++) gDebugLog.LogLine("writer %d line %d end", t, i);
        });
    for (auto& th : threads) th.join();
    std::vector<std::string> lines = Lines(DebugLogText());
    // Eight writers with 10000 lines each make 80000. A torn or merged line would either change
    // this total or fail the pattern below.
    ASSERT_EQ(lines.size(), 80000u);
    std::regex form(R"(^\d\d:\d\d:\d\d\.\d{3} \d{2,}\.\d{3} \d+ writer \d line \d+ end$)");
    size_t bad = 0;
    for (const auto& l : lines)
        if (!std::regex_match(l, form)) bad++;
    EXPECT_EQ(bad, 0u);
}

TEST(DebugLog, UnusableLogFolderFallsBackSilently) {
    CountingServices services;
    RegisterServices(&services);
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    // Folders cannot be created under /proc, so the log has to fall back to its default folder.
    // The setting must be stored before StartFile, which reads it.
    pAppConfig->GlobalBranch.PutString("/frame/LogDir", "/proc/no/such/folder");
    gDebugLog.Reset();
    gDebugLog.StartFile("debug", true, false);
    EXPECT_EQ(wxFileName(gDebugLog.FilePath()).GetPath(), Logger::DefaultLogFolder());
    EXPECT_EQ(services.boxes, 0);
}

TEST(DebugLog, ChangeFolderMovesAnEnabledLogToANewFile) {
    ManualClock clock;
    ScopedClock use(&clock);
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    gDebugLog.Reset();
    gDebugLog.StartFile("debug", true, false);
    wxString first = gDebugLog.FilePath();
    // File names resolve to whole seconds, so moving the clock on gives the new file a different
    // time in its name.
    clock.Advance(1000);
    wxString folder = vez::test::TempHome() + "/logs/deeper";
    EXPECT_TRUE(gDebugLog.ChangeFolder(folder + "/"));
    EXPECT_EQ(wxFileName(gDebugLog.FilePath()).GetPath(), folder);
    EXPECT_NE(gDebugLog.FilePath(), first);
    // The folder was passed with a trailing slash, but it is stored without one.
    EXPECT_EQ(pAppConfig->GlobalBranch.GetString("/frame/LogDir", ""), folder);
    gDebugLog.LogLine("moved");
    EXPECT_NE(DebugLogText().find("moved"), std::string::npos);

    CountingServices services;
    RegisterServices(&services);
    EXPECT_FALSE(gDebugLog.ChangeFolder("/proc/nope"));
    EXPECT_EQ(services.boxes, 1);
    // A failed change shows one box and leaves the log in the folder it was using.
    EXPECT_EQ(wxFileName(gDebugLog.FilePath()).GetPath(), folder);
}

TEST(DebugLog, StartingAnEnabledLogAgainWritesToTheNewFile) {
    ManualClock clock(wxDateTime(9, wxDateTime::Mar, 2014, 21, 5, 7, 0));
    ScopedClock use(&clock);
    gDebugLog.Reset();
    ASSERT_TRUE(gDebugLog.StartFile("debug", true, false));
    const wxString first = gDebugLog.FilePath();
    gDebugLog.LogLine("into the first");
    // Without this second the new name would equal the first, and both starts would lead to the
    // same file.
    clock.Advance(1000);
    ASSERT_TRUE(gDebugLog.StartFile("debug", true, false));
    const wxString second = gDebugLog.FilePath();
    EXPECT_NE(second, first);
    gDebugLog.LogLine("into the second");
    // Switched off through the menu, then started again.
    gDebugLog.SetEnabled(false);
    clock.Advance(1000);
    // The log is disabled at this point, so StartFile must both enable it and open a new file.
    ASSERT_TRUE(gDebugLog.StartFile("debug", true, false));
    const wxString third = gDebugLog.FilePath();
    gDebugLog.LogLine("into the third");

    const std::string a = vez::test::ReadFileText(first), b = vez::test::ReadFileText(second),
                      c = vez::test::ReadFileText(third);
    EXPECT_NE(a.find("into the first"), std::string::npos);
    EXPECT_EQ(a.find("into the second"), std::string::npos);
    EXPECT_NE(b.find("into the second"), std::string::npos);
    EXPECT_NE(c.find("into the third"), std::string::npos);
    EXPECT_EQ(b.find("into the third"), std::string::npos);
}
