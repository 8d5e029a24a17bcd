// Test environment shared by every test binary: each test runs in a fresh
// temporary home, with the project assertion handler turned into test
// failures, the real clock, the random generator seeded with 1, and no store
// or debug-log file left over from the test before.
#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

namespace vez::test {

// Installs the per-test listener. Called by the test mains.
void InstallTestEnvironment();

// The current test's temporary home folder.
wxString TempHome();

// Expects failed project assertions inside its scope instead of failing the test.
class ExpectAsserts {
public:
    ExpectAsserts();
    ~ExpectAsserts();
    int Count() const;
    ExpectAsserts(const ExpectAsserts&) = delete;
    ExpectAsserts& operator=(const ExpectAsserts&) = delete;
};

// Starts the debug log in the temporary home and returns its text so far.
void StartDebugLog();
std::string DebugLogText();

std::string ReadFileText(const wxString& path);

// The process's peak resident memory so far (VmHWM) in KiB; -1 when unknown.
long PeakResidentKb();

// The lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace vez::test
