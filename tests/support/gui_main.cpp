// Main of the window test binaries: a real toolkit application on GTK, run
// under a virtual display. Test discovery needs no display.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/socket.h>

#include "core/vez_locale.h"
#include "support/test_env.h"

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        return true;
    }
};
}  // namespace

// Provides the application factory that wxEntryStart uses, and leaves main to this file.
wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // The final 0 keeps a value the caller has already set. These must come before wxEntryStart,
    // because GTK reads them while it initialises.
    setenv("NO_AT_BRIDGE", "1", 0);
    setenv("GDK_BACKEND", "x11", 0);
    setenv("GSETTINGS_BACKEND", "memory", 0);
    unsetenv("GTK_MODULES");
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "no DISPLAY; run under xvfb-run -a\n");
        return 1;
    }
    if (!wxEntryStart(argc, argv)) return 1;
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    // SetActiveTarget hands back the previous target, which the caller then owns.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    vez::SetNumericLocaleC();
    vez::test::InstallTestEnvironment();
    wxSocketBase::Initialize();
    int rc = RUN_ALL_TESTS();
    // No wxEntry call runs here, so the application's exit and the toolkit's clean-up are called
    // by hand, in that order.
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
