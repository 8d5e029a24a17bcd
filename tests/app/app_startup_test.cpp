#include <fitsio.h>
#include <gtest/gtest.h>
#include <opencv2/core/version.hpp>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/version.h>

#include "app/app_startup.h"
#include "app/frame_layout.h"
#include "core/vez_paths.h"
#include "support/test_env.h"
#include "version.h"

TEST(AppStartup, InstanceNumbersKeepBothPortsBelow65536) {
    struct Case {
        long n;
        bool valid;
    } cases[] = {{1, true}, {2, true}, {61136, true}, {0, false}, {-1, false}, {61137, false}, {70000, false}};
    for (const Case& c : cases) EXPECT_EQ(AppStartup::ValidInstanceNumber(c.n), c.valid) << c.n;
    EXPECT_LT(AppStartup::MaxInstanceNumber + 4399, 65536);
    EXPECT_EQ(AppStartup::InstanceCheckerName("vez2", 2), "vez2.2");
    EXPECT_EQ(AppStartup::AlreadyRunningText(1),
              "VEZ2 instance 1 is already running. Use the -i INSTANCE_NUM command-line option to start a different "
              "instance.");
}

TEST(AppStartup, VersionLinesNameTheLibrariesInUse) {
    wxArrayString lines = AppStartup::LibraryVersionLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], wxString::Format("   wxWidgets %d.%d.%d", wxMAJOR_VERSION, wxMINOR_VERSION, wxRELEASE_NUMBER));
    EXPECT_EQ(lines[1], wxString::Format("   cfitsio %d.%d.%d", CFITSIO_MAJOR, CFITSIO_MINOR, CFITSIO_MICRO));
    EXPECT_EQ(lines[2], wxString("   opencv ") + CV_VERSION);
}

TEST(AppStartup, HelpBookIsLookedForInTheLanguageFolderFirst) {
    wxString home = vez::test::TempHome();
    wxString locale = home + "/locale", program = home + "/bin", data = home + "/share";
    wxArrayString c = AppStartup::HelpBookCandidates(locale, "de_DE", program, data);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], locale + "/de_DE/VEZ2GuideHelp.zip");
    EXPECT_EQ(c[1], program + "/VEZ2GuideHelp.zip");
    EXPECT_EQ(c[2], data + "/VEZ2GuideHelp.zip");
    EXPECT_EQ(AppStartup::HelpBookCandidates(locale, "", program, data).size(), 2u);

    // A language folder without a book falls back to the program's folder.
    vez::MakeFolder(locale + "/de_DE");
    EXPECT_EQ(AppStartup::FindHelpBook(locale, "de_DE"),
              wxFileName(AppStartup::ProgramFolder(), "VEZ2GuideHelp.zip").GetFullPath());
    wxFFile(locale + "/de_DE/VEZ2GuideHelp.zip", "w").Write("x");
    EXPECT_EQ(AppStartup::FindHelpBook(locale, "de_DE"), locale + "/de_DE/VEZ2GuideHelp.zip");
}

TEST(FrameLayout, GeometryTextRoundTrips) {
    struct Case {
        const char* text;
        bool maximized, hasSize;
        int w, h, x, y;
    } cases[] = {
        {"", false, false, 800, 600, 0, 0},
        {"0;1024;768;10;20", false, true, 1024, 768, 10, 20},
        {"1;1024;768;10;10", true, false, 800, 600, 0, 0},
        {"0;800;600;-5;-8", false, true, 800, 600, -5, -8},
        {"0;abc;600;1;1", false, false, 800, 600, 0, 0},
        {"0;0;600;1;1", false, false, 800, 600, 0, 0},
        {"0;800;600", false, false, 800, 600, 0, 0},
    };
    for (const Case& c : cases) {
        WindowGeometry g = ParseGeometry(c.text);
        EXPECT_EQ(g.maximized, c.maximized) << c.text;
        EXPECT_EQ(g.hasSize, c.hasSize) << c.text;
        EXPECT_EQ(g.width, c.w) << c.text;
        EXPECT_EQ(g.height, c.h) << c.text;
        EXPECT_EQ(g.x, c.x) << c.text;
        EXPECT_EQ(g.y, c.y) << c.text;
    }
    EXPECT_EQ(FormatGeometry(false, 800, 600, 12, 34), "0;800;600;12;34");
    EXPECT_EQ(FormatGeometry(true, 1, 2, 3, 4), "1;1;2;3;4");
}

TEST(FrameLayout, TitleNamesInstanceVersionProfileAndLog) {
    EXPECT_EQ(FrameTitle(1, VEZ_VERSION, "Default", false, " (log active)"),
              wxString("VEZ2 Guiding ") + VEZ_VERSION + " - Default");
    EXPECT_EQ(FrameTitle(2, VEZ_VERSION, "Default", false, " (log active)"),
              wxString("VEZ2 Guiding(#2) ") + VEZ_VERSION + " - Default");
    EXPECT_EQ(FrameTitle(3, "1.2.3", "Scope", true, " (log active)"), "VEZ2 Guiding(#3) 1.2.3 - Scope (log active)");
}
