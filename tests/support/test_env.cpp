/*
 * Gives each test its own home folder and a known global state through a listener that googletest
 * calls before and after the test. The start handler points HOME and the XDG variables at a new
 * folder, then resets clock, random seed, logs and registered services; the end handler undoes
 * this and removes the folder. Failed project assertions go to TestAssertHandler, which shares two
 * counters with ExpectAsserts. InstallTestEnvironment has to run before the tests do, or none of
 * this takes place.
 */
#include "support/test_env.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/event_server_interface.h"
#include "core/guidinglog.h"
#include "core/vez_assert.h"
#include "core/vez_clock.h"
#include "core/vez_random.h"

namespace vez::test {

namespace {

wxString s_home;
std::atomic<int> s_expectDepth{0};
std::atomic<int> s_assertCount{0};

void TestAssertHandler(const char* cond, const char* file, int line, const char* msg) {
    // Counted and logged in either case; only the test failure depends on an ExpectAsserts being
    // alive.
    s_assertCount++;
    gDebugLog.Append(wxString::Format("Assertion failed: %s at %s:%d %s\n", cond, file, line, msg ? msg : ""));
    if (s_expectDepth.load() == 0)
        ADD_FAILURE_AT(file, line) << "assertion failed: " << cond << (msg ? " : " : "") << (msg ? msg : "");
}

void ToolkitAssertHandler(const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "toolkit assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

void SetEnv(const char* name, const wxString& value) {
    setenv(name, value.utf8_str(), 1);
}

class Listener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        char tmpl[] = "/tmp/vez-test-XXXXXX";
        char* dir = mkdtemp(tmpl);
        // If no folder can be made, the home is /tmp itself. The prefix test in OnTestEnd then
        // keeps /tmp from being deleted.
        s_home = dir ? wxString(dir) : wxString("/tmp");
        SetEnv("HOME", s_home);
        SetEnv("XDG_CONFIG_HOME", s_home + "/.config");
        SetEnv("XDG_DATA_HOME", s_home + "/.local/share");
        SetEnv("XDG_CACHE_HOME", s_home + "/.cache");
        SetEnv("XDG_STATE_HOME", s_home + "/.local/state");
        wxFileName::Mkdir(s_home + "/Documents", 0777, wxPATH_MKDIR_FULL);
        SetClock(nullptr);
        VezSrand(1);
        s_assertCount = 0;
        s_expectDepth = 0;
        SetVezAssertHandler(&TestAssertHandler);
        gDebugLog.Reset();
        RegisterServices(nullptr);
        RegisterEventServer(nullptr);
        gGuidingLog.Reset();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        // A test creates the configuration with new and leaves it here to be freed; deleting null
        // is harmless for tests that made none.
        delete pAppConfig;
        pAppConfig = nullptr;
        gDebugLog.Reset();
        RegisterServices(nullptr);
        RegisterEventServer(nullptr);
        gGuidingLog.Reset();
        SetClock(nullptr);
        if (!getenv("VEZ_KEEP_TEST_HOME") && s_home.StartsWith("/tmp/vez-test-"))
            wxFileName::Rmdir(s_home, wxPATH_RMDIR_RECURSIVE);
    }
};

}  // namespace

void InstallTestEnvironment() {
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    wxSetAssertHandler(&ToolkitAssertHandler);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
}

wxString TempHome() {
    return s_home;
}

ExpectAsserts::ExpectAsserts() {
    s_expectDepth++;
    // The count is shared, so a nested scope also sets the outer scope's count back to 0.
    s_assertCount = 0;
}
ExpectAsserts::~ExpectAsserts() {
    s_expectDepth--;
}
int ExpectAsserts::Count() const {
    return s_assertCount.load();
}

void StartDebugLog() {
    gDebugLog.StartFile("debug", true, false);
}

std::string ReadFileText(const wxString& path) {
    std::ifstream in(path.fn_str(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

long PeakResidentKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    // An empty line inside the text is kept, but a final line end adds none: "a\n\nb\n" gives "a",
    // "" and "b".
    for (std::string line; std::getline(ss, line);) lines.push_back(line);
    return lines;
}

std::string DebugLogText() {
    return ReadFileText(gDebugLog.FilePath());
}

}  // namespace vez::test
