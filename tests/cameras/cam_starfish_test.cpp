// The Starfish camera on the simulated bus: connect, gain, relays, subframes,
// the exposure's waits and interruptions, and pulses from another thread.
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <wx/ffile.h>

#include "cameras/cam_starfish.h"
#include "cameras/fc_cam_funcs.h"
#include "core/usimage.h"
#include "core/vez_paths.h"
#include "cyusb/cyusb_sim.h"
#include "support/driver_harness.h"
#include "support/test_env.h"

using cyusb::SimStarfishBus;

namespace {

// Command numbers as the bus records them, named where the tests count, filter or compare them
// repeatedly. Others, such as 12 and 22, stand as plain numbers in the expectations.
const uint16_t kGetState = 8, kGetFrame = 20, kAbort = 7, kPulse = 16;

class Starfish : public ::testing::Test {
protected:
    // The two small firmware files have to be in place before Connect. Both wxFFile objects close
    // at the end of this function, so their contents are on disk by then.
    void SetUp() override {
        const wxString folder = vez::UserFilesFolder() + "/fishcamp";
        ASSERT_TRUE(vez::MakeFolder(folder));
        wxFFile hex(folder + "/gdr_usb.hex", "wb");
        // Binary mode keeps the \r\n line ends as written. The last byte of a record is its
        // checksum, so changed data needs a new one: 4 + 1 + 2 + 3 + 4 = 14, and 256 - 14 = 242,
        // which is F2.
        hex.Write(wxString(":0400000001020304F2\r\n:00000001FF\r\n"));
        wxFFile srec(folder + "/Guider_mono_rev01_intel.srec", "wb");
        srec.Write(wxString("S9030000FC\n"));
    }
    void TearDown() override { cam.Disconnect(); }

    // Connects to the simulated guider and forgets what that sent.
    void Connect() {
        ASSERT_FALSE(cam.Connect());
        // Tests compare exact packet and sleep lists, so what the connect sent and slept must not
        // be left in them.
        bus.ClearRecords();
        h.clock.ClearSleeps();
    }
    // The commands sent, without the state polls.
    std::vector<uint16_t> CommandsBesidesPolls() const {
        // The number of polls varies with how long the bus reports busy. Leaving them out lets a
        // test compare the order of the other commands exactly.
        std::vector<uint16_t> out;
        for (uint16_t c : bus.Commands())
            if (c != kGetState) out.push_back(c);
        return out;
    }
    int Count(uint16_t command) const {
        int n = 0;
        for (uint16_t c : bus.Commands()) n += c == command;
        return n;
    }

    // The order of these members matters. The scoped installation points at the bus and so follows
    // it, and the camera comes last so that it is destroyed while the bus is still installed.
    vez::test::DriverHarness h;
    SimStarfishBus bus;
    cyusb::ScopedBus installed{&bus};
    Camera_StarfishClass cam;
};

}  // namespace

TEST_F(Starfish, ConnectFindsTheGuiderAndSetsItUp) {
    // Has to be set before Connect, which asks with command 19 before it sends the cooler setting
    // with command 18.
    bus.SetReplyWord(19, 8, 1);  // the cooler's supply is good
    EXPECT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(cam.CameraName, "Fishcamp Starfish");
    EXPECT_EQ(cam.FullSize, wxSize(1280, 1024));
    EXPECT_TRUE(cam.HasSubFrames && cam.HasGainControl && cam.GuideOutputPresent);
    const std::vector<SimStarfishBus::Packet> packets = bus.Packets();
    // Guards the indexing from the end below: with fewer than three packets, size() - 3 would wrap
    // around. Only the last three are compared, so the default registers sent before them can
    // change without breaking this test.
    ASSERT_GE(packets.size(), 3u);
    // after the default registers: read mode 0, format 4, then the cooler at 10
    EXPECT_EQ(packets[packets.size() - 3].command, 22);
    EXPECT_EQ(packets[packets.size() - 3].params, (std::vector<uint16_t>{0xFFFF, 0, 4, 0xFFFF}));
    EXPECT_EQ(packets[packets.size() - 2].command, 19);
    EXPECT_EQ(packets.back().command, 18);
    EXPECT_EQ(packets.back().params, std::vector<uint16_t>{10});

    // disconnecting closes the client: the next connect finds the camera again
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_FALSE(cam.Connect());
}

// No bus is installed here. Having no camera is reported by the return value alone, with neither
// alert nor box, and a Disconnect without a connection still counts as success.
TEST(StarfishWithoutCamera, ConnectFailsSilently) {
    vez::test::DriverHarness h;
    Camera_StarfishClass cam;
    EXPECT_TRUE(cam.Connect());
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_TRUE(h.services.Alerts().empty());
    EXPECT_TRUE(h.services.Boxes().empty());
    EXPECT_FALSE(cam.Disconnect());
}

// The pairs straddle the jumps in the mapping: 24 gives 32 but 25 gives 81, and 56 gives 96 before
// 57 gives 97. Gains 1 and 24 are both raised by 8. From 25 to 56 the values fit one step for two
// units of gain: 50 gives 81 + 25 / 2 = 93. At the top, 95 and 100 share 103.
TEST_F(Starfish, GainGoesToRegister53) {
    struct Case {
        int gain;
        uint16_t value;
    } cases[] = {{95, 103}, {50, 93}, {24, 32}, {25, 81}, {1, 9}, {56, 96}, {57, 97}, {100, 103}};
    for (const Case& c : cases) EXPECT_EQ(Camera_StarfishClass::GainRegisterValue(c.gain), c.value) << c.gain;
    Connect();
    cam.GuideCameraGain = 95;
    // The register is written by PrepareCapture, before and apart from an exposure.
    cam.PrepareCapture();
    EXPECT_EQ(bus.Register(53), 103);
}

TEST_F(Starfish, PulsesCloseTheDirectionsRelayAndReturnAtOnce) {
    Connect();
    // Indexed by direction. The last two are swapped, so direction 2 closes relay 3 and direction
    // 3 closes relay 2.
    const int relays[] = {0, 1, 3, 2};  // north, south, east, west
    for (int direction = 0; direction < 4; ++direction) {
        bus.ClearRecords();
        EXPECT_FALSE(cam.ST4PulseGuideScope(direction, 40000));
        ASSERT_EQ(bus.Packets().size(), 1u);
        EXPECT_EQ(bus.Packets()[0].command, kPulse);
        EXPECT_EQ(bus.Packets()[0].params,
                  (std::vector<uint16_t>{static_cast<uint16_t>(relays[direction]), 7232, 0, 0}));
    }
    // Checked over all four pulses together: neither the clock nor the host was asked to wait, so
    // the caller is free while the relay is closed.
    EXPECT_TRUE(h.clock.Sleeps().empty());
    EXPECT_TRUE(h.host.Sleeps().empty());
    EXPECT_TRUE(cam.ST4PulseGuideScope(4, 100)) << "no such direction";
}

TEST_F(Starfish, ASubframeSendsItsRegionOnceAndLandsInPlace) {
    Connect();
    cam.UseSubframes = true;
    const wxRect subframe(100, 200, 50, 40);
    // Builds the data as the camera delivers it: each row has 16 reference samples of 100 in front
    // of its 50 image samples. The image values rise by one per pixel, so a shifted row or column
    // would show up in the pixel checks.
    std::vector<uint16_t> wide;
    for (int r = 0; r < 40; ++r) {
        wide.insert(wide.end(), 16, 100);
        for (int c = 0; c < 50; ++c) wide.push_back(static_cast<uint16_t>(1000 + r * 50 + c));
    }
    bus.SetFrame(wide);
    usImage img;
    EXPECT_FALSE(cam.CaptureFrame(1000, img, subframe, false));
    const std::vector<uint16_t> first = CommandsBesidesPolls();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), 12);
    // in extra-columns mode the right edge takes the 16 reference columns
    EXPECT_EQ(bus.Packets()[0].params, (std::vector<uint16_t>{100, 200, 149 + 16, 239}));
    // 40 rows of 66 samples at two bytes each make 5280 bytes. The reference samples are read
    // along with the image but do not reach it.
    EXPECT_EQ(bus.BulkInLengths().back(), 40 * (50 + 16) * 2);
    EXPECT_EQ(img.Size, wxSize(1280, 1024));
    EXPECT_EQ(img.Subframe, subframe);
    EXPECT_EQ(img.PixelAt(100, 200), 1000);
    // The last pixel of the subframe holds 1000 + 1950 + 49 = 2999. The image keeps its full size,
    // and the pixel just left of the subframe stays 0.
    EXPECT_EQ(img.PixelAt(149, 239), 1000 + 39 * 50 + 49);
    EXPECT_EQ(img.PixelAt(99, 200), 0);

    // the same subframe again: no region of the driver's own, only the one
    // the integration time re-sends
    bus.ClearRecords();
    // The first capture began with command 12. This one begins with 22, since the region has not
    // changed.
    EXPECT_FALSE(cam.CaptureFrame(1000, img, subframe, false));
    EXPECT_EQ(CommandsBesidesPolls(), (std::vector<uint16_t>{22, 12, 5, 6, kGetFrame}));

    // subframes off: the full frame is sent once after the change
    cam.UseSubframes = false;
    bus.ClearRecords();
    // The rectangle is still passed but ignored while subframes are off, so the region is the
    // whole sensor, with the right edge at 1279 + 16 = 1295.
    EXPECT_FALSE(cam.CaptureFrame(1000, img, subframe, false));
    EXPECT_EQ(bus.Packets()[0].command, 12);
    EXPECT_EQ(bus.Packets()[0].params, (std::vector<uint16_t>{0, 0, 1279 + 16, 1023}));
    EXPECT_TRUE(img.Subframe.IsEmpty());
    bus.ClearRecords();
    EXPECT_FALSE(cam.CaptureFrame(1000, img, wxRect(), false));
    EXPECT_EQ(CommandsBesidesPolls().front(), 22);
}

TEST_F(Starfish, ExposureWaitsThenPollsEvery50Ms) {
    Connect();
    bus.SetBusyPolls(2);
    usImage img;
    // 100 ms: no sleep before the polls
    EXPECT_FALSE(cam.CaptureFrame(100, img, wxRect(), false));
    EXPECT_TRUE(h.host.Sleeps().empty());
    // Two busy answers and a clear one make three polls. A pause of 50 ms follows each busy answer
    // and none follows the clear one.
    EXPECT_EQ(h.clock.Sleeps(), (std::vector<int>{10, 50, 10, 50, 10})) << "each poll pauses 10 ms itself";
    EXPECT_EQ(Count(kGetState), 3);

    // 1000 ms: a wait of 900 ms that a stop or terminate ends, then the polls
    h.clock.ClearSleeps();
    EXPECT_FALSE(cam.CaptureFrame(1000, img, wxRect(), false));
    ASSERT_EQ(h.host.Sleeps().size(), 1u);
    EXPECT_EQ(h.host.Sleeps()[0].ms, 900);
    EXPECT_EQ(h.host.Sleeps()[0].mask, 3u);
}

// With a state that never clears, only the time limit can end the capture, and not before the
// exposure plus the timeout has passed. No frame is requested then, and the camera is left
// disconnected.
TEST_F(Starfish, AStateThatNeverClearsEndsInATimeout) {
    Connect();
    bus.SetBusyPolls(-1);
    usImage img;
    const int64_t start = h.clock.MonotonicMs();
    EXPECT_TRUE(cam.CaptureFrame(500, img, wxRect(), false));
    ASSERT_EQ(h.services.Alerts().size(), 1u);
    EXPECT_NE(h.services.Alerts()[0].find("Camera timeout during capture"), std::string::npos);
    EXPECT_GT(h.clock.MonotonicMs() - start, 500 + cam.GetTimeoutMs());
    EXPECT_EQ(Count(kGetFrame), 0);
    EXPECT_FALSE(cam.DeviceConnected);
}

TEST_F(Starfish, StopAbortsTheExposureAndTerminateEndsAtOnce) {
    vez::test::StartDebugLog();
    Connect();
    usImage img;
    // A 1000 ms exposure starts with a wait of 900 ms, so a stop at 300 ms falls inside it. That
    // is why no state poll is counted.
    h.host.ScheduleStop(h.clock.MonotonicMs() + 300);
    EXPECT_TRUE(cam.CaptureFrame(1000, img, wxRect(), false));
    EXPECT_EQ(Count(kAbort), 1);
    EXPECT_EQ(Count(kGetFrame), 0);
    EXPECT_EQ(Count(kGetState), 0);
    EXPECT_NE(vez::test::DebugLogText().find("Starfish: StopExposure"), std::string::npos);

    bus.ClearRecords();
    // The stop request of the previous part would otherwise still be pending and end this capture
    // instead of the terminate.
    h.host.ClearRequests();
    h.host.ScheduleTerminate(h.clock.MonotonicMs() + 300);
    EXPECT_TRUE(cam.CaptureFrame(1000, img, wxRect(), false));
    EXPECT_EQ(Count(kAbort), 0);
    EXPECT_EQ(Count(kGetFrame), 0);

    // a stop while polling aborts too
    bus.ClearRecords();
    h.host.ClearRequests();
    bus.SetBusyPolls(-1);
    // A 100 ms exposure has no wait before its polls, so a stop at 150 ms arrives while polling.
    // The missing alert tells this end apart from a timeout.
    h.host.ScheduleStop(h.clock.MonotonicMs() + 150);
    EXPECT_TRUE(cam.CaptureFrame(100, img, wxRect(), false));
    EXPECT_EQ(Count(kAbort), 1);
    EXPECT_TRUE(h.services.Alerts().empty());
}

TEST_F(Starfish, PulsesFromAnotherThreadNeverInterleaveWithACapture) {
    Connect();
    bus.SetBusyPolls(40);
    std::atomic<bool> done{false};
    std::atomic<int> pulses{0};
    std::thread guider([&] {
        while (!done) {
            cam.ST4PulseGuideScope(pulses % 4, 200);
            ++pulses;
        }
    });
    usImage img;
    // Failures are collected and checked after the join. An ASSERT that returned while the thread
    // was still joinable would end the whole program.
    bool failed = false;
    for (int i = 0; i < 3; ++i) failed |= cam.CaptureFrame(100, img, wxRect(), false);
    done = true;
    guider.join();
    EXPECT_FALSE(failed);
    // Without at least one pulse the two checks below would pass with nothing having competed for
    // the bus.
    EXPECT_GT(pulses.load(), 0);
    EXPECT_FALSE(bus.Interleaved());
    EXPECT_EQ(bus.Calls().MaxInFlight(), 1);
}
