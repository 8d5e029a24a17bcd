// The drift alignment session without a window: its numbers, the mode state
// machine over a recording host, slews, the pointing poll and closing.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "core/configuration.h"
#include "guiding/guider.h"
#include "support/pointing_test_mount.h"
#include "support/test_env.h"
#include "tools/drift_alignment.h"
#include "tools/drift_numbers.h"

using vez::test::PointingTestMount;

namespace {

TEST(DriftNumbers, SlewTargetWrapsIntoTheDay) {
    struct Case {
        double st, offset, ra;
    } cases[] = {{23.5, 15.0, 0.5}, {2.0, -65.0, 21.6667}, {12.0, 0.0, 12.0}, {0.0, -90.0, 18.0}, {18.0, 90.0, 0.0}};
    // The target is st + offset / 15, wrapped into 0 to 24 h. 23.5 + 1 = 24.5 becomes 0.5; 2 -
    // 4.3333 = -2.3333 becomes 21.6667; 18 + 6 = 24 becomes 0, not 24.
    for (const Case& c : cases) EXPECT_NEAR(c.ra, DriftSlewTargetRa(c.st, c.offset), 1e-4) << c.st << " " << c.offset;
}

TEST(DriftNumbers, MeridianOffsetAndItsText) {
    // The first argument is the right ascension, the second the sidereal time, and an hour is 15
    // degrees: (6 - 12) x 15 = -90. Zero gets a plus sign.
    EXPECT_EQ("+0", DriftAngleText(DriftMeridianOffset(12.0, 12.0)));
    EXPECT_EQ("-90", DriftAngleText(DriftMeridianOffset(6.0, 12.0)));
    EXPECT_EQ("+45", DriftAngleText(DriftMeridianOffset(15.0, 12.0)));
    // across 0 h the offset stays the short way round, in (-180, 180]
    EXPECT_NEAR(30.0, DriftMeridianOffset(1.0, 23.0), 1e-9);
    // (23 - 1) x 15 = 330, less a full turn, is -30. Exactly half a turn comes out as +180, since
    // -180 is outside the range.
    EXPECT_NEAR(-30.0, DriftMeridianOffset(23.0, 1.0), 1e-9);
    EXPECT_NEAR(180.0, DriftMeridianOffset(0.0, 12.0), 1e-9);
}

TEST(DriftNumbers, CircleCorrection) {
    struct Case {
        int phase;
        double offset, dec, latitude, expected;
    } cases[] = {
        {DRIFT_PHASE_AZIMUTH, 0.0, 0.0, 45.0, 0.7071},
        {DRIFT_PHASE_AZIMUTH, 0.0, 61.0, 45.0, 1.0},
        {DRIFT_PHASE_ALTITUDE, 10.0, 0.0, 45.0, 1.0},
        {DRIFT_PHASE_ALTITUDE, -65.0, 0.0, 45.0, 0.4663},
        // north of the latitude the formula turns negative; the radius is its size
        {DRIFT_PHASE_AZIMUTH, 0.0, 50.0, 30.0, std::fabs(std::cos(radians(110.0)) / std::cos(radians(50.0)))},
    };
    // For azimuth the factor is the size of cos(90 - latitude + dec) / cos(dec): latitude 45 and
    // dec 0 give cos(45) = 0.7071, latitude 30 and dec 50 give 0.5321. Dec 61 gets a plain 1.0
    // where the formula would give 0.57. For altitude, an offset of -65 gives 0.4663, which equals
    // 1 / tan(65), but 10, close to the meridian, gets 1.0.
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, DriftCircleCorrection(c.phase, c.offset, c.dec, c.latitude), 1e-4)
            << c.phase << " " << c.offset << " " << c.dec;
}

// The host as the session sees it, recording what it is told.
class FakeHost : public DriftToolHost {
public:
    bool HasCamera() override { return hasCamera; }
    bool CameraConnected() override { return cameraConnected; }
    bool CameraSubframes() override { return subframes; }
    void SetCameraSubframes(bool use) override { subframes = use; }
    Mount* GuideMount() override { return mount; }
    Mount* PointingMount() override { return pointing; }
    bool CaptureActive() override { return capturing; }
    int GuiderState() override { return state; }
    // Looping from guiding drops back to a selected star, which is how the session ends guiding.
    // Guide and AutoSelectStar are just recorded, so a test has to move the guider state on by
    // itself.
    void Loop() override {
        calls.push_back("loop");
        capturing = true;
        if (state == STATE_GUIDING_ACTIVE) state = STATE_SELECTED;
    }
    void AutoSelectStar() override { calls.push_back("autoselect"); }
    void Guide() override { calls.push_back("guide"); }
    void MoveLockToStar() override { calls.push_back("lock to star"); }
    bool StickyLock() override { return sticky; }
    void SetStickyLock(bool s) override { sticky = s; }
    void SetCircleCorrection(double c) override { correction = c; }
    void ShowGraph() override { graphShown = true; }
    int SetGraphAxisMode(int mode) override {
        int old = axisMode;
        axisMode = mode;
        return old;
    }
    int GraphLength() override { return length; }
    void SetGraphLength(int l) override { length = l; }
    int GraphHeight() override { return height; }
    void SetGraphHeight(int h) override { height = h; }
    void ClearGraph() override { calls.push_back("clear graph"); }
    void ShowTrendLines(bool show) override { trendLines = show; }
    void RepaintGraph() override {}
    void EnableModeButtons(bool drift, bool adjust) override {
        driftEnabled = drift;
        adjustEnabled = adjust;
    }
    void EnableSlewFields(bool enable) override { slewFields = enable; }
    void EnableSlewButton(bool enable) override { slewButton = enable; }
    void SetStatus(const wxString& text) override { status = text.utf8_string(); }
    void PushStatus(const wxString& text) override { pushed.push_back(text.utf8_string()); }
    void PopStatus() override {
        // A pop with nothing pushed is ignored, as pop_back on an empty vector is undefined.
        if (!pushed.empty()) pushed.pop_back();
    }
    void ShowPointing(const wxString& o, const wxString& d) override {
        offsetText = o.utf8_string();
        decText = d.utf8_string();
    }
    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }

    // A connected camera and an idle guider; the mounts are null until a test sets them.
    bool hasCamera = true, cameraConnected = true, subframes = true, capturing = false;
    Mount* mount = nullptr;
    Mount* pointing = nullptr;
    int state = STATE_NONE;
    bool sticky = true;
    double correction = 1.0;
    bool graphShown = false;
    // Different from what opening sets (0, 250 and 16 in the first session test), so that
    // restoring them on Close can be seen.
    int axisMode = 1, length = 100, height = 4;
    bool trendLines = false;
    bool driftEnabled = false, adjustEnabled = false, slewFields = false, slewButton = false;
    std::string status, offsetText = "--", decText = "--";
    std::vector<std::string> pushed;
    std::vector<std::string> calls;
};

class DriftAlignmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        // Connected and calibrated, since the Drift mode refuses to start otherwise. The same
        // mount serves for guiding and pointing; a test that needs something else sets the host's
        // pointers itself.
        mount.Connect();
        mount.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
        host.mount = &mount;
        host.pointing = &mount;
    }
    void TearDown() override {
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    // Drift pressed, then the main window's refreshes with the guider
    // following the commands until drifting has begun.
    void WalkToDrifting() {
        // Call this after Open. One refresh makes one step: with no star it starts looping, while
        // looking it selects a star, with a star selected it starts guiding, and once guiding it
        // begins to drift. Hence the guider state is moved on between the calls, as a real guider
        // would do in its own time.
        session.SetMode(DriftAlignment::MODE_DRIFT);
        session.UpdateModeState();
        host.state = STATE_LOOKING;
        session.UpdateModeState();
        host.state = STATE_SELECTED;
        session.UpdateModeState();
        host.state = STATE_GUIDING_ACTIVE;
        session.UpdateModeState();
    }
    PointingTestMount mount;
    FakeHost host;
    DriftAlignment session{host};
};

TEST_F(DriftAlignmentTest, OpeningPreparesGraphAndLock) {
    // Stored before Open, which reads it. No height is stored, so the 16 below is the default.
    pAppConfig->GlobalBranch.PutInt("/DriftTool/GraphLength", 250);
    mount.m_canSlew = true;
    session.Open();
    EXPECT_TRUE(host.graphShown);
    EXPECT_EQ(0, host.axisMode);
    EXPECT_EQ(250, host.length);
    EXPECT_EQ(16, host.height);
    EXPECT_FALSE(host.sticky);
    EXPECT_TRUE(session.CanSlew());
    EXPECT_TRUE(session.NeedsTimer());

    session.UpdateModeState();  // idle
    EXPECT_TRUE(host.driftEnabled && host.adjustEnabled && host.slewFields && host.slewButton);
    EXPECT_EQ("", host.status);
}

TEST_F(DriftAlignmentTest, PointingMountDecidesSlewAndTimer) {
    // no slews, no pointing: no timer, slew controls stay off
    session.Open();
    EXPECT_FALSE(session.CanSlew());
    EXPECT_FALSE(session.NeedsTimer());
    session.UpdateModeState();
    EXPECT_FALSE(host.slewFields || host.slewButton);

    FakeHost other;
    PointingTestMount reporting;
    reporting.m_hasCoordinates = true;
    // The second mount reports where it points but cannot slew: that is enough to need the timer,
    // which then serves the pointing poll.
    other.pointing = &reporting;
    DriftAlignment second(other);
    second.Open();
    EXPECT_FALSE(second.CanSlew());
    EXPECT_TRUE(second.NeedsTimer());
}

TEST_F(DriftAlignmentTest, DriftWalksLoopingSelectionGuidingToDrifting) {
    session.Open();
    session.SetMode(DriftAlignment::MODE_DRIFT);
    session.UpdateModeState();
    EXPECT_EQ("Start Looping...", host.status);
    EXPECT_EQ(1, host.Count("loop"));
    // The button of the mode in use is off and the other one on, so Adjust can be pressed before
    // drifting has begun.
    EXPECT_FALSE(host.driftEnabled);
    EXPECT_TRUE(host.adjustEnabled);

    host.state = STATE_LOOKING;
    session.UpdateModeState();
    EXPECT_EQ("Auto-selecting a star", host.status);
    EXPECT_EQ(1, host.Count("autoselect"));
    host.state = STATE_SELECTED;
    session.UpdateModeState();
    EXPECT_EQ("Start guiding...", host.status);
    EXPECT_EQ(1, host.Count("guide"));
    host.state = STATE_GUIDING_ACTIVE;
    session.UpdateModeState();
    EXPECT_EQ("Drifting... click Adjust when done drifting", host.status);
    EXPECT_TRUE(session.Drifting());
    EXPECT_EQ(1, host.Count("clear graph"));
    EXPECT_TRUE(host.trendLines);
    // Dec guiding is paused once drifting begins, so the Dec error runs uncorrected and shows the
    // drift.
    EXPECT_EQ(1, mount.m_decPauses);

    // later refreshes change nothing once drifting
    session.UpdateModeState();
    session.UpdateModeState();
    EXPECT_EQ(1, host.Count("clear graph"));
    EXPECT_EQ(1, mount.m_decPauses);
    EXPECT_EQ(1, host.Count("guide"));
}

TEST_F(DriftAlignmentTest, DriftRefusedWithoutEquipmentOrCalibration) {
    struct Case {
        bool camera, cameraConnected, mount, mountConnected, calibrated;
        const char* message;
    } cases[] = {
        {false, false, true, true, true, "Please connect a camera and a mount"},
        {true, false, true, true, true, "Please connect a camera and a mount"},
        {true, true, false, false, true, "Please connect a camera and a mount"},
        {true, true, true, false, true, "Please connect a camera and a mount"},
        {true, true, true, true, false, "Please calibrate before starting drift alignment"},
    };
    // Each row gets a new mount, host and session, so that a connection, a calibration or a status
    // text cannot carry over from the row before.
    for (const Case& c : cases) {
        PointingTestMount m;
        if (c.mountConnected) m.Connect();
        if (c.calibrated) m.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
        FakeHost h;
        h.hasCamera = c.camera;
        h.cameraConnected = c.cameraConnected;
        h.mount = c.mount ? &m : nullptr;
        DriftAlignment s(h);
        s.Open();
        s.SetMode(DriftAlignment::MODE_DRIFT);
        s.UpdateModeState();
        EXPECT_EQ(c.message, h.status);
        EXPECT_EQ(DriftAlignment::MODE_IDLE, s.Mode());
        EXPECT_TRUE(h.driftEnabled && h.adjustEnabled);
        EXPECT_EQ(0, h.Count("loop"));
    }
}

TEST_F(DriftAlignmentTest, AdjustEndsGuidingAndDriftRestoresSubframes) {
    session.Open();
    WalkToDrifting();
    session.SetMode(DriftAlignment::MODE_ADJUST);
    session.UpdateModeState();
    EXPECT_EQ("Adjust azimuth, click Drift when done", host.status);
    EXPECT_EQ(2, host.Count("loop"));  // looping at first, then ending guiding
    EXPECT_EQ(1, host.Count("lock to star"));
    // Subframes are off while adjusting, and the user's setting comes back with the Drift mode
    // below.
    EXPECT_FALSE(host.subframes);
    EXPECT_FALSE(session.Drifting());
    EXPECT_TRUE(host.driftEnabled);
    EXPECT_FALSE(host.adjustEnabled);

    session.SetMode(DriftAlignment::MODE_DRIFT);
    session.UpdateModeState();
    EXPECT_TRUE(host.subframes);
    // Capture is running and the star is still selected after Loop, so looping and selecting are
    // skipped and the walk goes on at guiding.
    EXPECT_EQ("Start guiding...", host.status);
    host.state = STATE_GUIDING_ACTIVE;
    session.UpdateModeState();
    EXPECT_TRUE(session.Drifting());
    // Dec guiding was paused once for the window
    EXPECT_EQ(1, mount.m_decPauses);

    // A session starts in the azimuth phase; switching changes which axis the next Adjust text
    // names.
    session.SwitchPhase();
    session.SetMode(DriftAlignment::MODE_ADJUST);
    session.UpdateModeState();
    EXPECT_EQ("Adjust altitude, click Drift when done", host.status);
}

TEST_F(DriftAlignmentTest, IdleEndsGuiding) {
    // No mode has been chosen: opening the window in the middle of guiding is enough to end it at
    // the first refresh.
    host.capturing = true;
    host.state = STATE_GUIDING_ACTIVE;
    session.Open();
    session.UpdateModeState();
    EXPECT_EQ(1, host.Count("loop"));
    EXPECT_EQ(STATE_SELECTED, host.state);
}

TEST_F(DriftAlignmentTest, ClosingGivesBackWhatOpeningTook) {
    host.subframes = true;
    session.Open();
    WalkToDrifting();
    session.SetMode(DriftAlignment::MODE_ADJUST);
    session.UpdateModeState();
    ASSERT_FALSE(host.subframes);
    // Changed during the session, as a user might. Close stores 300 and 8 for the next opening,
    // while the graph itself returns to the 100 and 4 it had before.
    host.length = 300;
    host.height = 8;
    host.correction = 0.5;
    session.Close();

    EXPECT_EQ(1, host.axisMode);
    EXPECT_EQ(100, host.length);
    EXPECT_EQ(4, host.height);
    EXPECT_EQ(300, pAppConfig->GlobalBranch.GetInt("/DriftTool/GraphLength", 0));
    EXPECT_EQ(8, pAppConfig->GlobalBranch.GetInt("/DriftTool/GraphHeight", 0));
    EXPECT_TRUE(host.sticky);
    EXPECT_TRUE(host.subframes);
    EXPECT_EQ(1, mount.m_decResumes);
    EXPECT_FALSE(host.trendLines);
    EXPECT_EQ(1.0, host.correction);

    // a refresh or tick queued before the close changes nothing
    const size_t calls = host.calls.size();
    // Both would cause action in an open session: guiding would be ended with a Loop call, and the
    // coordinates would be shown in place of "--".
    host.state = STATE_GUIDING_ACTIVE;
    mount.m_hasCoordinates = true;
    session.UpdateModeState();
    session.Tick();
    EXPECT_EQ(calls, host.calls.size());
    EXPECT_EQ(1, mount.m_decPauses);
    EXPECT_EQ("--", host.offsetText);
    EXPECT_EQ(1.0, host.correction);
}

TEST_F(DriftAlignmentTest, DecGuidingResumesOnlyOnTheMountStillInUse) {
    session.Open();
    WalkToDrifting();
    ASSERT_EQ(1, mount.m_decPauses);
    // the equipment dialog replaced the mount
    PointingTestMount replacement;
    replacement.Connect();
    host.mount = &replacement;
    // The pause was made on the old mount, which the host no longer uses, so Close resumes neither
    // it nor the replacement.
    session.UpdateModeState();
    session.Close();
    EXPECT_EQ(0, mount.m_decResumes);
    EXPECT_EQ(0, replacement.m_decResumes);
    EXPECT_FALSE(host.trendLines);

    // closing with the mount gone altogether
    FakeHost h;
    h.mount = &mount;
    DriftAlignment s(h);
    s.Open();
    s.SetMode(DriftAlignment::MODE_DRIFT);
    // Capturing and guiding already, so a single refresh reaches drifting without the walk.
    h.capturing = true;
    h.state = STATE_GUIDING_ACTIVE;
    s.UpdateModeState();
    // Two, since the first session's pause was on the same mount.
    ASSERT_EQ(2, mount.m_decPauses);
    h.mount = nullptr;
    s.Close();
    EXPECT_EQ(0, mount.m_decResumes);
}

TEST_F(DriftAlignmentTest, SlewGoesToThePhasePlaceAndWaitsForTheMount) {
    mount.m_canSlew = true;
    mount.m_hasCoordinates = true;
    mount.m_siderealHours = 23.5;
    session.Open();
    session.UpdateModeState();
    // Set before the command, so the mount is still moving when the first Tick looks.
    mount.m_slewing = true;
    session.Slew(15.0, 10.0);
    ASSERT_EQ(1u, mount.m_slews.size());
    // 23.5 h + 15 / 15 = 24.5 h, wrapped to 0.5 h. The declination is passed on as given.
    EXPECT_NEAR(0.5, mount.m_slews[0].ra, 1e-9);
    EXPECT_EQ(10.0, mount.m_slews[0].dec);
    EXPECT_EQ(std::vector<std::string>{"Slewing ..."}, host.pushed);
    EXPECT_FALSE(host.slewButton);
    double offset = 0, dec = 0;
    // The place used for a slew is remembered for the current phase, here azimuth.
    GetSlewCoords(DRIFT_PHASE_AZIMUTH, &offset, &dec);
    EXPECT_EQ(15.0, offset);
    EXPECT_EQ(10.0, dec);

    session.Tick();  // still slewing
    EXPECT_FALSE(host.slewButton);
    // the slew controls stay off for the slew, whatever the mode does
    session.UpdateModeState();
    EXPECT_FALSE(host.slewButton);
    // The first Tick that finds the mount at rest ends the slew: the button comes back and the
    // pushed status is popped.
    mount.m_slewing = false;
    session.Tick();
    EXPECT_TRUE(host.slewButton);
    EXPECT_TRUE(host.pushed.empty());
}

TEST_F(DriftAlignmentTest, SlewFailures) {
    mount.m_canSlew = true;
    session.Open();
    session.SwitchPhase();
    // no coordinates: nothing slews, nothing is saved
    session.Slew(-30.0, 5.0);
    EXPECT_TRUE(mount.m_slews.empty());
    double offset = 0, dec = 0;
    GetSlewCoords(DRIFT_PHASE_ALTITUDE, &offset, &dec);
    // -65 is what the altitude phase holds with nothing stored, which shows that the refused -30
    // was not saved.
    EXPECT_EQ(-65.0, offset);

    // the slew command fails: status back, button back, place saved anyway
    mount.m_hasCoordinates = true;
    mount.m_slewFails = true;
    session.Slew(-30.0, 5.0);
    EXPECT_EQ(1u, mount.m_slews.size());
    EXPECT_TRUE(host.pushed.empty());
    EXPECT_TRUE(host.slewButton);
    EXPECT_FALSE(session.Slewing());
    GetSlewCoords(DRIFT_PHASE_ALTITUDE, &offset, &dec);
    EXPECT_EQ(-30.0, offset);
    EXPECT_EQ(5.0, dec);

    // Stores a place for the current phase without a slew.
    session.SaveCoordinates(-40.0, 2.0);
    EXPECT_EQ("Coordinates saved.", host.status);
    GetSlewCoords(DRIFT_PHASE_ALTITUDE, &offset, &dec);
    EXPECT_EQ(-40.0, offset);
}

TEST_F(DriftAlignmentTest, PollShowsPointingAndCorrection) {
    mount.m_hasCoordinates = true;
    mount.m_raHours = 6.0;
    mount.m_siderealHours = 12.0;
    session.Open();
    host.correction = 0.25;
    session.Tick();
    EXPECT_EQ("-90", host.offsetText);
    EXPECT_EQ("+0", host.decText);
    EXPECT_EQ(0.25, host.correction);  // no site: left alone

    mount.m_hasSite = true;
    mount.m_latitude = 45.0;
    mount.m_raHours = 12.0;
    // A new session on the same host, opened with the site already known. At latitude 45, on the
    // meridian and at dec 0, the azimuth factor is cos(45) = 0.7071.
    DriftAlignment withSite(host);
    withSite.Open();
    withSite.Tick();
    EXPECT_EQ("+0", host.offsetText);
    EXPECT_NEAR(0.7071, host.correction, 1e-4);
    withSite.SwitchPhase();
    // 65 / 15 = 4.3333 h before the sidereal time of 12 h puts the mount at an offset of -65
    // degrees, where the altitude factor is 0.4663.
    mount.m_raHours = 12.0 - 65.0 / 15.0;
    withSite.Tick();
    EXPECT_NEAR(0.4663, host.correction, 1e-4);
}

}  // namespace
