// The long-exposure webcams: the timing of one exposure and the choice of
// the brightest of three frames, the control words of the three switching
// devices, and each variant's connect and its failures.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/msgdlg.h>

#include "cameras/cam_LELXUSBWebcam.h"
#include "cameras/cam_LEParallelWebcam.h"
#include "cameras/cam_LESerialWebcam.h"
#include "cameras/webcam_fixture.h"
#include "core/configuration.h"
#include "core/parallel_port.h"
#include "core/serial_port.h"
#include "lxusb/lxusb.h"
#include "cameras/le_port_fakes.h"
#include "support/test_env.h"

namespace {

using Strings = std::vector<std::string>;
using vez::test::FrameSumming;
using vez::test::Sum;

// The shared long exposure with its control words recorded, each with the
// number of plain waits before it.
class RecordingLE : public Camera_LEWebcamClass {
public:
    explicit RecordingLE(vez::test::DriverClock& clock) : Camera_LEWebcamClass(0), m_clock(clock) {}
    // Returns false, the code's sign of success, so the capture goes through its whole sequence
    // without any hardware. The wait count is the length of the clock's sleep list at that moment,
    // so it is relative to the last ClearSleeps and shows which waits came before each word.
    bool LEControl(int actions) override {
        words.push_back(actions);
        waitsBefore.push_back(static_cast<int>(m_clock.Sleeps().size()));
        return false;
    }
    std::vector<int> words;
    std::vector<int> waitsBefore;

private:
    vez::test::DriverClock& m_clock;
};

// Joins the recording camera to the webcam bench, which supplies the prompts, the fake video kit
// and the clock. The destructor disconnects while cam and the bench are both still alive, so a
// test may end while still connected.
class LongExposure : public ::testing::Test, public vez::test::WebcamBench {
protected:
    LongExposure() { vez::test::StartDebugLog(); }
    ~LongExposure() override { cam.Disconnect(); }
    // Brings the camera to a streaming state and then forgets what connecting recorded: the idle
    // word and any sleeps would otherwise shift every index a test compares. The ASSERT leaves
    // only this helper, not the calling test.
    void Connect() {
        h.prompts.AnswerChoices({0, 0});
        ASSERT_FALSE(cam.Connect());
        StreamFrames();
        clock.ClearSleeps();
        cam.words.clear();
        cam.waitsBefore.clear();
    }
    // Three frames too dim to count, each followed by the two dark frames
    // that end its wait and the one that acknowledges the stop; frame k's
    // pixels lie from k * 1000 on.
    void QueueThreeFrames(int sum1, int sum2, int sum3) {
        // Each exposure frame takes four queue places, itself and three dark ones, so one capture
        // uses twelve. The offset k * 1000 keeps the lit pixels of the three frames apart as long
        // as no sum exceeds 1000.
        const int sums[] = {sum1, sum2, sum3};
        for (int k = 0; k < 3; k++) {
            kit.QueueFrame(FrameSumming(sums[k], k * 1000));
            kit.QueueUniform(0, 3);
        }
    }

    // The clock belongs to a base class, so it is built before the camera and destroyed after it,
    // and the reference held by the camera stays valid.
    RecordingLE cam{clock};
};

}  // namespace

TEST_F(LongExposure, ConnectLeavesTheLinesIdleAndAFailedVideoConnectSendsNothing) {
    EXPECT_EQ(cam.CameraName, "Generic LE Webcam");
    EXPECT_TRUE(cam.HasReadDelay);
    h.prompts.AnswerChoices({0, 0});
    ASSERT_FALSE(cam.Connect());
    // A successful connect sends exactly one word, the idle word 0xA9, so the lines are at rest
    // before the first exposure.
    EXPECT_EQ(cam.words, std::vector<int>{0xA9});
    EXPECT_EQ(cam.CameraName, "Cam A");
    cam.Disconnect();

    cam.words.clear();
    // The two answers given above were used up by the first connect, so this one gets none. The
    // base camera fails first and no control word may follow, since the lines are driven only
    // after the video has opened.
    EXPECT_TRUE(cam.Connect());  // the device list is cancelled
    EXPECT_TRUE(cam.words.empty());
    EXPECT_NE(vez::test::DebugLogText().find("Error thrown from cam_LEwebcam:"), std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("->Unable to open base class camera"), std::string::npos);
}

// An exposure longer than 400 ms is split in two: 0x354 for all but the last 400 ms, then 0x34A
// for those 400 ms. So 2000 gives waits of 1600 and 400, and 401 gives 1 and 400. At 400 or less
// the first word is left out and 0x34A covers the whole time. 0xB8 then ends the exposure, the
// read delay follows unless it is 0, and 0xA9 idles the lines once the frames are in.
TEST_F(LongExposure, TheWordsAndWaitsOfAnExposureFollowItsLength) {
    Connect();
    const struct {
        int durationMs;
        int readDelay;
        std::vector<int> words;
        std::vector<int> waits;  // the plain waits before the frames
    } cases[] = {
        {2000, 150, {0x354, 0x34A, 0xB8, 0xA9}, {1600, 400, 150}},
        {401, 150, {0x354, 0x34A, 0xB8, 0xA9}, {1, 400, 150}},
        {400, 150, {0x34A, 0xB8, 0xA9}, {400, 150}},
        {300, 0, {0x34A, 0xB8, 0xA9}, {300}},
    };
    for (const auto& c : cases) {
        cam.words.clear();
        cam.waitsBefore.clear();
        clock.ClearSleeps();
        cam.ReadDelay = c.readDelay;
        // The sums rise, so the third frame wins and the image must add up to 30 in each case,
        // whatever the timing.
        QueueThreeFrames(10, 20, 30);
        usImage img;
        EXPECT_FALSE(cam.CaptureFrame(c.durationMs, img, wxRect(), false)) << c.durationMs;
        EXPECT_EQ(cam.words, c.words) << c.durationMs;
        const std::vector<int> sleeps = clock.Sleeps();
        const size_t n = c.waits.size();
        // The twelve further sleeps are the frame polls, one for each queued frame. This is an
        // ASSERT because the range built from begin() + n below would run past the end of a
        // shorter list.
        ASSERT_GE(sleeps.size(), n + 12);
        EXPECT_EQ(std::vector<int>(sleeps.begin(), sleeps.begin() + n), c.waits) << c.durationMs;
        // each word before its wait; the idle word after the three frames' twelve polls
        for (size_t i = 0; i + 1 < c.words.size(); i++) EXPECT_EQ(cam.waitsBefore[i], static_cast<int>(i));
        // The idle word must come after the last poll. With the case 300 ms and no read delay n is
        // 1, so thirteen waits stand before it; sending it earlier would change the lines while
        // frames are still being read.
        EXPECT_EQ(cam.waitsBefore.back(), static_cast<int>(n + 12));
        EXPECT_EQ(Sum(img), 30u);
    }
}

TEST_F(LongExposure, TheBrightestOfThreeFramesIsKeptAndTiesGoToTheFirst) {
    Connect();
    // The second or third frame is taken only when its sum is strictly above both others; in all
    // other cases the first is kept. So {10, 20, 20} expects frame 0, as neither later frame beats
    // the other, and {10, 30, 20} expects frame 1.
    const struct {
        int sums[3];
        int chosen;
    } cases[] = {
        {{10, 20, 20}, 0}, {{10, 30, 20}, 1}, {{30, 30, 10}, 0}, {{10, 20, 30}, 2}, {{40, 20, 30}, 0},
    };
    for (const auto& c : cases) {
        vez::test::StartDebugLog();
        QueueThreeFrames(c.sums[0], c.sums[1], c.sums[2]);
        usImage img;
        ASSERT_FALSE(cam.CaptureFrame(100, img, wxRect(), false));
        EXPECT_EQ(img.Size, wxSize(640, 480));
        EXPECT_EQ(Sum(img), static_cast<uint64_t>(c.sums[c.chosen]));
        // The sum alone cannot tell frames 0 and 1 apart in {30, 30, 10}. The position can: frame
        // k is lit from pixel k * 1000 on, so this pixel is set only in the chosen frame.
        EXPECT_EQ(img.Pixels[c.chosen * 1000], 1) << c.sums[0] << " " << c.sums[1] << " " << c.sums[2];
        const std::string line =
            wxString::Format("sum1=%d sum2=%d sum3=%d", c.sums[0], c.sums[1], c.sums[2]).ToStdString();
        EXPECT_NE(vez::test::DebugLogText().find(line), std::string::npos) << line;
    }
}

TEST_F(LongExposure, AFailedFrameFailsTheCaptureAndStillIdlesTheLines) {
    // 65536 x 65536 is 4294967296 pixels, one more than a 32-bit unsigned count can hold. The
    // device still connects, so the failure first appears when the capture takes its first frame.
    kit.devices = {{"Huge", true, true, {{65536, 65536, "GREY"}}}};
    Connect();
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(1000, img, wxRect(), false));
    // The control sequence is complete although the first frame failed: the idle word is sent on
    // the failure path too, so the switching device does not stay in the 0xB8 state. The capture
    // then disconnects the camera.
    EXPECT_EQ(cam.words, (std::vector<int>{0x354, 0x34A, 0xB8, 0xA9}));
    EXPECT_NE(vez::test::DebugLogText().find("->CaptureOneFrame(frame1) failed"), std::string::npos);
    EXPECT_FALSE(cam.DeviceConnected);
}

namespace {

// The three variants on one bench: a simulated LX USB adapter and recording
// parallel and serial ports from the port factories.
class Variants : public ::testing::Test, public vez::test::WebcamBench {
protected:
    Variants() { vez::test::StartDebugLog(); }

    // Connects a variant through its video device.
    bool ConnectVideo(GuideCamera& cam) {
        // One connect uses up both answers, so they are queued again for each attempt.
        h.prompts.AnswerChoices({0, 0});
        return cam.Connect();
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }

    lxusb::SimLxUsbAdapter adapter;
    vez::test::ParallelPortRecord parallel;
    vez::test::SerialPortRecord serial;
    // Takes both port records, so they are declared before it and outlive it.
    vez::test::ScopedPortMakers makers{parallel, serial};
};

}  // namespace

// One stream at a time: each variant is connected on its own.
TEST_F(Variants, EachVariantTurnsTheControlWordsIntoItsLines) {
    // The order of the rows matters for the LX USB column, because the adapter keeps its lines
    // from one word to the next. 0xB8 leaves the phase at the 4 written by 0x34A, and 0x100
    // changes only the first line of the state left by 0xA9. 0xB8 carries both amplifier bits,
    // 0x08 for off and 0x10 for on, and off wins. The serial column has no amplifier-on call
    // because "Use Amp" is not set here.
    const struct {
        int word;
        const char* parallel;  // clear, set
        const char* lxusb;     // first, second, third line, amplifier, phase
        Strings serial;
    } cases[] = {
        {0x354, "0, 13", "2, 2, 2, 2, 3", {"RTS 1"}},
        {0x34A, "4, 9", "2, 2, 2, 1, 4", {"DTR 0", "RTS 1"}},
        {0xB8, "13, 0", "1, 1, 1, 1, 4", {"DTR 0", "RTS 0"}},
        {0xA9, "13, 0", "1, 1, 1, 1, 2", {"DTR 0", "RTS 0"}},
        // the words address only some of the lines: the rest keep what was read
        {0x100, "0, 1", "2, 1, 1, 1, 2", {"RTS 1"}},
        {0x010, "0, 4", "2, 1, 1, 2, 2", {}},
    };

    parallel.choice = "LPT1 - 0x378";
    Camera_LEParallelWebcamClass par(0);
    ASSERT_FALSE(ConnectVideo(par));
    for (const auto& c : cases) {
        // Drops the idle word sent by the connect, so that only the calls of the word under test
        // are compared.
        parallel.calls.clear();
        EXPECT_FALSE(par.LEControl(c.word));
        EXPECT_EQ(parallel.calls, Strings{std::string("Manipulate ") + c.parallel}) << c.word;
    }
    par.Disconnect();

    Profile().PutString("/camera/serialLEWebcam/serialport", "ttyUSB0");
    Camera_LESerialWebcamClass ser(0);
    ASSERT_FALSE(ConnectVideo(ser));
    for (const auto& c : cases) {
        serial.calls.clear();
        EXPECT_FALSE(ser.LEControl(c.word));
        EXPECT_EQ(serial.calls, c.serial) << c.word;
    }
    ser.Disconnect();

    Camera_LELxUsbWebcamClass lx(0);
    ASSERT_FALSE(ConnectVideo(lx));
    // The words write none of these values, so a line that 0x354 failed to set would show up as a
    // 5 or 7 in the first row.
    adapter.lines = lxusb::Lines{5, 5, 5, 5, 7};
    for (const auto& c : cases) {
        adapter.log.Clear();
        EXPECT_FALSE(lx.LEControl(c.word));
        // Each word is a read followed by one write of all the lines; that is how lines not named
        // by the word keep their state.
        EXPECT_EQ(adapter.log.Names(), (Strings{"GetAll", "SetAll"})) << c.word;
        EXPECT_EQ(adapter.log.ArgsOf("SetAll"), Strings{c.lxusb}) << c.word;
    }
}

TEST_F(Variants, TheSerialLinesFollowTheirConfiguration) {
    // The camera is built before any setting is stored and is used for all the cases, so the
    // settings must be taken up no earlier than Connect. Hence the disconnect at the end of each
    // round.
    Camera_LESerialWebcamClass ser(0);
    const struct {
        int config;
        bool inverted;
        bool useAmp;
        // The amplifier line is driven before the exposure line. Inverted logic switches on with 1
        // and normal logic with 0: for 0x90 the start of the exposure is "DTR 0" and its end "DTR
        // 1".
        Strings on354, on34A, onB8;
    } cases[] = {
        // the amplifier switched on only with "Use Amp", off always
        {0x63, true, true, {"DTR 1", "RTS 1"}, {"DTR 0", "RTS 1"}, {"DTR 0", "RTS 0"}},
        // normal logic, exposure on DTR, amplifier on RTS
        {0x90, false, true, {"RTS 0", "DTR 0"}, {"RTS 1", "DTR 0"}, {"RTS 1", "DTR 1"}},
        // no exposure line: only the amplifier is ever driven
        {0x40, true, false, {}, {"DTR 0"}, {"DTR 0"}},
        // DTR wins where both lines are named
        {0xF0, true, true, {"DTR 1", "DTR 1"}, {"DTR 0", "DTR 1"}, {"DTR 0", "DTR 0"}},
    };
    for (const auto& c : cases) {
        Profile().PutInt("/camera/serialLEWebcam/SignalConfig", c.config);
        Profile().PutBoolean("/camera/serialLEWebcam/InvertedLogic", c.inverted);
        Profile().PutBoolean("/camera/serialLEWebcam/UseAmp", c.useAmp);
        ASSERT_FALSE(ConnectVideo(ser));
        const std::pair<int, const Strings*> words[] = {{0x354, &c.on354}, {0x34A, &c.on34A}, {0xB8, &c.onB8}};
        for (const auto& w : words) {
            serial.calls.clear();
            EXPECT_FALSE(ser.LEControl(w.first));
            EXPECT_EQ(serial.calls, *w.second) << c.config << " " << w.first;
        }
        ser.Disconnect();
    }
}

TEST_F(Variants, WithoutAnExposureLineTheCaptureKeepsItsTiming) {
    // This value names neither an exposure nor an amplifier line. The control words then succeed
    // without touching the port, and a 1000 ms exposure still splits into 600 and 400 before the
    // read delay.
    Profile().PutInt("/camera/serialLEWebcam/SignalConfig", 0x03);
    Camera_LESerialWebcamClass ser(0);
    ASSERT_FALSE(ConnectVideo(ser));
    StreamFrames();
    clock.ClearSleeps();
    serial.calls.clear();
    ser.ReadDelay = 150;
    usImage img;
    EXPECT_FALSE(ser.CaptureFrame(1000, img, wxRect(), false));
    EXPECT_TRUE(serial.calls.empty());
    const std::vector<int> sleeps = clock.Sleeps();
    ASSERT_GE(sleeps.size(), 3u);
    EXPECT_EQ(std::vector<int>(sleeps.begin(), sleeps.begin() + 3), (std::vector<int>{600, 400, 150}));
}

TEST_F(Variants, ALineThatCannotBeSetFailsWithItsStep) {
    // Without this setting the amplifier-on word 0x10 would make no port call, and so could not
    // fail.
    Profile().PutBoolean("/camera/serialLEWebcam/UseAmp", true);
    Camera_LESerialWebcamClass ser(0);
    ASSERT_FALSE(ConnectVideo(ser));
    serial.failLines = true;
    // Each word has a single bit, so it reaches a single step, and the logged reason must name
    // that step.
    const struct {
        int word;
        const char* reason;
    } cases[] = {
        {0x08, "LESerialWebcamClass::LEControl: Exposure Amp OFF, SetDTR failed"},
        {0x10, "LESerialWebcamClass::LEControl: Exposure Amp ON, SetDTR failed"},
        {0x80, "LESerialWebcamClass::LEControl: Exposure stop, SetRTS failed"},
        {0x100, "LESerialWebcamClass::LEControl: Exposure start, SetRTS failed"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(ser.LEControl(c.word));
        EXPECT_NE(vez::test::DebugLogText().find(std::string("->") + c.reason), std::string::npos) << c.reason;
    }
    ser.Disconnect();
    // Disconnecting gives up the port, and a word sent afterwards must report an error instead of
    // using it.
    EXPECT_TRUE(ser.LEControl(0x100));  // no port

    parallel.choice = "LPT1 - 0x378";
    Camera_LEParallelWebcamClass par(0);
    ASSERT_FALSE(ConnectVideo(par));
    parallel.failManipulate = true;
    EXPECT_TRUE(par.LEControl(0xA9));
    EXPECT_NE(vez::test::DebugLogText().find("->LEParallelWebcamClass::LEControl: ReadByte failed"), std::string::npos);
}

TEST_F(Variants, TheLxUsbAdapterOpensBeforeTheVideoAndClosesAfterAnyFailure) {
    {
        Camera_LELxUsbWebcamClass lx(0);
        EXPECT_EQ(lx.CameraName, "Usb USB Webcam");
        ASSERT_FALSE(ConnectVideo(lx));
        // The adapter is opened and reset before the video connects; the final read and write come
        // from the idle word.
        EXPECT_EQ(adapter.log.Names(), (Strings{"Open", "Reset", "GetAll", "SetAll"}));
        EXPECT_EQ(adapter.log.ArgsOf("SetAll"), Strings{"1, 1, 1, 1, 2"});
        adapter.log.Clear();
        EXPECT_FALSE(lx.Disconnect());
        EXPECT_EQ(adapter.log.Names(), (Strings{"Reset", "Close"}));
        EXPECT_EQ(kit.LiveCaptures(), 0);
    }

    // Cleared after the first camera's scope has ended, so nothing its destructor may log is
    // counted below.
    adapter.log.Clear();
    kit.log.Clear();
    adapter.opens = false;
    Camera_LELxUsbWebcamClass lx(0);
    EXPECT_TRUE(ConnectVideo(lx));
    EXPECT_EQ(h.services.BoxMessages(), Strings{"Unable to open LXUSB device"});
    EXPECT_EQ(h.services.Boxes()[0].caption, "Error");
    EXPECT_EQ(h.services.Boxes()[0].style, wxOK | wxICON_ERROR);
    EXPECT_NE(vez::test::DebugLogText().find("Error thrown from cam_LELXUSBWebcam:"), std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("->LXUSB_Open failed"), std::string::npos);
    // Even when opening fails, the clean-up resets and closes the adapter, and the video kit is
    // never initialised.
    EXPECT_EQ(adapter.log.Names(), (Strings{"Open", "Reset", "Close"}));
    EXPECT_EQ(kit.log.Count("Init"), 0);

    // the video device failing closes the adapter too
    adapter.opens = true;
    adapter.log.Clear();
    kit.failing = {"Init"};
    EXPECT_TRUE(ConnectVideo(lx));
    EXPECT_NE(vez::test::DebugLogText().find("->base class Connect() failed"), std::string::npos);
    // The first Reset belongs to the opening and the second to the clean-up after the video
    // failure.
    EXPECT_EQ(adapter.log.Names(), (Strings{"Open", "Reset", "Reset", "Close"}));
    EXPECT_EQ(kit.LiveCaptures(), 0);
}

TEST_F(Variants, TheParallelPortIsChosenStoredAndReleased) {
    Profile().PutString("/camera/parallelLEWebcam/parallelport", "LPT2 - 0x278");
    Camera_LEParallelWebcamClass par(0);
    EXPECT_EQ(par.CameraName, "Parallel LE Webcam");

    // no choice
    EXPECT_TRUE(ConnectVideo(par));
    // The stored port is passed to the selection as its starting value.
    EXPECT_EQ(parallel.selectedFrom, Strings{"LPT2 - 0x278"});
    EXPECT_NE(vez::test::DebugLogText().find("Camera_LEParallelWebcamClass::Connect: parallel port choice is: "),
              std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("->no parallel port selected"), std::string::npos);
    EXPECT_EQ(parallel.alive, 0);
    EXPECT_TRUE(h.services.Boxes().empty());

    // a port that does not connect is not stored
    parallel.choice = "LPT1 - 0x378";
    parallel.failConnect = true;
    EXPECT_TRUE(ConnectVideo(par));
    EXPECT_NE(vez::test::DebugLogText().find("->LEParallelWebcamClass::Connect: parallel port connect failed"),
              std::string::npos);
    // The new choice is stored only once the port has connected, so a failed attempt leaves the
    // last working name in the profile.
    EXPECT_EQ(Profile().GetString("/camera/parallelLEWebcam/parallelport", ""), "LPT2 - 0x278");
    EXPECT_EQ(parallel.alive, 0);

    parallel.failConnect = false;
    ASSERT_FALSE(ConnectVideo(par));
    // The same name twice: the refused attempt above and this successful one.
    EXPECT_EQ(parallel.connected, (Strings{"LPT1 - 0x378", "LPT1 - 0x378"}));
    EXPECT_EQ(Profile().GetString("/camera/parallelLEWebcam/parallelport", ""), "LPT1 - 0x378");
    EXPECT_EQ(parallel.alive, 1);
    EXPECT_EQ(parallel.calls, Strings{"Manipulate 13, 0"});  // idle
    EXPECT_FALSE(par.Disconnect());
    EXPECT_EQ(parallel.alive, 0);

    // The port factory now yields no object, which must end in a reported failure and not in a
    // call through a null pointer.
    parallel.makeNone = true;
    EXPECT_TRUE(ConnectVideo(par));
    EXPECT_NE(vez::test::DebugLogText().find("->LEParallelWebcamClass::Connect: parallel port is NULL"),
              std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("Error thrown from cam_LEParallelWebcam:"), std::string::npos);
}

TEST_F(Variants, TheSerialPortOpensAt2400BaudWithoutHandshake) {
    Profile().PutString("/camera/serialLEWebcam/serialport", "ttyUSB7");
    {
        Camera_LESerialWebcamClass ser(0);
        EXPECT_EQ(ser.CameraName, "Serial LE Webcam");
        EXPECT_EQ(ser.PropertyDialogMode, 3);
        ASSERT_FALSE(ConnectVideo(ser));
        EXPECT_EQ(serial.connected, Strings{"ttyUSB7 2400 8 1 0 0 0"});
        EXPECT_EQ(serial.alive, 1);
        // The idle word 0xA9 switches the amplifier off first, then ends the exposure.
        EXPECT_EQ(serial.calls, (Strings{"DTR 0", "RTS 0"}));  // idle
    }
    EXPECT_EQ(serial.alive, 0);  // the destructor disconnects

    Camera_LESerialWebcamClass ser(0);
    serial.failConnect = true;
    EXPECT_TRUE(ConnectVideo(ser));
    EXPECT_NE(vez::test::DebugLogText().find("->LESerialWebcamClass::Connect: serial port connect failed"),
              std::string::npos);
    EXPECT_EQ(serial.alive, 0);

    serial.failConnect = false;
    // The serial port connects but the video does not, so the port already opened has to be
    // released again.
    kit.failing = {"Init"};
    EXPECT_TRUE(ConnectVideo(ser));
    EXPECT_NE(vez::test::DebugLogText().find("Error thrown from cam_LESerialWebcam:"), std::string::npos);
    EXPECT_EQ(serial.alive, 0);
    EXPECT_EQ(kit.LiveCaptures(), 0);

    // The video is still set to fail, yet the error logged is the port's: the port is made before
    // the video is tried.
    serial.makeNone = true;
    EXPECT_TRUE(ConnectVideo(ser));
    EXPECT_NE(vez::test::DebugLogText().find("->LESerialWebcamClass::Connect: serial port is NULL"), std::string::npos);
}
