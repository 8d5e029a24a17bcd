// The single-star guider: tracking and the mass check, selection by click and
// automatically, the subframe, its files and its settings.
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/spinctrl.h>

#include "core/debuglog.h"
#include "guider_fixture.h"

using namespace vez::test;

namespace {

// Only the name matters to the clean-up, so one byte will do. The file is closed when f goes out
// of scope.
void Touch(const wxString& path) {
    wxFFile f(path, "w");
    f.Write("x");
}

int CountFailImages(const wxString& folder) {
    wxArrayString files;
    // Without wxDIR_DIRS no subfolder is entered. With wxDIR_NO_FOLLOW a link is not resolved, so
    // a link with a matching name counts as an entry of its own.
    wxDir::GetAllFiles(folder, &files, "VEZ2_AutoSelectFail_*", wxDIR_FILES | wxDIR_NO_FOLLOW);
    return static_cast<int>(files.size());
}

}  // namespace

TEST_F(GuiderTest, AMassJumpIsRejectedAndStillEntersTheHistory) {
    StartGuiding();
    double mass = m_guider->CurrentStarMass();
    ASSERT_GT(mass, 100.0);
    MassChecker& mc = m_guider->GetMassChecker();
    mc.Clear();
    // The history now says a third of the real mass, so the unchanged star looks three times too
    // heavy, far over the 50% tolerance.
    for (int i = 0; i < 3; i++) mc.AddSample(mass / 3.0);
    Frame();
    EXPECT_EQ(Star::FIND_MASS_CHANGED, m_guider->CurrentStarFindResult());
    // A rejected star must not steer the mount, even though it was found at its usual place.
    EXPECT_TRUE(m_rec.moves.empty());
    ASSERT_EQ(1u, m_rec.lost.size());
    EXPECT_EQ("Star lost - mass changed", m_rec.lost[0].status.utf8_string());
    EXPECT_EQ(Star::FIND_MASS_CHANGED, m_rec.lost[0].errorCode);
    // Zero from find means that the text starts with this.
    EXPECT_EQ(0u, m_rec.status[1].find("Mass: "));
    // Three samples plus the rejected one. Because rejected masses are stored too, a lasting
    // change gradually becomes the new normal.
    EXPECT_EQ(4u, mc.Count());
    // switched off, the same jump passes
    m_guider->SetMassChangeThresholdEnabled(false);
    Frame();
    // One move in total, so the rejected frame before contributed none.
    EXPECT_EQ(1u, m_rec.moves.size());
}

TEST_F(GuiderTest, AnExposureChangeClearsTheMassHistory) {
    StartGuiding();
    MassChecker& mc = m_guider->GetMassChecker();
    // The same threefold jump that is rejected without an exposure change.
    for (int i = 0; i < 3; i++) mc.AddSample(m_guider->CurrentStarMass() / 3.0);
    // A star's mass grows with the exposure, so older samples no longer compare. The frame itself
    // still says 1000 ms; the change reaches the guider through the service's
    // CurrentExposureDuration.
    m_rec.exposureMs = 2000;
    Frame();
    EXPECT_EQ(1u, m_rec.moves.size());
}

TEST_F(GuiderTest, NothingSelectedReportsNoStarSelected) {
    Frame();
    EXPECT_EQ("No star selected", m_rec.status[0]);
    EXPECT_EQ(STATE_LOOKING, m_guider->CurrentState());
}

TEST_F(GuiderTest, AClickSelectsAStarInsideTheSearchMargin) {
    Frame();
    // False means that the click was not used: x = 15 is inside the margin, and 16 is the first
    // column accepted.
    EXPECT_FALSE(m_guider->HandleLeftClick(15, 80, false, false));
    EXPECT_EQ(STATE_LOOKING, m_guider->CurrentState());
    // The star stands one pixel from the coming click, which tells the measured centre from the
    // clicked point: the status text below says 17.0, not 16.
    m_guider->UpdateGuideState(StarFrame(17, 80), false);
    EXPECT_TRUE(m_guider->HandleLeftClick(16, 80, false, false));
    EXPECT_EQ(STATE_SELECTED, m_guider->CurrentState());
    EXPECT_TRUE(m_guider->GetLockPosition().IsValid());
    EXPECT_EQ(1, m_rec.Count("StarSelected"));
    EXPECT_EQ(0u, m_rec.status[1].find("Selected star at (17.0, 80.0)"));

    // a Shift-click forgets the star; the next frame drops the selection
    EXPECT_TRUE(m_guider->HandleLeftClick(100, 100, false, true));
    // The position is reset at once, coordinates included, while the state follows only when a
    // frame is processed.
    EXPECT_FALSE(m_guider->CurrentPosition().IsValid());
    EXPECT_EQ(0.0, m_guider->CurrentPosition().X);
    EXPECT_EQ(STATE_SELECTED, m_guider->CurrentState());
    Frame();
    EXPECT_EQ(STATE_LOOKING, m_guider->CurrentState());
    EXPECT_EQ("No star selected", m_rec.status[0]);
}

TEST_F(GuiderTest, AClickOnNothingKeepsTheStateAndSearchesThereNext) {
    m_guider->UpdateGuideState(EmptyFrame(), false);
    // The click counts as handled although there is no star. Its place is kept as the current
    // position, and the next frame searches from there.
    EXPECT_TRUE(m_guider->HandleLeftClick(200, 100, false, false));
    EXPECT_EQ("No star found", m_rec.status[0]);
    EXPECT_EQ(STATE_LOOKING, m_guider->CurrentState());
    EXPECT_TRUE(m_guider->CurrentPosition().IsValid());
    // the star appears at the clicked place and is selected by the next frame
    Frame(200, 100);
    EXPECT_EQ(STATE_SELECTED, m_guider->CurrentState());
}

TEST_F(GuiderTest, ClicksWhileGuidingAreIgnoredButCtrlClicksBookmark) {
    StartGuiding();
    // Hidden first, to show that adding a bookmark brings them back and updates the menu.
    m_guider->ShowBookmarks(false);
    EXPECT_FALSE(m_guider->HandleLeftClick(150, 100, false, false));
    EXPECT_TRUE(m_guider->HandleLeftClick(150, 100, true, false));
    EXPECT_EQ(1u, m_guider->Bookmarks().size());
    EXPECT_TRUE(m_guider->BookmarksShown());
    EXPECT_TRUE(m_rec.bookmarksMenu);
    // 6 px off in both x and y, about 8.5 px in a straight line, still hits the bookmark and
    // removes it.
    EXPECT_TRUE(m_guider->HandleLeftClick(156, 94, true, false));
    EXPECT_EQ(0u, m_guider->Bookmarks().size());
}

TEST_F(GuiderTest, TheSubframeFollowsStateStarAndLock) {
    // An empty rectangle asks for the full frame, which is needed as long as no star is known.
    EXPECT_EQ(wxRect(0, 0, 0, 0), m_guider->SubframeRect());  // looking
    StartGuiding();
    GuidePoint lock = m_guider->GetLockPosition();
    wxRect r = m_guider->SubframeRect();
    // The 15 px search region on both sides plus the centre pixel.
    EXPECT_EQ(31, r.width);
    EXPECT_EQ(static_cast<int>(std::floor(lock.X - 15 + 0.5)), r.x);
    // 5.9 px from the lock: centred on the lock; 6.0 px: on the star
    ASSERT_FALSE(
        m_guider->SetLockPosition(GuidePoint(m_guider->CurrentPosition().X - 5.9, m_guider->CurrentPosition().Y)));
    // With the star at 100.0 the lock is at 94.1, and 94.1 - 15 + 0.5 rounds down to a left edge
    // of 79.
    EXPECT_EQ(static_cast<int>(std::floor(m_guider->GetLockPosition().X - 15 + 0.5)), m_guider->SubframeRect().x);
    ASSERT_FALSE(
        m_guider->SetLockPosition(GuidePoint(m_guider->CurrentPosition().X - 6.0, m_guider->CurrentPosition().Y)));
    // At 6.0 px the box jumps to the star and its left edge becomes 85, so the star stays well
    // inside the subframe.
    EXPECT_EQ(static_cast<int>(std::floor(m_guider->CurrentPosition().X - 15 + 0.5)), m_guider->SubframeRect().x);
    m_guider->RequestFullFrames();
    EXPECT_EQ(wxRect(0, 0, 0, 0), m_guider->SubframeRect());
    Frame();  // the next processed frame ends the full-frame request
    EXPECT_EQ(31, m_guider->SubframeRect().width);
}

TEST_F(GuiderTest, TheSubframeIsClippedToTheSensor) {
    // Around y = 230 the box would span 215 to 245. The sensor ends at row 239, which leaves 25
    // rows.
    StartGuiding(20.0, 230.0);
    wxRect r = m_guider->SubframeRect();
    // GetBottom is the last row inside the rectangle, hence the 1 added.
    EXPECT_EQ(240, r.GetBottom() + 1);
    EXPECT_LT(r.height, 31);
}

TEST_F(GuiderTest, AutoSelectPicksAndSelectsTheStar) {
    m_guider->UpdateGuideState(StarFrame(150, 120), false);
    // False is success. The star is selected within this call, with no further frame needed.
    EXPECT_FALSE(m_guider->AutoSelect());
    EXPECT_EQ(STATE_SELECTED, m_guider->CurrentState());
    EXPECT_NEAR(150.0, m_guider->GetLockPosition().X, 0.2);
}

TEST_F(GuiderTest, AutoSelectNeverLocksOnAHotPixelBesideTheStar) {
    // A saturated single pixel near a faint star: the search finds the star on
    // its filtered copy, the measurement of the raw frame must not move to it.
    const struct {
        int dx, dy;
        bool selected;
    } cases[] = {
        {3, 8, false},     // below the star, within the search window
        {-9, 2, false},    // left of it
        {12, -12, false},  // in a corner of the window
        {0, 20, true},     // beyond the window: the star is selected
        {-21, 0, true},
    };
    for (const auto& c : cases) {
        // Clears the previous case's selection, which would otherwise make a failed search look
        // selected.
        m_guider->ResetState(true);
        usImage* frame = StarFrame(150, 120);
        // The largest 16-bit value, far above the star's peak of about 2100, so a search for the
        // brightest pixel would go there.
        frame->PixelAt(150 + c.dx, 120 + c.dy) = 65535;
        m_guider->UpdateGuideState(frame, false);
        const bool failed = m_guider->AutoSelect();
        EXPECT_EQ(!c.selected, failed) << c.dx << "," << c.dy;
        if (c.selected) {
            EXPECT_EQ(STATE_SELECTED, m_guider->CurrentState());
            EXPECT_NEAR(150.0, m_guider->GetLockPosition().X, 0.2) << c.dx << "," << c.dy;
            EXPECT_NEAR(120.0, m_guider->GetLockPosition().Y, 0.2) << c.dx << "," << c.dy;
        } else {
            EXPECT_NE(STATE_SELECTED, m_guider->CurrentState()) << c.dx << "," << c.dy;
            // A failure must leave no lock behind, neither on the star nor on the hot pixel.
            EXPECT_FALSE(m_guider->GetLockPosition().IsValid()) << c.dx << "," << c.dy;
        }
    }
}

TEST_F(GuiderTest, AFailedAutoSelectKeepsOnlyTheTenNewestImages) {
    wxString folder = gDebugLog.LogFolder();
    ASSERT_TRUE(wxDirExists(folder));
    for (int i = 0; i < 12; i++)
        Touch(folder + wxString::Format("/VEZ2_AutoSelectFail_2024-01-%02d_120000.fit", i + 1));
    // not of the pattern, or not regular files: never touched
    Touch(folder + "/VEZ2_AutoSelectFail_notes.txt");
    // The folder is reached through a link placed in the log folder. Its files match the pattern
    // and carry older dates, so a clean-up that followed links would delete them.
    wxString outside = TempHome() + "/outside";
    wxFileName::Mkdir(outside, 0777);
    for (int i = 0; i < 5; i++)
        Touch(outside + wxString::Format("/VEZ2_AutoSelectFail_2020-01-%02d_120000.fit", i + 1));
    ASSERT_EQ(0, symlink(outside.utf8_str(), (folder + "/linked").utf8_str()));
    Touch(TempHome() + "/target.fit");
    // The oldest name of all, but a link: it is neither removed nor counted among the ten.
    ASSERT_EQ(0, symlink((TempHome() + "/target.fit").utf8_str(),
                         (folder + "/VEZ2_AutoSelectFail_2000-01-01_000000.fit").utf8_str()));

    usImage* flat = EmptyFrame();
    // Even the ripple of EmptyFrame is levelled, so there is nothing at all to select and the
    // search must fail.
    for (int i = 0; i < flat->NPixels; i++) flat->Pixels[i] = 100;
    m_guider->UpdateGuideState(flat, false);
    EXPECT_TRUE(m_guider->AutoSelect());
    // Twelve dated files and the new image make thirteen, so the three oldest go: days 1 to 3 are
    // deleted and 4 to 12 remain.
    EXPECT_FALSE(wxFileExists(folder + "/VEZ2_AutoSelectFail_2024-01-01_120000.fit"));
    EXPECT_FALSE(wxFileExists(folder + "/VEZ2_AutoSelectFail_2024-01-03_120000.fit"));
    EXPECT_TRUE(wxFileExists(folder + "/VEZ2_AutoSelectFail_2024-01-04_120000.fit"));
    EXPECT_TRUE(wxFileExists(folder + "/VEZ2_AutoSelectFail_notes.txt"));
    EXPECT_EQ(5, CountFailImages(outside));
    EXPECT_TRUE(wxFileExists(TempHome() + "/target.fit"));
    // nine kept, the new one, the link and the notes
    EXPECT_EQ(12, CountFailImages(folder));
    // The name is known in advance because the manual clock is never advanced in this test.
    EXPECT_TRUE(wxFileExists(folder + "/VEZ2_AutoSelectFail_2025-01-01_220000.fit"));
    EXPECT_NE(std::string::npos, DebugLogText().find("GuiderOneStar::AutoSelect failed. Saving image to "));
}

TEST_F(GuiderTest, TheStarPictureBoxStaysInsideTheFrame) {
    // The box is 60 px wide and starts 30 px before the star: 10 - 30 = -20 is held at 0, and 50 -
    // 30 gives 20.
    EXPECT_EQ(wxRect(0, 20, 60, 60), GuiderOneStar::StarImageBox(10.0, 50.0, wxSize(640, 480)));
    // 639 - 30 = 609 would overrun the frame, so the box is held at 640 - 60 = 580, and likewise
    // at 420 in y.
    EXPECT_EQ(wxRect(580, 420, 60, 60), GuiderOneStar::StarImageBox(639.0, 479.0, wxSize(640, 480)));
    // The centre is rounded half up: 100.5 becomes 101 and gives 71, 100.4 becomes 100 and gives
    // 70.
    EXPECT_EQ(wxRect(71, 70, 60, 60), GuiderOneStar::StarImageBox(100.5, 100.4, wxSize(640, 480)));
}

TEST_F(GuiderTest, FreshProfileSettingsAreWrittenBack) {
    ConfigBranch& p = pAppConfig->ProfileBranch;
    // Each default passed here differs from the expected value, so a key that was never written
    // fails the check.
    EXPECT_TRUE(p.GetBoolean("/guider/FastRecenter", false));
    EXPECT_FALSE(p.GetBoolean("/guider/ScaleImage", true));
    EXPECT_DOUBLE_EQ(0.5, p.GetDouble("/guider/onestar/MassChangeThreshold", 0));
    EXPECT_TRUE(p.GetBoolean("/guider/onestar/MassChangeThresholdEnabled", false));
    EXPECT_EQ(15, p.GetInt("/guider/onestar/SearchRegion", 0));
    EXPECT_EQ("Search region = 15 px, Star mass tolerance = 50.0%\n", m_guider->SettingsSummary().utf8_string());
    m_guider->SetMassChangeThresholdEnabled(false);
    EXPECT_EQ("Search region = 15 px, Star mass tolerance disabled\n", m_guider->SettingsSummary().utf8_string());
}

TEST_F(GuiderTest, InvalidStoredSettingsLoadAsDefaults) {
    ConfigBranch& p = pAppConfig->ProfileBranch;
    // Written straight to the profile, past the guider's setters, as a damaged configuration would
    // be. The next ApplyProfileSettings has to cope with it.
    p.PutInt("/guider/onestar/SearchRegion", 0);
    p.PutDouble("/guider/onestar/MassChangeThreshold", -1.0);
    m_guider->ApplyProfileSettings();
    EXPECT_EQ(15, m_guider->SearchRegion());
    // The default also replaces the bad value in the profile, not just in memory.
    EXPECT_EQ(15, p.GetInt("/guider/onestar/SearchRegion", 0));
    EXPECT_DOUBLE_EQ(0.5, m_guider->MassChangeThreshold());
    EXPECT_NE(std::string::npos, DebugLogText().find("->searchRegion <= 0"));
    EXPECT_NE(std::string::npos, DebugLogText().find("->massChangeThreshold < 0"));

    // a threshold of exactly 1.0 without the switch means the check is off
    p.RemoveKey("/guider/onestar/MassChangeThresholdEnabled");
    p.PutDouble("/guider/onestar/MassChangeThreshold", 1.0);
    m_guider->ApplyProfileSettings();
    EXPECT_FALSE(m_guider->MassChangeThresholdEnabled());
}

TEST_F(GuiderTest, ThePaneShowsPercentAndStoresFractions) {
    // The test owns the pane, while its controls are children of the panel and are looked up there
    // by name or id.
    std::unique_ptr<ConfigDialogPane> pane(m_guider->CreateConfigPane(m_pPanel));
    pane->LoadSettings();
    auto* tolerance = wxDynamicCast(m_pPanel->FindWindow("MassChangeThreshold"), wxSpinCtrlDouble);
    auto* region = wxDynamicCast(m_pPanel->FindWindow("Search"), wxSpinCtrl);
    auto* massCheck = wxDynamicCast(m_pPanel->FindWindow(253), wxCheckBox);
    // A control that is missing or of another class gives a null pointer from the cast, which
    // stops the test before it is used.
    ASSERT_TRUE(tolerance && region && massCheck);
    EXPECT_DOUBLE_EQ(50.0, tolerance->GetValue());
    EXPECT_TRUE(tolerance->IsEnabled());
    tolerance->SetValue(37.5);
    region->SetValue(20);
    massCheck->SetValue(false);
    // SetValue changes a check box without sending an event, so the click is built by hand for the
    // handler that enables the tolerance field.
    wxCommandEvent click(wxEVT_CHECKBOX, 253);
    click.SetInt(0);
    m_pPanel->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(tolerance->IsEnabled());
    pane->StoreSettings();
    // The pane divides by 100: 37.5 percent is stored as 0.375.
    EXPECT_DOUBLE_EQ(0.375, m_guider->MassChangeThreshold());
    EXPECT_EQ(20, m_guider->SearchRegion());
    EXPECT_FALSE(m_guider->MassChangeThresholdEnabled());
}

TEST_F(GuiderTest, TheRawStarPictureIsWrittenOnceWithItsBox) {
    // Close to the left edge, so that the picture's box is held at column 0 instead of starting at
    // -20.
    StartGuiding(10.0, 80.0);
    m_guider->SaveStarImageFits();
    wxArrayString files;
    wxDir::GetAllFiles(gDebugLog.LogFolder(), &files, "VEZ_GuideStar_*.fit", wxDIR_FILES);
    ASSERT_EQ(1u, files.size());
    usImage img;
    // ReadFits returns true on failure.
    ASSERT_FALSE(img.ReadFits(files[0]));
    EXPECT_EQ(wxSize(60, 60), img.Size);
    EXPECT_EQ(1000, img.ExposureMs);
    // the box starts at column 0: the star lies near column 10 of the picture
    int brightest = 0;
    // The strict comparison keeps the first of equal pixels. The star's neighbours are about 400
    // below its centre, so the ripple of at most 4 cannot move the maximum.
    for (int i = 1; i < img.NPixels; i++)
        if (img.Pixels[i] > img.Pixels[brightest]) brightest = i;
    // Pixels are stored row by row, so the remainder by the width of 60 is the column: row 30,
    // column 10 is index 1810, and 1810 % 60 = 10.
    EXPECT_EQ(10, brightest % 60);
    // a second picture in the same second does not overwrite the first
    m_guider->SaveStarImageFits();
    // GetAllFiles appends to the array, so the earlier entry would be counted twice.
    files.clear();
    wxDir::GetAllFiles(gDebugLog.LogFolder(), &files, "VEZ_GuideStar_*.fit", wxDIR_FILES);
    EXPECT_EQ(1u, files.size());
}
