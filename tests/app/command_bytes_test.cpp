// The one-byte command protocol without sockets: splitting a connection's
// bytes into commands, and each command's action and reply on a fake host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/command_bytes.h"
#include "app/main_window_fixture.h"
#include "cameras/cam_simulator.h"
#include "core/configuration.h"
#include "core/guidinglog.h"
#include "support/stub_camera.h"
#include "support/test_env.h"
#include "support/test_mount.h"

using vez::test::DebugLogText;

namespace {

// Actions are noted in calls in the order they are made, while plain queries leave no trace. Tests
// can therefore compare the whole list and notice an unwanted action. Dithers go into a list of
// their own.
class FakeHost : public CommandServerHost {
public:
    void SetPaused(int type) override { calls.push_back("pause " + std::to_string(type)); }
    // True means failure, as for the other bool actions here.
    bool Dither(double amount, bool raOnly) override {
        ditherAmounts.push_back(amount);
        ditherRaOnly = raOnly;
        return ditherFails;
    }
    bool IsDitherRaOnly() override { return raOnlySetting; }
    int CurrentExposureDuration() override { return exposureMs; }
    bool IsGuiding() override { return guiding; }
    double AvgDistance() override { return distance; }
    bool AutoSelect() override {
        calls.push_back("autoselect");
        return autoSelectFails;
    }
    bool BeginLooping() override {
        calls.push_back("loop");
        return false;
    }
    bool SelectStarAndLock(double x, double y) override {
        // Coordinates are cut to whole numbers, so the expected text is simply "lock 100,200".
        calls.push_back("lock " + std::to_string(int(x)) + "," + std::to_string(int(y)));
        return lockFails;
    }
    // Returns the state it replaces, which is what lets a caller put the pause back later.
    int SetGuiderPaused(int type) override {
        calls.push_back("guider pause " + std::to_string(type));
        const int previous = guiderPause;
        guiderPause = type;
        return previous;
    }
    bool FlipRACal() override {
        calls.push_back("flip");
        return flipFails;
    }
    int ExposedStateCode() override { return 101; }
    void StopCapturing() override { calls.push_back("stop"); }
    bool StartGuiding() override {
        calls.push_back("guide");
        // Reports failure every time, so the guide command's reply can be shown not to depend on
        // the result.
        return true;
    }
    int GuiderState() override { return 2; }
    bool CaptureActive() override { return capturing; }
    int FrameCounter() override { return frames; }
    void ResetGuider(bool fullReset) override { calls.push_back(fullReset ? "reset full" : "reset"); }
    void SetStatusText(const wxString& text) override { status.push_back(text.ToStdString()); }

    std::vector<std::string> calls;
    std::vector<std::string> status;
    std::vector<double> ditherAmounts;
    bool ditherRaOnly = false;
    bool ditherFails = false;
    bool raOnlySetting = false;
    int exposureMs = 1000;
    bool guiding = true;
    double distance = 0.0;
    bool autoSelectFails = false;
    bool lockFails = false;
    int guiderPause = 0;
    bool flipFails = false;
    bool capturing = true;
    int frames = 0;
};

// For commands without coordinates; the other fields of the command keep their defaults.
unsigned char Serve(FakeHost& host, unsigned char code) {
    ByteCommand c;
    c.code = code;
    return ServeCommand(host, c);
}

class CommandBytesTest : public ::testing::Test {
protected:
    void SetUp() override { vez::test::FreshStore(); }
    // Test bodies point these globals at local mounts and cameras, which are gone by now, so the
    // pointers are cleared before the next test.
    void TearDown() override {
        gGuidingLog.SetLogging(false);
        gGuidingLog.CloseLog();
        pMount = nullptr;
        pSecondaryMount = nullptr;
        pCamera = nullptr;
    }
    FakeHost host;
};

// All commands read from the bytes of the reads, oldest first.
std::vector<ByteCommand> Drain(CommandByteReader& reader) {
    std::vector<ByteCommand> out;
    // One object is reused for all commands, so Next has to set the expired flag afresh each time.
    // A test below reads an expired and a complete lock position in one go.
    ByteCommand c;
    while (reader.Next(&c)) out.push_back(c);
    return out;
}

// Writes commands as text for easy comparison: code 17 followed by a lock at 100, 200 gives "17
// 15(100,200)". An expired lock position is shown without coordinates, since it has none to use.
std::string Codes(const std::vector<ByteCommand>& commands) {
    std::string s;
    for (const ByteCommand& c : commands) {
        if (!s.empty()) s += " ";
        s += std::to_string(c.code);
        if (c.code == 15) s += c.expired ? "(expired)" : "(" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
    }
    return s;
}

}  // namespace

TEST(CommandByteReader, SplitsReadsIntoCommands) {
    struct Case {
        const char* name;
        std::vector<std::vector<unsigned char>> reads;  // each read 10 ms after the one before
        const char* commands;
        bool waiting;
    };
    // A lock position is 15 and then x and y, low byte first: 0x64, 0 is 100, and 0x01, 0x02 is
    // 0x0201, or 513. In the case where the rest is dropped, the 17 in the result comes from the
    // second read, not from the first.
    const Case cases[] = {
        {"two commands in one read", {{17, 17}}, "17 17", false},
        {"lock position with its coordinates", {{15, 0x64, 0, 0xC8, 0}}, "15(100,200)", false},
        {"little-endian 16-bit", {{15, 0xFF, 0xFF, 0x01, 0x02}}, "15(65535,513)", false},
        {"the rest of the read after a lock position is thrown away",
         {{15, 0x64, 0, 0xC8, 0, 17, 1}, {17}},
         "15(100,200) 17",
         false},
        {"commands before a lock position are served", {{17, 2, 15, 1, 0, 2, 0}}, "17 2 15(1,2)", false},
        {"coordinates split over reads are one command", {{15}, {0x64}, {0, 0xC8}, {0}}, "15(100,200)", false},
        {"the read that completes the coordinates drops its rest", {{15, 1}, {0, 2, 0, 17}}, "15(1,2)", false},
        {"incomplete coordinates wait", {{15, 1, 0}}, "", true},
        {"a command byte of 15 in the coordinates is data", {{15, 15, 0, 15, 0}}, "15(15,15)", false},
        {"each lock position has coordinates of its own",
         {{15, 0x64, 0, 0xC8, 0}, {15, 3, 0, 4, 0}},
         "15(100,200) 15(3,4)",
         false},
    };
    for (const Case& c : cases) {
        CommandByteReader reader;
        int64_t t = 0;
        for (const auto& read : c.reads) {
            // Reads are 10 ms apart, far below the two-second limit, so no case here can expire.
            reader.Feed(read.data(), read.size(), t);
            t += 10;
        }
        EXPECT_EQ(Codes(Drain(reader)), c.commands) << c.name;
        // Waiting is true only while a lock position still lacks some of its four coordinate
        // bytes.
        EXPECT_EQ(reader.Waiting(), c.waiting) << c.name;
    }
}

TEST(CommandByteReader, CoordinatesThatDoNotComeWithinTwoSecondsAreGivenUp) {
    CommandByteReader reader;
    const unsigned char start[] = {17, 15, 0x64};
    // The wait starts at 1000, so 2999 is still in time and 3000 is not: exactly two seconds
    // already counts as expired.
    reader.Feed(start, sizeof start, 1000);
    reader.Expire(2999);
    // The 17 ahead of the lock position is served at once and is not held back by the missing
    // coordinates.
    EXPECT_EQ(Codes(Drain(reader)), "17");
    EXPECT_TRUE(reader.Waiting());
    reader.Expire(3000);
    EXPECT_EQ(Codes(Drain(reader)), "15(expired)");
    EXPECT_FALSE(reader.Waiting());

    // Bytes that come after the wait are new commands, not the late coordinates.
    const unsigned char again[] = {15, 1};
    reader.Feed(again, sizeof again, 5000);
    const unsigned char late[] = {0, 2, 0, 17};
    // Expire is not called in between. Feed itself must notice that 2500 ms have passed since 5000
    // and give up the old coordinates before it reads the new bytes.
    reader.Feed(late, sizeof late, 7500);
    // All four late bytes are read as commands. Had they been joined to the waiting 1, the result
    // would be a lock position at 1, 2.
    EXPECT_EQ(Codes(Drain(reader)), "15(expired) 0 2 0 17");

    // A byte of coordinates given up is not the start of the next ones.
    const unsigned char next[] = {15, 0x64};
    reader.Feed(next, sizeof next, 8000);
    reader.Expire(10000);
    const unsigned char whole[] = {15, 1, 0, 2, 0};
    reader.Feed(whole, sizeof whole, 10010);
    // If the 0x64 had been kept, it would have become the low byte of the next x and shifted every
    // byte after it.
    EXPECT_EQ(Codes(Drain(reader)), "15(expired) 15(1,2)");
}

TEST_F(CommandBytesTest, RepliesOfTheSimpleCommands) {
    struct Case {
        unsigned char code;
        unsigned char reply;
        const char* call;  // the host call made, "" none
        const char* logWord;
    };
    // Codes without a meaning get 1 as their reply and only a log line. The letters p and r do the
    // same as 1 and 2.
    const Case cases[] = {
        {0, 1, "", "Unknown command char received from client: 0"},
        {6, 1, "", "Unknown command char received from client: 6"},
        {25, 1, "", "Unknown command char received from client: 25"},
        {255, 1, "", "Unknown command char received from client: 255"},
        {1, 0, "pause 1", "processing socket request PAUSE"},
        {'p', 0, "pause 1", "processing socket request PAUSE"},
        {2, 0, "pause 0", "processing socket request RESUME"},
        {'r', 0, "pause 0", "processing socket request RESUME"},
        {17, 101, "", "processing socket request GETSTATUS"},
        {18, 0, "stop", "processing socket request STOP"},
        {19, 0, "loop", "processing socket request LOOP"},
        {20, 0, "guide", "StartGuiding returned 1, guider state is 2"},
        {24, 0, "reset full", "processing socket request deselect"},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        // The log grows over the whole test, so each case searches only the part written after
        // this point. Otherwise an earlier case could satisfy it.
        const size_t logFrom = DebugLogText().size();
        EXPECT_EQ(Serve(host, c.code), c.reply) << int(c.code);
        EXPECT_EQ(host.calls.empty() ? std::string() : host.calls.back(), c.call) << int(c.code);
        EXPECT_NE(DebugLogText().find(c.logWord, logFrom), std::string::npos) << int(c.code);
    }
}

TEST_F(CommandBytesTest, MovesDitherByTheirLevelAndReplyTheExposureInSeconds) {
    const struct {
        unsigned char code;
        double amount;
    } levels[] = {{3, 0.5}, {4, 1.0}, {5, 2.0}, {12, 3.0}, {13, 5.0}};
    // The commands carry no choice of axis, so the host's own setting has to reach the dither
    // call.
    host.raOnlySetting = true;
    for (const auto& l : levels) {
        host.ditherAmounts.clear();
        Serve(host, l.code);
        ASSERT_EQ(host.ditherAmounts.size(), 1u) << int(l.code);
        EXPECT_EQ(host.ditherAmounts[0], l.amount) << int(l.code);
        EXPECT_TRUE(host.ditherRaOnly);
    }
    // Whole seconds, rounded down but at least 1: 2999 ms gives 2, and 500 ms gives 1 rather than
    // 0. That leaves 0 free to mean that the dither failed.
    const struct {
        int exposureMs;
        bool fails;
        unsigned char reply;
    } replies[] = {{2000, false, 2}, {500, false, 1},  {15000, false, 15},
                   {0, false, 1},    {2999, false, 2}, {2000, true, 0}};
    for (const auto& r : replies) {
        host.exposureMs = r.exposureMs;
        host.ditherFails = r.fails;
        EXPECT_EQ(Serve(host, 5), r.reply) << r.exposureMs << (r.fails ? " failing" : "");
    }
    EXPECT_NE(DebugLogText().find("dither failed"), std::string::npos);
}

TEST_F(CommandBytesTest, DistanceAndFrameCountReplies) {
    // The reply is the distance in hundredths, cut off and limited to one byte: 1.239 gives 123,
    // and 3.0 would be 300 and becomes 255. Zero stands both for no distance and for not guiding.
    const struct {
        bool guiding;
        double distance;
        unsigned char reply;
    } distances[] = {{false, 0.5, 0},  {true, 0.5, 50},    {true, 1.239, 123},
                     {true, 3.0, 255}, {true, 100.0, 255}, {true, 0.0, 0}};
    for (const auto& d : distances) {
        host.guiding = d.guiding;
        host.distance = d.distance;
        EXPECT_EQ(Serve(host, 10), d.reply) << d.distance << (d.guiding ? "" : " not guiding");
    }
    EXPECT_NE(DebugLogText().find("cannot request distance if not guiding"), std::string::npos);
    EXPECT_NE(DebugLogText().find("SOCKSVR: Sending pixel error of 0.50"), std::string::npos);

    // The count also stops at 255 instead of wrapping: 1000 frames would otherwise be sent as 232.
    // Without capturing the reply is 0, whatever the counter holds.
    const struct {
        bool capturing;
        int frames;
        unsigned char reply;
    } counts[] = {{false, 40, 0}, {true, 0, 0}, {true, 40, 40}, {true, 255, 255}, {true, 1000, 255}};
    for (const auto& c : counts) {
        host.capturing = c.capturing;
        host.frames = c.frames;
        EXPECT_EQ(Serve(host, 21), c.reply) << c.frames << (c.capturing ? "" : " not capturing");
    }
}

TEST_F(CommandBytesTest, AutoFindStarLoopsOnlyWhenAStarWasSelected) {
    EXPECT_EQ(Serve(host, 14), 1);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"autoselect", "loop"}));
    host.calls.clear();
    host.autoSelectFails = true;
    EXPECT_EQ(Serve(host, 14), 0);
    // With no star selected, looping is not started and the reply is 0.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"autoselect"}));
}

TEST_F(CommandBytesTest, FlipRaCalKeepsThePauseStateItFound) {
    for (bool fails : {false, true}) {
        host.flipFails = fails;
        // A state of 2 differs from the 1 that the command sets for the flip, so a missing or
        // wrong restore would show.
        host.guiderPause = 2;
        host.calls.clear();
        EXPECT_EQ(Serve(host, 16), fails ? 0 : 1);
        // The pause surrounds the flip and is undone on failure as well; only the reply tells the
        // two outcomes apart.
        EXPECT_EQ(host.calls, (std::vector<std::string>{"guider pause 1", "flip", "guider pause 2"}));
        EXPECT_EQ(host.guiderPause, 2);
    }
}

TEST_F(CommandBytesTest, SetLockPositionRepliesZeroWhateverHappens) {
    ByteCommand c;
    c.code = 15;
    c.x = 100;
    c.y = 200;
    EXPECT_EQ(ServeCommand(host, c), 0);
    EXPECT_EQ(host.calls.back(), "lock 100,200");
    EXPECT_EQ(host.status, (std::vector<std::string>{"Lock set to 100,200"}));
    EXPECT_NE(DebugLogText().find("processing socket request SETLOCKPOSITION for (100, 200) succeeded"),
              std::string::npos);

    host.lockFails = true;
    c.x = 7;
    EXPECT_EQ(ServeCommand(host, c), 0);
    EXPECT_NE(DebugLogText().find("processing socket request SETLOCKPOSITION for (7, 200) failed"), std::string::npos);
    // Still the one text from the first lock: a failed lock is logged but not shown in the status
    // bar.
    EXPECT_EQ(host.status.size(), 1u);

    host.calls.clear();
    // An expired command still gets its reply of 0, but its coordinates never arrived, so the host
    // must not be asked to lock on them.
    c.expired = true;
    EXPECT_EQ(ServeCommand(host, c), 0);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CommandBytesTest, ClearCalClearsEveryMountThereIs) {
    vez::test::TestMount scope;
    vez::test::TestMount ao("ao");
    ao.m_isAo = true;
    scope.Connect();
    ao.Connect();
    // First the plain setup, with the telescope mount as pMount and no secondary mount.
    pMount = &scope;
    scope.Calibrate(0.0, 1.57, 0.01, 0.01);
    ASSERT_TRUE(scope.IsCalibrated());
    EXPECT_EQ(Serve(host, 22), 0);
    EXPECT_FALSE(scope.IsCalibrated());

    // With an AO, both the AO and the telescope mount behind it.
    pMount = &ao;
    pSecondaryMount = &scope;
    ao.Calibrate(0.0, 1.57, 0.01, 0.01);
    scope.Calibrate(0.0, 1.57, 0.01, 0.01);
    // Both must be calibrated beforehand, or the checks after the command would prove nothing.
    ASSERT_TRUE(ao.IsCalibrated() && scope.IsCalibrated());
    EXPECT_EQ(Serve(host, 22), 0);
    EXPECT_FALSE(ao.IsCalibrated());
    EXPECT_FALSE(scope.IsCalibrated());
}

TEST_F(CommandBytesTest, FlipSimCameraFlipsOnlyTheSimulator) {
    EXPECT_EQ(Serve(host, 23), 0);  // no camera
    vez::test::StubCamera other;
    // The name contains "Simulator" but the object is not a Camera_SimClass, so a search for that
    // word in the name would pick the wrong camera.
    other.CameraName = "Simulator clone";
    pCamera = &other;
    EXPECT_EQ(Serve(host, 23), 0);
    EXPECT_EQ(DebugLogText().find("CamSimulator FlipPierSide: side = "), std::string::npos);

    auto sim = std::make_unique<Camera_SimClass>();
    pCamera = sim.get();
    EXPECT_EQ(Serve(host, 23), 0);
    // The flip is recognised by its log line, which the two earlier calls must not have written.
    EXPECT_NE(DebugLogText().find("CamSimulator FlipPierSide: side = "), std::string::npos);
}

TEST_F(CommandBytesTest, GuideLogNotes) {
    vez::test::TestMount scope;
    pMount = &scope;
    // The notes go into a guiding run's part of the log.
    gGuidingLog.SetLogging(true);
    gGuidingLog.LogGuidingBegin();
    const struct {
        unsigned char code;
        const char* note;
    } cases[] = {{14, "AUTO FIND STAR"}, {16, "FLIP RA CAL"},   {18, "STOP"},
                 {19, "LOOP"},           {20, "START GUIDING"}, {22, "CLEAR CAL"}};
    for (const auto& c : cases) Serve(host, c.code);
    // The log is still open when it is read back, so the notes must already have reached the file.
    const std::string log = vez::test::ReadFileText(gGuidingLog.FileName());
    for (const auto& c : cases)
        EXPECT_NE(log.find(std::string("INFO: Server received ") + c.note + "\n"), std::string::npos) << c.note;
    // Commands without a note write none.
    for (unsigned char code : {1, 2, 5, 10, 17, 21, 23, 24, 99}) Serve(host, code);
    // The whole text is compared, so a line of any kind written by these commands would fail the
    // check.
    EXPECT_EQ(vez::test::ReadFileText(gGuidingLog.FileName()), log);
    // A lock position the command set is noted with the new lock.
    ByteCommand lock;
    lock.code = 15;
    lock.x = 100;
    lock.y = 200;
    ServeCommand(host, lock);
    // The search starts at the old end of the file, so only text added by the lock command can
    // match.
    EXPECT_NE(vez::test::ReadFileText(gGuidingLog.FileName()).find("INFO: SET LOCK POSITION, new lock pos = ", log.size()),
              std::string::npos);
}
