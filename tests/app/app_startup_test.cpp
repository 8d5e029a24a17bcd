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

TEST(FrameLayout, PlacesTheWindowOnADisplay) {
    // A wide primary display with a panel at its top, a second one to its left.
    const std::vector<wxRect> areas = {wxRect(0, 24, 1366, 744), wxRect(-1280, 0, 1280, 1024)};
    const std::vector<wxRect> small = {wxRect(0, 0, 700, 500)};
    struct Case {
        const char* text;
        const std::vector<wxRect>* displays;
        bool maximized;
        wxRect rect;
    } cases[] = {
        // First start: the default size, centred on the primary display's client area.
        {"", &areas, false, wxRect(283, 96, 800, 600)},
        // ... and fitted to a display smaller than the default size.
        {"", &small, false, wxRect(0, 0, 700, 500)},
        {"0;abc;600;1;1", &areas, false, wxRect(283, 96, 800, 600)},
        {"1;1024;768;10;10", &areas, true, wxRect()},
        {"0;900;700;30;40", &areas, false, wxRect(30, 40, 900, 700)},
        // On the second display, and half off the primary one: kept.
        {"0;900;700;-1000;100", &areas, false, wxRect(-1000, 100, 900, 700)},
        {"0;900;700;1000;400", &areas, false, wxRect(1000, 400, 900, 700)},
        // Off every display, or showing only a sliver of itself: none.
        {"0;900;700;3000;100", &areas, false, wxRect(283, 96, 800, 600)},
        {"0;900;700;1350;100", &areas, false, wxRect(283, 96, 800, 600)},
        {"0;900;700;100;-690", &areas, false, wxRect(283, 96, 800, 600)},
    };
    for (const Case& c : cases) {
        WindowPlacement place = PlaceWindow(ParseGeometry(c.text), *c.displays);
        EXPECT_EQ(place.maximized, c.maximized) << c.text;
        EXPECT_EQ(place.rect, c.rect) << c.text;
    }
}

TEST(FrameLayout, DockedPanesNeedTheirMinimumsAroundTheImage) {
    // The main window with every pane: the guide image, History and Guide
    // Stats below it, the right-hand column outside them, the toolbar outermost.
    const std::vector<DockedPane> all = {
        {5, 0, 0, wxSize(640, 512), false}, {3, 0, 0, wxSize(560, 330)}, {3, 0, 0, wxSize(293, 386)},
        {2, 1, 0, wxSize(293, 208)},        {2, 1, 0, wxSize(333, 85)},  {2, 1, 0, wxSize(348, 208)},
        {3, 10, 0, wxSize(529, 38), false, false},
    };
    const DockMetrics metrics{20, 1, 4};
    // Width: the bottom row (562 + 4 + 295) beside the column (350 + 4);
    // height: the image (514), the bottom row (388 + 20 + 4) and the toolbar (38 + 4).
    EXPECT_EQ(DockedLayoutMinSize(all, metrics), wxSize(861 + 354, 514 + 412 + 42));

    // In one layer the side docks lie between the top and bottom ones.
    const std::vector<DockedPane> oneLayer = {{5, 0, 0, wxSize(100, 100), false, false},
                                              {2, 0, 0, wxSize(300, 500), false, false},
                                              {3, 0, 0, wxSize(900, 100), false, false}};
    EXPECT_EQ(DockedLayoutMinSize(oneLayer, DockMetrics{}), wxSize(900, 600));
    // Two rows of one side each add their thickness; no pane needs nothing.
    const std::vector<DockedPane> rows = {{4, 0, 0, wxSize(50, 10), false, false},
                                          {4, 0, 1, wxSize(70, 20), false, false}};
    EXPECT_EQ(DockedLayoutMinSize(rows, DockMetrics{}), wxSize(120, 20));
    EXPECT_EQ(DockedLayoutMinSize({}, metrics), wxSize(0, 0));
}

TEST(FrameLayout, TitleNamesInstanceVersionProfileAndLog) {
    EXPECT_EQ(FrameTitle(1, VEZ_VERSION, "Default", false, " (log active)"),
              wxString("VEZ2 Guiding ") + VEZ_VERSION + " - Default");
    EXPECT_EQ(FrameTitle(2, VEZ_VERSION, "Default", false, " (log active)"),
              wxString("VEZ2 Guiding(#2) ") + VEZ_VERSION + " - Default");
    EXPECT_EQ(FrameTitle(3, "1.2.3", "Scope", true, " (log active)"), "VEZ2 Guiding(#3) 1.2.3 - Scope (log active)");
}
