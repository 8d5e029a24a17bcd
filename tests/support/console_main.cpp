// Main of the headless test binaries: a console toolkit application, no display.
#include <cstdio>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/socket.h>

#include "core/vez_locale.h"
#include "support/test_env.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // wxInitializer's destructor shuts the toolkit down at the end of main, so everything below,
    // the tests included, runs within its lifetime.
    wxInitializer wx(argc, argv);
    if (!wx.IsOk()) {
        fprintf(stderr, "toolkit initialisation failed\n");
        return 1;
    }
    // SetActiveTarget returns the previous target, which the caller then owns.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    vez::SetNumericLocaleC();
    vez::test::InstallTestEnvironment();
    wxSocketBase::Initialize();
    int rc = RUN_ALL_TESTS();
    wxSocketBase::Shutdown();
    return rc;
}
