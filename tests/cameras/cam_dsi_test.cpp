// The DSI camera on simulated DSIs: choosing and opening a camera, its
// set-up, the gain, the worker's wait for the read-out thread, the frame
// processing of each model, and a read-out that never delivers.
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <vector>

#include "cameras/cam_dsi.h"
#include "cameras/dsi_camera_link.h"
#include "cameras/paced_dsi.h"
#include "core/usimage.h"
#include "devio/dsi_sim.h"
#include "core/image_math.h"
#include "support/driver_harness.h"

using devio::SimDsi;

namespace {

using Strings = std::vector<std::string>;
using Args = std::vector<uint32_t>;

using vez::test::PacedDsi;

// Devices are plugged first and the camera connected afterwards, because Connect hands the list of
// simulated devices to the camera. Tests that loop over models or faults build a separate set for
// each row instead.
class Dsi : public ::testing::Test {
protected:
    // The set holds plain pointers while sims owns the devices. Since each one sits behind a
    // unique_ptr, its address, and the reference returned here, stay valid when later calls make
    // the vector grow.
    SimDsi& Plug(const SimDsi::Options& options = SimDsi::Options()) {
        sims.push_back(std::make_unique<SimDsi>(options));
        set.devices.push_back(sims.back().get());
        return *sims.back();
    }
    void Connect() {
        std::vector<SimDsi*> all;
        for (auto& s : sims) all.push_back(s.get());
        // Pacing is set up before the connect with the devices plugged so far; one plugged later
        // would not be in the list. Records and sleeps are cleared afterwards, so a test sees just
        // what its own captures cause.
        cam.Pace(h.clock, all);
        ASSERT_FALSE(cam.Connect());
        for (auto& s : sims) s->ClearRecords();
        h.clock.ClearSleeps();
    }

    vez::test::DriverHarness h;
    devio::DeviceSet set{"{4F756A7C-F353-47EE-851F-4B169FDD3D15}"};
    std::vector<std::unique_ptr<SimDsi>> sims;
    // Declared last, so it is destroyed first, while the device set and the simulated devices it
    // may have open still exist.
    PacedDsi cam;
};

// The raw frame of exposure n as the camera delivers it: the DSI II at high
// speed (rows of 1024, 299 first-field rows) interleaved from row 9, the DSI
// Pro at high speed (rows of 768, 253 first-field rows) from row 11, the DSI
// III at full speed progressive (rows of 1440) from row 10.
void RawFrame(const char* sensor, int exposure, usImage& img) {
    // skip is the first raw row used and x the first raw column. firstRows is the length of the
    // first field, and so the place where the second one begins; it is 0 for the progressive
    // sensor.
    struct {
        int width, height, rowWidth, firstRows, skip, x;
        bool interlaced;
    } g;
    if (std::string(sensor) == "ICX254AL")
        g = {508, 489, 768, 253, 11, 23, true};
    else if (std::string(sensor).rfind("ICX429", 0) == 0)
        g = {748, 577, 1024, 299, 9, 30, true};
    else
        g = {1360, 1024, 1440, 0, 10, 40, false};
    img.Init(g.width, g.height);
    for (int r = 0; r < g.height; ++r) {
        // Even raw rows lie in the first field and odd ones in the second. For the DSI II, r = 0
        // gives j = 9, which is odd: (299 + 4) * 1024 = 310272. The next row, j = 10, starts at 5
        // * 1024 = 5120.
        const int j = g.skip + r;
        const size_t start = g.interlaced ? (j % 2 ? size_t(g.firstRows) * g.rowWidth : 0) + size_t(j / 2) * g.rowWidth
                                          : size_t(j) * g.rowWidth;
        // Sample is asked by position in the camera's stream, so the expected image comes about
        // without the driver's own unpacking.
        for (int c = 0; c < g.width; ++c) img.PixelAt(c, r) = SimDsi::Sample(exposure, start + g.x + c);
    }
}

}  // namespace

TEST_F(Dsi, BeforeConnectingItIsADsiWithGainControlOnly) {
    EXPECT_EQ(cam.CameraName, "Meade DSI");
    EXPECT_EQ(cam.FullSize, wxSize(768, 505));
    EXPECT_TRUE(cam.HasGainControl);
    EXPECT_FALSE(cam.GuideOutputPresent || cam.HasSubFrames || cam.HasShutter);
    EXPECT_TRUE(cam.CanCaptureInThread());
    usImage img;
    // Without a connection a capture fails, while Disconnect still reports success.
    EXPECT_TRUE(cam.CaptureFrame(100, img, false));
    EXPECT_FALSE(cam.Disconnect());
}

TEST_F(Dsi, ConnectOpensTheOnlyCameraAndSetsItUpForItsModel) {
    // The bus value comes back below as the argument of command 65. The last row's list is longer
    // because the ICX285AL gets 57 and 71 after the codes common to the three.
    const struct {
        const char* sensor;
        uint8_t bus;
        wxSize size;
        double pixel;
        std::vector<int> lastCodes;  // the last commands of the connect
    } cases[] = {
        {"ICX254AL", 1, wxSize(508, 489), 7.5, {65, 69, 55, 67, 59, 61, 51, 53, 105}},
        {"ICX429AKL", 0, wxSize(748, 577), 8.3, {65, 69, 55, 67, 59, 61, 51, 53, 105}},
        {"ICX285AL", 1, wxSize(1360, 1024), 6.6, {65, 69, 55, 67, 59, 61, 51, 53, 105, 57, 71}},
    };
    for (const auto& c : cases) {
        vez::test::DriverHarness local;
        devio::DeviceSet devices{"{4F756A7C-F353-47EE-851F-4B169FDD3D15}"};
        SimDsi dsi(SimDsi::Sensor(c.sensor, c.bus));
        devices.devices = {&dsi};
        PacedDsi camera;
        camera.Pace(local.clock, {&dsi});
        ASSERT_FALSE(camera.Connect()) << c.sensor;
        EXPECT_TRUE(camera.DeviceConnected);
        EXPECT_EQ(camera.FullSize, c.size) << c.sensor;
        EXPECT_DOUBLE_EQ(camera.PixelSize, c.pixel) << c.sensor;
        EXPECT_TRUE(local.prompts.Asked().empty());
        EXPECT_TRUE(local.services.Boxes().empty());
        // the connect ends with the configure: nothing set after it goes out yet
        const std::vector<int> codes = dsi.Commands();
        // Keeps end() minus the expected length inside the list. Only the tail is compared, so the
        // number of commands before it stays free.
        ASSERT_GE(codes.size(), c.lastCodes.size());
        EXPECT_EQ(std::vector<int>(codes.end() - c.lastCodes.size(), codes.end()), c.lastCodes) << c.sensor;
        // A list of one value also says that the command went out exactly once during the connect.
        EXPECT_EQ(dsi.ArgsOf(55), Args{10000});
        EXPECT_EQ(dsi.ArgsOf(51), Args{63});
        EXPECT_EQ(dsi.ArgsOf(53), Args{0});
        EXPECT_EQ(dsi.ArgsOf(65), Args{c.bus == 1 ? 1u : 0u});

        // set after the configure: the aux flag, and (but for the DSI III) a
        // long-exposure threshold of 501 ms
        const bool dsiIII = std::string(c.sensor) == "ICX285AL";
        dsi.ClearRecords();
        usImage img;
        // 500 and 501 ms lie on either side of the threshold: command 67 carries 0 and then 1,
        // except for the DSI III, where it is 1 both times.
        ASSERT_FALSE(camera.CaptureFrame(500, img, false)) << c.sensor;
        ASSERT_FALSE(camera.CaptureFrame(501, img, false)) << c.sensor;
        // Commands 105 and 67 go out with each of these captures even if the value repeats,
        // whereas 65 and 53 below are left out.
        EXPECT_EQ(dsi.ArgsOf(105), (Args{88, 88})) << c.sensor;
        EXPECT_EQ(dsi.ArgsOf(67), (Args{dsiIII ? 1u : 0u, 1})) << c.sensor;
        EXPECT_EQ(dsi.ArgsOf(65), Args{}) << c.sensor;  // the read-out flag 1 is what was sent
        EXPECT_EQ(dsi.ArgsOf(53), Args{}) << c.sensor;  // so is the offset 255
        EXPECT_FALSE(camera.Disconnect());
        EXPECT_FALSE(camera.DeviceConnected);
        EXPECT_FALSE(dsi.IsOpen());
    }
}

TEST_F(Dsi, WithSeveralCamerasTheUserChoosesAndUnopenableOnesSayUnavailable) {
    SimDsi& pro = Plug(SimDsi::Sensor("ICX254AL"));
    SimDsi::Options closed;
    closed.opens = false;
    Plug(closed);

    h.prompts.AnswerChoices({0});
    ASSERT_FALSE(cam.Connect());
    const std::vector<vez::test::PromptRecord> asked = h.prompts.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, "choose");
    EXPECT_EQ(asked[0].caption, "Which DSI camera?");
    EXPECT_EQ(asked[0].message, "If using Envisage, disable live\npreview for this camera");
    // The device that cannot be opened keeps its place in the list instead of being dropped, so
    // entry 1 can still be chosen and must then fail.
    EXPECT_EQ(asked[0].entries, (Strings{"1: DSI Pro", "Unavailable"}));
    EXPECT_EQ(asked[0].preselection, 0);
    EXPECT_EQ(pro.Opens(), 2);  // the probe, then the camera
    EXPECT_TRUE(pro.IsOpen());
    EXPECT_EQ(cam.FullSize, wxSize(508, 489));
    cam.Disconnect();

    // choosing the one that does not open, or cancelling, fails without a message
    h.prompts.AnswerChoices({1});
    EXPECT_TRUE(cam.Connect());
    EXPECT_TRUE(cam.Connect());  // no answer left: cancel
    EXPECT_EQ(h.prompts.Asked().size(), 3u);
    EXPECT_TRUE(h.services.Boxes().empty());
    EXPECT_FALSE(cam.DeviceConnected);
    // The Pro is probed for its label whenever the list is shown, so failed connects must close it
    // again as well.
    EXPECT_FALSE(pro.IsOpen());
}

TEST_F(Dsi, ACameraThatFailsToOpenFailsTheConnectSilently) {
    SimDsi::Options o;
    o.identity[1] = 2;
    Plug(o);
    EXPECT_TRUE(cam.Connect());
    EXPECT_TRUE(h.services.Boxes().empty());
    EXPECT_TRUE(h.services.Alerts().empty());
    EXPECT_FALSE(cam.DeviceConnected);
    // A failed connect may not leave the device open.
    EXPECT_FALSE(sims[0]->IsOpen());
}

TEST_F(Dsi, TheGainPercentageBecomesZeroTo63) {
    SimDsi& dsi = Plug();
    Connect();
    // The level is percent * 63 / 100 with the fraction dropped: 95 gives 59.85 and so 59, 50
    // gives 31.5 and so 31, and 1 gives 0. The connect has already sent 63, which is why 100
    // cannot come first.
    const struct {
        int percent;
        uint32_t level;
    } cases[] = {{1, 0}, {100, 63}, {95, 59}, {50, 31}};  // each differs from the level sent before
    usImage img;
    for (const auto& c : cases) {
        dsi.ClearRecords();
        cam.GuideCameraGain = c.percent;
        ASSERT_FALSE(cam.CaptureFrame(100, img, false));
        EXPECT_EQ(dsi.ArgsOf(51), Args{c.level}) << c.percent;
    }
}

TEST_F(Dsi, TheWorkerSleepsAllButTheLast100MsThenPollsUnderAKillGuard) {
    Plug();
    Connect();
    h.host.ScheduleStop(0);  // neither stop nor terminate cuts the wait short
    h.host.ScheduleTerminate(0);
    usImage img;
    // The first sleep is the exposure less 100 ms: 1000 gives 900 and 101 gives 1, while 100
    // leaves nothing to sleep before the polling starts.
    const struct {
        int ms;
        int firstSleep;  // 0: none but the 20 ms polls
    } cases[] = {{100, 0}, {1000, 900}, {101, 1}};
    for (const auto& c : cases) {
        h.clock.ClearSleeps();
        ASSERT_FALSE(cam.CaptureFrame(c.ms, img, false)) << c.ms;
        std::vector<int> sleeps = h.clock.Sleeps();
        if (c.firstSleep) {
            ASSERT_FALSE(sleeps.empty());
            EXPECT_EQ(sleeps.front(), c.firstSleep) << c.ms;
            // Takes the long sleep off the list, so the loop below can demand 20 ms of all that
            // remain.
            sleeps.erase(sleeps.begin());
        }
        for (int s : sleeps) EXPECT_EQ(s, 20) << c.ms;
    }
    // The waiting goes through the clock and not through the host's sleep, which is the one a stop
    // or terminate could interrupt.
    EXPECT_TRUE(h.host.Sleeps().empty());
    const std::vector<vez::test::HostKillGuard> guards = h.host.KillGuards();
    // One guard for each of the three captures, ended no earlier than it began.
    ASSERT_EQ(guards.size(), 3u);
    for (const auto& g : guards) EXPECT_GE(g.toMs, g.fromMs);
}

TEST_F(Dsi, FramesAreCorrectedThenMeanedForColourThenResampledForNonSquarePixels) {
    // The new width is width * pixelWidth / pixelHeight, rounded down here: 748 * 8.6 / 8.3 =
    // 775.04 gives 775, and 508 * 9.6 / 7.5 = 650.24 gives 650. The height stays as it was.
    const struct {
        const char* sensor;
        bool mean;
        float pixelWidth, pixelHeight;  // 0: no resample
        wxSize size;
    } cases[] = {
        {"ICX429AKL", true, 8.6f, 8.3f, wxSize(775, 577)},
        {"ICX254AL", false, 9.6f, 7.5f, wxSize(650, 489)},
        {"ICX285AL", false, 0, 0, wxSize(1360, 1024)},
    };
    for (const auto& c : cases) {
        vez::test::DriverHarness local;
        devio::DeviceSet devices{"{4F756A7C-F353-47EE-851F-4B169FDD3D15}"};
        // RawFrame describes the DSI III at full speed and the other two at high speed, so the bus
        // value has to match: 0 for the former, 1 for the latter.
        SimDsi dsi(SimDsi::Sensor(c.sensor, std::string(c.sensor) == "ICX285AL" ? 0 : 1));
        devices.devices = {&dsi};
        PacedDsi camera;
        camera.Pace(local.clock, {&dsi});
        ASSERT_FALSE(camera.Connect());

        // uncorrected: the raw frame
        usImage plain;
        ASSERT_FALSE(camera.CaptureFrame(1000, plain, false));
        usImage raw;
        RawFrame(c.sensor, 1, raw);
        // Without correction the colour filter and the resampling are left out too: the ICX429AKL
        // frame stays 748 wide instead of becoming 775.
        ASSERT_EQ(plain.Size, raw.Size) << c.sensor;
        EXPECT_TRUE(std::equal(plain.Pixels, plain.Pixels + plain.NPixels, raw.Pixels)) << c.sensor;

        // corrected against a dark of the raw size
        auto* dark = new usImage;
        // A dark of the raw size fits just before the resampling, which changes the width for two
        // of the three models.
        dark->Init(raw.Size);
        // Values from 0 to 210 that change from pixel to pixel, so a dark applied at a shifted
        // position would show.
        for (int i = 0; i < dark->NPixels; i++) dark->Pixels[i] = static_cast<unsigned short>((i * 31) % 211);
        // Matches the 1000 ms that PickDarkFrame asks for below.
        dark->ExposureMs = 1000;
        camera.StoreDarkFrame(dark);
        camera.PickDarkFrame(1000);
        usImage corrected;
        ASSERT_FALSE(camera.CaptureFrame(1000, corrected, true));

        usImage expected;
        // The second capture is exposure 2, and the samples depend on that number. The steps then
        // follow the driver's order, since each works on the result of the one before.
        RawFrame(c.sensor, 2, expected);
        camera.CorrectFrame(expected);
        if (c.mean) Mean2x2Filter(expected);
        if (c.pixelWidth > 0) ResampleToSquarePixels(expected, c.pixelWidth, c.pixelHeight);
        EXPECT_EQ(corrected.Size, c.size) << c.sensor;
        ASSERT_EQ(expected.Size, c.size) << c.sensor;
        EXPECT_TRUE(std::equal(corrected.Pixels, corrected.Pixels + corrected.NPixels, expected.Pixels)) << c.sensor;
    }
}

TEST_F(Dsi, AReadOutThatNeverDeliversTimesOutAndTheWorkerIsKillableAgain) {
    const struct {
        const char* what;
        void (*fault)(SimDsi&);
        // In the first row the read-out thread outlasts the worker's wait, so the guard must hold
        // until 11000 ms. In the second the worker's own wait of 6020 ms is the longer one.
        int64_t guardUntil;  // the guard lasts at least until the read-out thread ended
    } cases[] = {
        {"no image data", [](SimDsi& d) { d.SetImageFault(SimDsi::ImageFault::Nothing); }, 1000 + 10000},
        {"the start refused", [](SimDsi& d) { d.FaultNextReply(3, SimDsi::Fault::WrongSequence); }, 6020},
    };
    for (const auto& c : cases) {
        vez::test::DriverHarness local;
        devio::DeviceSet devices{"{4F756A7C-F353-47EE-851F-4B169FDD3D15}"};
        SimDsi dsi;
        devices.devices = {&dsi};
        PacedDsi camera;
        camera.Pace(local.clock, {&dsi});
        ASSERT_FALSE(camera.Connect());
        ASSERT_EQ(camera.GetTimeoutMs(), 5000);
        local.clock.ClearSleeps();
        // Set after the connect, so the fault meets the capture and not the commands of the
        // connect.
        c.fault(dsi);
        const int64_t start = local.clock.MonotonicMs();

        usImage img;
        EXPECT_TRUE(camera.CaptureFrame(1000, img, false)) << c.what;
        // the worker's own wait: 900 ms, then 20 ms polls until exposure + time-out has passed
        std::vector<int> sleeps = local.clock.Sleeps();
        // The wait itself has sleeps of 900 and 20 ms, so the first one of 100 ms marks where the
        // closing begins; what follows it is not part of the wait.
        const auto closing = std::find(sleeps.begin(), sleeps.end(), 100);
        // 900 ms and 255 polls make exactly 6000, which has not yet passed the limit; one more
        // poll makes 6020.
        EXPECT_EQ(std::accumulate(sleeps.begin(), closing, 0), 1000 + 5000 + 20) << c.what;
        ASSERT_EQ(local.services.Alerts().size(), 1u);
        EXPECT_EQ(local.services.Alerts()[0].rfind("Camera timeout during capture\n", 0), 0u) << c.what;
        EXPECT_FALSE(camera.DeviceConnected);
        EXPECT_FALSE(dsi.IsOpen());

        const std::vector<vez::test::HostKillGuard> guards = local.host.KillGuards();
        ASSERT_EQ(guards.size(), 1u);
        // An end of -1 would be a guard that was never released.
        EXPECT_NE(guards[0].toMs, -1) << c.what;
        EXPECT_GE(guards[0].toMs - start, c.guardUntil) << c.what;

        // the device was let go: it connects again
        EXPECT_FALSE(camera.Connect()) << c.what;
    }
}
