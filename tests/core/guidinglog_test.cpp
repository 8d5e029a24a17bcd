/*
 * Pins down the exact text of the guiding log and the rules for when its file is written, kept,
 * continued or moved. The GuideLog tests drive the global log object through open, run and close
 * while a manual clock fixes its timestamps and file names, then read the file back. The
 * GuideLogLines tests call the line formatters directly and need no file or fixture. A registered
 * AppServices stub stands in for the application wherever settings or positions are expected in
 * the output.
 */
#include "core/guidinglog.h"

#include <regex>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_clock.h"
#include "core/point.h"
#include "guiding/lock_shift_record.h"
#include "guiding/star_lost_info.h"
#include "support/test_env.h"
#include "version.h"

using vez::test::DebugLogText;
using vez::test::ReadFileText;
using vez::test::SplitLines;
using vez::test::TempHome;

namespace {

// Counts commas, including those inside quotes, so it suits only rows whose quoted text has none.
// The final newline is dropped first.
size_t FieldCount(const wxString& line) {
    wxString l = line;
    if (l.EndsWith("\n")) l.RemoveLast();
    return l.Freq(',') + 1;
}

// The start time differs from the manual clock on purpose of the comparison: a 2025 date in
// "Guiding Begins at" can only come from this service, while the 2014 dates come from the clock.
class FakeSources : public AppServices {
public:
    bool IsGuiding() override { return guiding; }
    wxDateTime GuidingStartTime() override { return wxDateTime(2, wxDateTime::Feb, 2025, 1, 2, 3); }
    void GuiderLockPosition(double* x, double* y) override {
        *x = 100.5;
        *y = 200.25;
    }
    void GuiderStarPosition(double* x, double* y) override {
        *x = 101;
        *y = 199;
    }
    wxString GuiderSettingsSummary() override { return "Search region = 15 px, Star mass tolerance = 50.0%\n"; }
    wxString SettingsSummaryText() override { return "Dither = both axes\nPixel scale = 1.00 arc-sec/px\n"; }
    wxString ExposureSummaryText() override { return "500 ms"; }
    bool HasCamera() override { return true; }
    wxString CameraName() override { return "Simulator"; }
    wxString CameraSettingsSummary() override { return "Camera = Simulator, gain = 95\n"; }
    bool guiding = false;
};

class GuideLog : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
    }
    std::string Text() const { return ReadFileText(gGuidingLog.FileName()); }
    bool FileExists() const { return wxFileName::FileExists(gGuidingLog.FileName()); }

    ManualClock clock{wxDateTime(9, wxDateTime::Mar, 2014, 21, 5, 7, 0)};
    // Takes the address of the clock, so it must be declared after it; being destroyed first, it
    // never outlives the clock it refers to.
    ScopedClock useClock{&clock};
    GuidingLog& log = gGuidingLog;
};

// A mount correction with one active axis. The Dec letter is set although its duration is 0, which
// lets callers check that the letter is then left out. Star mass 12345.6 prints as 12346 and SNR
// 23.456 as 23.46.
GuideStepColumns MountStep() {
    GuideStepColumns s;
    s.frameNumber = 12;
    s.time = 3.5;
    s.dx = 0.5;
    s.dy = -0.25;
    s.raRawDistance = 0.4;
    s.decRawDistance = -0.3;
    s.raGuideDistance = 0.2;
    s.decGuideDistance = 0.0;
    s.durationRA = 150;
    s.raLetter = "W";
    s.durationDec = 0;
    s.decLetter = "N";
    s.starMass = 12345.6;
    s.starSNR = 23.456;
    s.starError = 0;
    return s;
}

}  // namespace

TEST_F(GuideLog, NothingWorthKeepingLeavesNoFile) {
    // OpenLog returns true on failure, hence the ASSERT_FALSE on each successful open.
    ASSERT_FALSE(log.OpenLog());
    EXPECT_TRUE(log.Enabled());
    wxFileName fn(log.FileName());
    EXPECT_EQ(fn.GetFullName(), "VEZ2_GuideLog_2014-03-09_210507.txt");
    EXPECT_EQ(fn.GetPath(), Logger::DefaultLogFolder());
    EXPECT_EQ(Text(), "VEZ2 version " VEZ_VERSION ", Log version 2.5. Log enabled at 2014-03-09 21:05:07\n");
    EXPECT_TRUE(pAppConfig->GlobalBranch.GetBoolean("/LoggingMode", false));
    EXPECT_FALSE(log.OpenLog());  // already enabled: nothing happens

    // Outside a calibration or guiding run these write nothing.
    log.LogDither(nullptr, 1.0, 2.0);
    log.LogParamChange("x", 1);
    log.LogServerCommand(nullptr, "LOOP");
    log.LogLockPositionSet(nullptr);
    // The version header alone does not make a file worth keeping, which is what the close below
    // relies on.
    EXPECT_EQ(SplitLines(Text()).size(), 1u);

    log.CloseLog();
    EXPECT_FALSE(log.Enabled());
    EXPECT_FALSE(FileExists());
    // Closing leaves the stored logging choice on, unlike SetLogging(false), which clears it.
    EXPECT_TRUE(pAppConfig->GlobalBranch.GetBoolean("/LoggingMode", false));
}

TEST_F(GuideLog, GuidingRunIsKeptAndStopContinuesTheFile) {
    FakeSources sources;
    RegisterServices(&sources);
    ASSERT_FALSE(log.SetLogging(true));
    log.LogGuidingBegin();
    log.LogServerCommand(nullptr, "PAUSE");
    log.LogDither(nullptr, 1.5, -2.0);
    log.LogGuideStepColumns(MountStep());
    clock.Advance(60000);
    // Disabling writes its own line and keeps the file, and the guiding run stays open across the
    // gap.
    EXPECT_FALSE(log.SetLogging(false));
    EXPECT_FALSE(pAppConfig->GlobalBranch.GetBoolean("/LoggingMode", true));
    log.LogSettlingChange("Settling started");  // dropped while disabled
    clock.Advance(60000);
    // Two minutes have passed, but the log goes back to the same file and adds a second header
    // instead of starting a file named 210707.
    ASSERT_FALSE(log.OpenLog());
    // Written because the run from before the pause still counts as active; an info line outside a
    // run would be dropped.
    log.LogSettlingChange("Settling complete");
    log.LogGuidingEnd();
    log.LogParamChange("RA aggressiveness", 0.75);  // after the run: dropped
    log.CloseLog();
    ASSERT_TRUE(FileExists());

    std::vector<std::string> l = SplitLines(Text());
    // Whole-file comparison, so the order of the settings block, the blank lines and the absence
    // of the two dropped records are all checked. The times step from 21:05:07 to 21:06:07 at
    // disable and 21:07:07 at reopen.
    std::vector<std::string> expected = {
        "VEZ2 version " VEZ_VERSION ", Log version 2.5. Log enabled at 2014-03-09 21:05:07",
        "",
        "Guiding Begins at 2025-02-02 01:02:03",
        "Dither = both axes",
        "Pixel scale = 1.00 arc-sec/px",
        "Search region = 15 px, Star mass tolerance = 50.0%",
        "Equipment Profile = My Equipment",
        "Camera = Simulator, gain = 95",
        "Exposure = 500 ms",
        "Dec = Unknown, Hour angle = Unknown, Pier side = Unknown, Rotator pos = N/A",
        "Lock position = 100.500, 200.250, Star position = 101.000, 199.000",
        "Frame,Time,mount,dx,dy,RARawDistance,DECRawDistance,RAGuideDistance,DECGuideDistance,RADuration,"
        "RADirection,DECDuration,DECDirection,XStep,YStep,StarMass,SNR,ErrorCode",
        "INFO: Server received PAUSE",
        "INFO: DITHER by 1.500, -2.000, new lock pos = 100.500, 200.250",
        "12,3.500,\"Mount\",0.500,-0.250,0.400,-0.300,0.200,0.000,150,W,0,,,,12346,23.46,0",
        "",
        "Log disabled at 2014-03-09 21:06:07",
        "VEZ2 version " VEZ_VERSION ", Log version 2.5. Log enabled at 2014-03-09 21:07:07",
        "INFO: SETTLING STATE CHANGE, Settling complete",
        "Guiding Ends at 2014-03-09 21:07:07",
        "",
        "Log closed at 2014-03-09 21:07:07",
    };
    EXPECT_EQ(l, expected);
}

TEST_F(GuideLog, EnablingDuringGuidingWritesTheSettingsBlock) {
    FakeSources sources;
    // With guiding already under way, opening the log must itself supply the settings and column
    // header that the rows to come depend on.
    sources.guiding = true;
    RegisterServices(&sources);
    ASSERT_FALSE(log.OpenLog());
    std::string text = Text();
    EXPECT_EQ(text.find("Guiding Begins at"), std::string::npos);
    std::vector<std::string> l = SplitLines(text);
    ASSERT_GE(l.size(), 3u);
    // Index 0 is the version header, so the settings follow it directly with no "Guiding Begins"
    // line between.
    EXPECT_EQ(l[1], "Dither = both axes");
    EXPECT_EQ(l.back().rfind("Frame,Time,mount,", 0), 0u);
}

TEST(GuideLogLines, StepAndDroppedFrameColumns) {
    GuideStepColumns mount = MountStep();
    wxString line = guidelog::GuideStepLine(mount);
    EXPECT_EQ(FieldCount(line), 18u);
    EXPECT_EQ(FieldCount(guidelog::kColumnLine), 18u);
    EXPECT_EQ(line, "12,3.500,\"Mount\",0.500,-0.250,0.400,-0.300,0.200,0.000,150,W,0,,,,12346,23.46,0\n");
    // Swaps the idle axis: now RA prints 0 with an empty direction and Dec prints 80,N.
    mount.durationRA = 0;
    mount.durationDec = 80;
    EXPECT_EQ(guidelog::GuideStepLine(mount),
              "12,3.500,\"Mount\",0.500,-0.250,0.400,-0.300,0.200,0.000,0,,80,N,,,12346,23.46,0\n");

    // The copy still carries mount letters W and N, which an AO row ignores. The four duration and
    // direction columns stay empty, and the counts go to XStep and YStep, negative for left: 3
    // becomes -3, while 2 with decDown false stays 2.
    GuideStepColumns ao = MountStep();
    ao.isAo = true;
    ao.durationRA = 3;
    ao.raLeft = true;
    ao.durationDec = 2;
    ao.decDown = false;
    line = guidelog::GuideStepLine(ao);
    EXPECT_EQ(FieldCount(line), 18u);
    EXPECT_EQ(line, "12,3.500,\"AO\",0.500,-0.250,0.400,-0.300,0.200,0.000,,,,,-3,2,12346,23.46,0\n");

    StarLostInfo info;
    info.frame = 7;
    info.time = 12.25;
    info.starMass = 0;
    info.snr = 0;
    info.errorCode = 2;
    info.status = "Star lost - low SNR";
    line = guidelog::DroppedFrameLine(info);
    // One more than a step row's 18, because the quoted status text follows the error code.
    EXPECT_EQ(FieldCount(line), 19u);
    EXPECT_EQ(line, "7,12.250,\"DROP\",,,,,,,,,,,,,0,0.00,2,\"Star lost - low SNR\"\n");
}

TEST(GuideLogLines, PointingRotatorCalibrationAndLockShiftTexts) {
    EXPECT_EQ(guidelog::PointingInfoText(true, 45.04, 23.0, 1.0, "West", "N/A"),
              "Dec = 45.0 deg, Hour angle = 2.00 hr, Pier side = West, Rotator pos = N/A");
    // Hour angle is sidereal time minus right ascension, wrapped by 24 hours. 1 - 23 = -22 becomes
    // 2, and 23 - 1 = 22 becomes -2. The edge belongs to the negative side: 12 - 0 gives -12, not
    // 12.
    struct {
        double st, ra, ha;
    } hours[] = {{1.0, 23.0, 2.0}, {23.0, 1.0, -2.0}, {12.0, 0.0, -12.0}, {0.0, 12.0, -12.0}, {5.5, 5.5, 0.0}};
    for (const auto& h : hours) EXPECT_DOUBLE_EQ(guidelog::HourAngle(h.st, h.ra), h.ha) << h.st << " " << h.ra;

    EXPECT_EQ(guidelog::RotatorPositionText(true, -30.0), "330.0");
    // This one reading is reported as unknown instead of being wrapped into an angle; -30.0 above
    // is an ordinary angle and becomes 330.0.
    EXPECT_EQ(guidelog::RotatorPositionText(true, -888.0), "Unknown");
    EXPECT_EQ(guidelog::RotatorPositionText(false, 10.0), "N/A");
    // Two full turns come off: 725.25 - 720 = 5.25, printed to one decimal as 5.2. In the same way
    // 360.0 becomes 0.0, so the text never shows a full turn here.
    EXPECT_EQ(guidelog::RotatorPositionText(true, 725.25), "5.2");
    EXPECT_EQ(guidelog::RotatorPositionText(true, 360.0), "0.0");
    EXPECT_EQ(guidelog::PointingInfoText(false, 0, 0, 0, "", "330.0"),
              "Dec = Unknown, Hour angle = Unknown, Pier side = Unknown, Rotator pos = 330.0");

    // The angle goes in as radians and out as degrees, 0.5 being about 28.65. The rate is
    // multiplied by 1000, so 0.00123 prints as 1.230.
    EXPECT_EQ(guidelog::CalibrationAxisDoneLine("West", 0.5, 0.00123),
              "West calibration complete. Angle = 28.6 deg, Rate = 1.230\n");

    // The last pair is a per-second rate printed per hour: 0.001 * 3600 = 3.60 and -0.002 * 3600 =
    // -7.20. The first pair is printed as given.
    EXPECT_EQ(guidelog::LockShiftLine(true, true, true, 1.5, -2.25, true, true, 0.001, -0.002),
              "INFO: LOCK SHIFT, enabled = 1 RA,Dec rate (1.50,-2.25) arc-sec/hr (3.60,-7.20) px/hr\n");
    // With both flags ahead of the last pair false, the numbers passed in are ignored and both
    // rates print as zero.
    EXPECT_EQ(guidelog::LockShiftLine(true, false, false, 1.5, 2, false, false, 1, 1),
              "INFO: LOCK SHIFT, enabled = 1 X,Y rate (0.00,0.00) pixels/hr (0.00,0.00) px/hr\n");
    // A disabled shift ends after the flag, keeping the trailing space and leaving out all rates.
    EXPECT_EQ(guidelog::LockShiftLine(false, true, true, 1, 1, true, true, 1, 1), "INFO: LOCK SHIFT, enabled = 0 \n");
}

TEST_F(GuideLog, DroppedFramesAndParamChangesInARun) {
    ASSERT_FALSE(log.OpenLog());
    log.LogGuidingBegin();
    StarLostInfo info;
    info.frame = 3;
    info.status = "No star found";
    log.LogFrameDropped(info);
    // Three overloads with different formats: text is copied as is, a double gets six decimals
    // (0.750000) and an int prints bare.
    log.LogParamChange("Dec guide mode", wxString("Auto"));
    log.LogParamChange("RA aggressiveness", 0.75);
    log.LogParamChange("Min move", 2);
    log.LogLockPositionSet(nullptr);
    // A calibration failure text also ends the run, so the parameter change that follows is
    // dropped.
    log.LogTextLine(nullptr, "RA Calibration Failed: star did not move enough");
    log.LogParamChange("after", 1);
    // Still written after the run has ended, unlike info lines. An angle of -pi/2 prints as -90.0,
    // so negative angles are not wrapped.
    log.LogCalibrationAxisDone(nullptr, "North", -3.14159265358979323846 / 2, 0.002);
    std::string text = Text();
    for (const char* l : {"\n3,0.000,\"DROP\",,,,,,,,,,,,,0,0.00,0,\"No star found\"\n",
                          "\nINFO: Guiding parameter change, Dec guide mode = Auto\n",
                          "\nINFO: Guiding parameter change, RA aggressiveness = 0.750000\n",
                          "\nINFO: Guiding parameter change, Min move = 2\n",
                          "\nINFO: SET LOCK POSITION, new lock pos = 0.000, 0.000\n",
                          "\nRA Calibration Failed: star did not move enough\n",
                          "\nNorth calibration complete. Angle = -90.0 deg, Rate = 2.000\n"})
        EXPECT_NE(text.find(l), std::string::npos) << l;
    // The parameter name was chosen to occur nowhere else in the file, so its absence proves the
    // drop.
    EXPECT_EQ(text.find("after"), std::string::npos);
}

TEST_F(GuideLog, UnusableFileAndFolder) {
    // A folder in the way of the file name.
    ASSERT_TRUE(wxFileName::Mkdir(Logger::DefaultLogFolder() + "/VEZ2_GuideLog_2014-03-09_210507.txt", 0777,
                                  wxPATH_MKDIR_FULL));
    // True reports the failure; the log stays disabled and the reason goes to the debug log.
    EXPECT_TRUE(log.OpenLog());
    EXPECT_FALSE(log.Enabled());
    EXPECT_NE(DebugLogText().find("Error thrown from guidinglog:"), std::string::npos);
    EXPECT_NE(DebugLogText().find("->unable to open file\n"), std::string::npos);

    // Captures the message box text so that the folder error can be compared without any user
    // interface.
    class Boxes : public AppServices {
    public:
        int MessageBox(const wxString& m, const wxString&, long) override {
            last = m;
            return wxOK;
        }
        wxString last;
    } boxes;
    RegisterServices(&boxes);
    // One second later the file name ends in 210508, which the blocking folder does not occupy.
    clock.Advance(1000);
    ASSERT_FALSE(log.OpenLog());
    wxString first = log.FileName();
    // Gives the first file content worth keeping; with only a header it would be deleted when the
    // log moves on.
    log.LogGuidingBegin();

    // An enabled log moves to the new folder, in a new file.
    wxString other = TempHome() + "/logs/guide";
    clock.Advance(1000);
    // Here true means success, the reverse of OpenLog.
    EXPECT_TRUE(log.ChangeFolder(other));
    EXPECT_TRUE(log.Enabled());
    EXPECT_EQ(wxFileName(log.FileName()).GetPath(), other);
    EXPECT_TRUE(wxFileName::FileExists(first));
    EXPECT_EQ(pAppConfig->GlobalBranch.GetString("/frame/LogDir", ""), other);

    // A folder that cannot be made: the message, and the log restarts in the old one.
    wxString blocker = TempHome() + "/plainfile";
    // A plain file cannot hold a subfolder, so creating "/sub" below it is bound to fail. The
    // temporary wxFile closes at the end of the statement.
    wxFile(blocker, wxFile::write).Write("x");
    clock.Advance(1000);
    // Silences the wxWidgets error output expected from the failed folder creation.
    wxLogNull quiet;
    EXPECT_FALSE(log.ChangeFolder(blocker + "/sub"));
    EXPECT_EQ(boxes.last, "invalid folder name " + blocker + "/sub, log folder unchanged");
    EXPECT_TRUE(log.Enabled());
    EXPECT_EQ(wxFileName(log.FileName()).GetPath(), other);
}

TEST_F(GuideLog, WorkerStepsAndGuiInfoLinesNeverTear) {
    ASSERT_FALSE(log.OpenLog());
    log.LogGuidingBegin();
    const int n = 3000;
    // Steps come from the worker and info lines from this thread, so both write to the same file
    // at once. The worker touches only its own step record and the log.
    std::thread worker([&] {
        GuideStepColumns s = MountStep();
        for (int i = 0; i < n; i++) {
            s.frameNumber = i;
            log.LogGuideStepColumns(s);
        }
    });
    for (int i = 0; i < n; i++) log.LogParamChange("Min move", i);
    // The file must not be read until the worker has finished, or its last rows could be missing.
    worker.join();
    // Both patterns are anchored at each end, so a row with a fragment of another inside it
    // matches neither.
    std::regex step(R"(^\d+,3\.500,"Mount",0\.500,-0\.250,0\.400,-0\.300,0\.200,0\.000,150,W,0,,,,12346,23\.46,0$)");
    std::regex info(R"(^INFO: Guiding parameter change, Min move = \d+$)");
    int steps = 0, infos = 0;
    for (const std::string& l : SplitLines(Text())) {
        if (std::regex_match(l, step))
            steps++;
        else if (std::regex_match(l, info))
            infos++;
    }
    // Exact counts catch lost lines as well as torn ones; header and settings lines match no
    // pattern and are not counted.
    EXPECT_EQ(steps, n);
    EXPECT_EQ(infos, n);
}

TEST_F(GuideLog, CalibrationSection) {
    FakeSources sources;
    RegisterServices(&sources);
    ASSERT_FALSE(log.OpenLog());
    log.LogCalibrationBegin("On-camera", "");
    log.LogCalibrationStep("West", 1, 1.5, -0.25, 101.5, 198.75, 1.52);
    // A calibration counts as a run too, so the parameter change lands between its rows.
    log.LogParamChange("x", 1);
    log.LogCalibrationAxisDone(nullptr, "West", 0.5, 0.00123);
    log.LogCalibrationDone("On-camera");
    // The second argument is appended to the mount name after a comma; the empty one above leaves
    // "Mount = On-camera" on its own.
    log.LogCalibrationBegin("AO-Simulator", "Bump percentage = 80");
    log.CloseLog();
    ASSERT_TRUE(FileExists());
    std::vector<std::string> l = SplitLines(Text());
    // The calibration header is shorter than the guiding one: it has the camera's bare name, not
    // its settings line with the gain, and no general or guider settings.
    std::vector<std::string> expected = {
        "VEZ2 version " VEZ_VERSION ", Log version 2.5. Log enabled at 2014-03-09 21:05:07",
        "",
        "Calibration Begins at 2014-03-09 21:05:07",
        "Equipment Profile = My Equipment",
        "Camera = Simulator",
        "Exposure = 500 ms",
        "",
        "Mount = On-camera",
        "Dec = Unknown, Hour angle = Unknown, Pier side = Unknown, Rotator pos = N/A",
        "Lock position = 100.500, 200.250, Star position = 101.000, 199.000",
        "Direction,Step,dx,dy,x,y,Dist",
        "West,1,1.500,-0.250,101.500,198.750,1.520",
        "INFO: Guiding parameter change, x = 1",
        "West calibration complete. Angle = 28.6 deg, Rate = 1.230",
        "Calibration complete, mount = On-camera.",
        "",
        "Calibration Begins at 2014-03-09 21:05:07",
    };
    ASSERT_GE(l.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + expected.size()), expected);
    // The expected list ends at the second "Calibration Begins" line. Profile, camera, exposure
    // and a blank line take offsets 0 to 3 after it, which puts the mount at 4.
    EXPECT_EQ(l[expected.size() + 4], "Mount = AO-Simulator, Bump percentage = 80");
}

TEST_F(GuideLog, LockShiftAndPointRecords) {
    ASSERT_FALSE(log.OpenLog());
    LockShiftRecord shift;
    log.LogLockShift(shift, GuidePoint());  // outside a run: dropped
    log.LogCalibrationBegin("Mount", "");
    // This overload takes the position as a point and yields the same columns as the one with
    // separate x and y.
    log.LogCalibrationStep(nullptr, "North", 2, 0.0, 3.0, GuidePoint(10, 20.5), 3.0);
    shift.enabled = true;
    shift.rate = GuidePoint(3.0, -1.5);
    shift.units = LOCK_SHIFT_PIXELS;
    shift.isMountCoords = false;
    // The second argument is the per-second rate: 0.001 and 0.0005 become 3.60 and 1.80 px/hr.
    log.LogLockShift(shift, GuidePoint(0.001, 0.0005));
    // The shift stays enabled but has no rate left, so the line still appears, with zeros in both
    // pairs.
    shift.rate.Clear();
    log.LogLockShift(shift, GuidePoint());
    std::string text = Text();
    // The record logged before the calibration had enabled = false, so this text would be present
    // had it not been dropped.
    EXPECT_EQ(text.find("LOCK SHIFT, enabled = 0"), std::string::npos);
    EXPECT_NE(text.find("\nNorth,2,0.000,3.000,10.000,20.500,3.000\n"), std::string::npos);
    EXPECT_NE(text.find("\nINFO: LOCK SHIFT, enabled = 1 X,Y rate (3.00,-1.50) pixels/hr (3.60,1.80) px/hr\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nINFO: LOCK SHIFT, enabled = 1 X,Y rate (0.00,0.00) pixels/hr (0.00,0.00) px/hr\n"),
              std::string::npos);
    LockShiftRecord fresh;
    EXPECT_FALSE(fresh.enabled);
    // A new record starts with a usable rate, so it differs from one whose rate was cleared.
    EXPECT_TRUE(fresh.rate.IsValid());
    EXPECT_EQ(fresh.units, LOCK_SHIFT_ARCSEC);
    EXPECT_TRUE(fresh.isMountCoords);
}

TEST_F(GuideLog, ASessionThatOnlyCalibratesIsKept) {
    FakeSources sources;
    RegisterServices(&sources);
    // Only the calibration's own records: no guiding, no info lines.
    const struct {
        const char* name;
        bool failed;
    } sessions[] = {{"completed", false}, {"failed", true}};
    for (const auto& s : sessions) {
        ASSERT_FALSE(log.OpenLog()) << s.name;
        // Taken while the log is open, so the check after closing refers to this session's file.
        const wxString path = log.FileName();
        log.LogCalibrationBegin("On-camera", "");
        log.LogCalibrationStep("West", 1, 1.5, -0.25, 101.5, 198.75, 1.52);
        if (s.failed) {
            log.LogTextLine(nullptr, "RA calibration failed: star did not move enough");
        } else {
            log.LogCalibrationAxisDone(nullptr, "West", 0.5, 0.00123);
            log.LogCalibrationDone("On-camera");
        }
        log.CloseLog();
        EXPECT_TRUE(wxFileName::FileExists(path)) << s.name;
        clock.Advance(60000);  // the next session's file has a name of its own
    }
}
