/*
 * Runs the OpenCV camera driver against a scripted capture device whose reads advance the test
 * clock, so exposure length, number of reads and pixel sums can be worked out exactly. The
 * fixture's factory hands the device over to the camera and keeps a raw pointer to it, through
 * which a test sets the frames and reads the counters. Driver calls return true on failure, so a
 * failing step is expected with EXPECT_TRUE. Two tests go beyond the script: one opens the real
 * capture class on an index without a video node, the other goes through the camera factory by
 * name.
 */
#include <gtest/gtest.h>
#include <deque>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/videoio.hpp>
#include <wx/filename.h>

#include "cameras/cam_opencv.h"
#include "cameras/cam_shell.h"
#include "core/usimage.h"
#include "support/driver_harness.h"
#include "support/fits_headers.h"
#include "support/test_env.h"

namespace {

// A capture device with scripted frames: every read takes readMs on the test
// clock and hands out the next frame, the last one again and again.
class ScriptedCapture : public cv::VideoCapture {
public:
    // The clock is held by reference and has to outlive the capture; here it belongs to the
    // fixture's harness.
    ScriptedCapture(ManualClock& clock, int readMs) : m_clock(clock), m_readMs(readMs) {}

    using cv::VideoCapture::open;
    bool open(int index, int) override {
        // Refused attempts are recorded as well, so the list counts tries and not successes.
        opens.push_back(index);
        m_open = openable;
        return m_open;
    }
    bool isOpened() const override { return m_open; }
    void release() override {
        releases++;
        m_open = false;
    }
    bool read(cv::OutputArray image) override {
        m_clock.Advance(m_readMs);
        reads++;
        // An empty script differs from a scripted empty Mat: there is nothing to repeat, so each
        // read fails for as long as the script stays empty.
        if (frames.empty()) {
            image.release();
            return false;
        }
        // Copying a Mat copies its header and shares the reference-counted pixels, so they survive
        // the pop_front() below.
        const cv::Mat frame = frames.front();
        if (frames.size() > 1) frames.pop_front();
        // A deep copy, so nothing the camera does to its image can alter a frame that will be
        // handed out again.
        frame.copyTo(image);
        return !frame.empty();
    }

    bool openable = true;
    std::deque<cv::Mat> frames;
    std::vector<int> opens;
    int releases = 0;
    int reads = 0;

private:
    ManualClock& m_clock;
    int m_readMs;
    bool m_open = false;
};

// Red goes into channel 0, the reverse of OpenCV's usual blue-first order. It matters for the grey
// value: (10, 20, 30) gives 0.299*10 + 0.587*20 + 0.114*30 = 18.15, so 18, while blue first would
// give about 22.
cv::Mat Colour(int width, int height, int r, int g, int b) {
    return cv::Mat(height, width, CV_8UC3, cv::Scalar(r, g, b));
}

// An image without pixels passes too, so the size is a separate check.
bool AllPixelsAre(const usImage& img, int value) {
    for (int i = 0; i < img.NPixels; i++)
        if (img.Pixels[i] != value) return false;
    return true;
}

// Searches the whole log since the last StartDebugLog() for the file's tag and for the reason
// after an arrow.
bool Logged(const std::string& reason) {
    return vez::test::DebugLogText().find("cam_opencv:") != std::string::npos &&
           vez::test::DebugLogText().find("->" + reason) != std::string::npos;
}

class OpenCVCamera : public ::testing::Test {
protected:
    void SetUp() override { vez::test::StartDebugLog(); }

    // A camera on device index 1 whose factory hands out the scripted device.
    std::unique_ptr<Camera_OpenCVClass> Make(int readMs = 33) {
        // The camera ends up owning the device, and dev stays usable only while that camera or its
        // factory is alive. The shared_ptr around the unique_ptr keeps the lambda copyable;
        // capturing the unique_ptr itself would make it move-only.
        auto capture = std::make_unique<ScriptedCapture>(h.clock, readMs);
        dev = capture.get();
        auto owned = std::make_shared<std::unique_ptr<ScriptedCapture>>(std::move(capture));
        return std::make_unique<Camera_OpenCVClass>(1, [this, owned](int index) -> std::unique_ptr<cv::VideoCapture> {
            made.push_back(index);
            // The device can be given away once; a second call would return null. The indexes in
            // made show how often the camera asked.
            return std::move(*owned);
        });
    }

    vez::test::DriverHarness h;
    ScriptedCapture* dev = nullptr;
    std::vector<int> made;
};

}  // namespace

TEST_F(OpenCVCamera, ConnectKeepsOneDeviceAcrossFailuresAndDisconnects) {
    auto cam = Make();
    EXPECT_EQ(cam->CameraName, "OpenCV");
    EXPECT_EQ(cam->FullSize, wxSize(640, 480));
    EXPECT_FALSE(cam->GuideOutputPresent);
    EXPECT_FALSE(cam->CanCaptureInThread());

    dev->openable = false;
    // A failed open is reported in the log and by the return value, without a message box.
    EXPECT_TRUE(cam->Connect());
    EXPECT_FALSE(cam->DeviceConnected);
    EXPECT_TRUE(Logged("!pCapDev->isOpened()"));
    EXPECT_TRUE(h.services.Boxes().empty());

    dev->openable = true;
    EXPECT_FALSE(cam->Connect());
    EXPECT_TRUE(cam->DeviceConnected);
    EXPECT_FALSE(cam->Disconnect());
    EXPECT_FALSE(cam->DeviceConnected);
    EXPECT_EQ(dev->releases, 1);
    EXPECT_FALSE(cam->Disconnect());  // nothing opened: nothing released
    EXPECT_EQ(dev->releases, 1);
    EXPECT_FALSE(cam->Connect());

    // One device made, three opens: the refused one, the successful one and the one after the
    // disconnect.
    EXPECT_EQ(made, std::vector<int>{1});
    EXPECT_EQ(dev->opens, (std::vector<int>{1, 1, 1}));
}

// With a factory that returns null, connect and capture both fail, while a disconnect still counts
// as a success.
TEST_F(OpenCVCamera, NoDeviceMadeFailsTheConnect) {
    Camera_OpenCVClass cam(0, [](int) { return std::unique_ptr<cv::VideoCapture>(); });
    EXPECT_TRUE(cam.Connect());
    EXPECT_TRUE(Logged("!pCapDev"));
    EXPECT_FALSE(cam.DeviceConnected);
    usImage img;
    EXPECT_TRUE(cam.CaptureFrame(100, img, false));
    EXPECT_FALSE(cam.Disconnect());
}

// The real capture device on an index with no video node: the object made at
// the first connect is opened again at the next.
TEST_F(OpenCVCamera, RealCaptureWithoutADeviceFailsAndIsKept) {
    // Index 1 corresponds to /dev/video1 on Linux. If that node exists the open might succeed, and
    // the expectations below would not hold.
    if (wxFileName::Exists("/dev/video1")) GTEST_SKIP() << "a video device is present";
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    struct CountingCapture : cv::VideoCapture {
        // The base constructor already tries to open the index, but virtual calls made during base
        // construction do not reach this class. That attempt is therefore not counted, and opens
        // shows just the calls made on the finished object.
        CountingCapture(int index, int* opens) : cv::VideoCapture(index), m_opens(opens) {}
        using cv::VideoCapture::open;
        bool open(int index, int api) override {
            ++*m_opens;
            return cv::VideoCapture::open(index, api);
        }
        int* m_opens;
    };
    int opens = 0, made = 0;
    Camera_OpenCVClass cam(1, [&](int index) {
        made++;
        return std::make_unique<CountingCapture>(index, &opens);
    });
    EXPECT_TRUE(cam.Connect());
    EXPECT_TRUE(Logged("!pCapDev->isOpened()"));
    EXPECT_TRUE(cam.Connect());
    EXPECT_EQ(made, 1);
    // One open per connect, both on the single object made at the first.
    EXPECT_EQ(opens, 2);

    // The program's own maker uses the real device as well.
    std::unique_ptr<GuideCamera> real(MakeOpenCVCamera(1));
    EXPECT_TRUE(real->Connect());
    EXPECT_FALSE(real->DeviceConnected);
}

// Time runs from before the sizing read, and reading goes on while the elapsed time is below the
// exposure. For 50 ms, the sizing read ends at 33, one more is summed and ends at 66. For 1000 ms,
// reads start at 33, 66 and so on up to 990, which makes 30 summed frames and a pixel value of
// 540.
TEST_F(OpenCVCamera, FramesReadDuringTheExposureAreSummedInGrey) {
    // Grey of (10, 20, 30) taken as red, green, blue is 18. The first read
    // (33 ms) only sizes the frame.
    const struct {
        int exposureMs;
        int readMs;
        int summed;
    } cases[] = {{20, 33, 0}, {33, 33, 0}, {50, 33, 1}, {1000, 33, 30}, {0, 0, 0}};
    for (const auto& c : cases) {
        auto cam = Make(c.readMs);
        dev->frames = {Colour(8, 6, 10, 20, 30)};
        ASSERT_FALSE(cam->Connect());
        usImage img;
        const int readsBefore = dev->reads;
        // The subframe is ignored: the result has the full 8x6 size and the same value everywhere.
        EXPECT_FALSE(cam->CaptureFrame(c.exposureMs, img, wxRect(1, 1, 2, 2), false)) << c.exposureMs;
        EXPECT_EQ(img.Size, wxSize(8, 6));
        // The size of the delivered frames goes to the image and does not replace the camera's
        // nominal size.
        EXPECT_EQ(cam->FullSize, wxSize(640, 480));
        EXPECT_EQ(dev->reads - readsBefore, c.summed + 1) << c.exposureMs;
        EXPECT_TRUE(AllPixelsAre(img, 18 * c.summed)) << c.exposureMs << " ms: " << img.Pixels[0];
    }
}

TEST_F(OpenCVCamera, TheCaptureLoopsFrameAndItsSavedFileCarryTheExposure) {
    auto cam = Make();
    dev->frames = {Colour(8, 6, 10, 20, 30)};
    ASSERT_FALSE(cam->Connect());
    usImage img;
    ASSERT_FALSE(cam->CaptureWithExposure(700, img, wxRect(), true));
    EXPECT_EQ(img.ExposureMs, 700);
    const wxString path = vez::test::TempHome() + "/opencv.fit";
    ASSERT_FALSE(img.WriteFits(path, wxEmptyString));
    // The exposure is kept in milliseconds in the image and written in seconds to the file, so 700
    // becomes 0.7.
    EXPECT_FLOAT_EQ(vez::test::ReadExposureKey(path), 0.7f);
}

TEST_F(OpenCVCamera, UnusableReadsAreSkipped) {
    auto cam = Make(10);
    const cv::Mat grey(6, 8, CV_8UC1, cv::Scalar(7));
    const cv::Mat wide(6, 8, CV_16UC3, cv::Scalar(1000, 1000, 1000));
    const cv::Mat twoChannels(6, 8, CV_8UC2, cv::Scalar(1, 1));
    // sizing frame, empty, other size, grey, 16-bit, two channels, colour, then nothing
    dev->frames = {Colour(8, 6, 10, 20, 30), cv::Mat(), Colour(4, 6, 10, 20, 30), grey, wide, twoChannels,
                   Colour(8, 6, 10, 20, 30)};
    ASSERT_FALSE(cam->Connect());
    usImage img;
    EXPECT_FALSE(cam->CaptureFrame(100, img, false));
    // At 10 ms a read, 100 ms holds ten reads: one for sizing, five from the odd frames and four
    // of the repeated last colour frame. Of the odd ones just the grey frame counts, so the sum is
    // 7 + 4 * 18 = 79.
    EXPECT_EQ(dev->reads, 10);
    EXPECT_TRUE(AllPixelsAre(img, 7 + 18 * 4)) << img.Pixels[0];
}

TEST_F(OpenCVCamera, SumsStopAtTheTopOfTheRange) {
    auto cam = Make(1);
    dev->frames = {Colour(5, 3, 255, 255, 255)};
    ASSERT_FALSE(cam->Connect());
    usImage img;
    // One sizing read and 400 summed ones at 255 would give 102000. The 257th frame lands exactly
    // on 65535 and the remaining 143 must leave it there; 16-bit wrapping would end at 36464.
    EXPECT_FALSE(cam->CaptureFrame(401, img, false));
    EXPECT_TRUE(AllPixelsAre(img, 65535)) << img.Pixels[0];
}

TEST_F(OpenCVCamera, CorrectionAppliesTheDarkWhenAskedFor) {
    auto cam = Make(33);
    dev->frames = {Colour(8, 6, 10, 20, 30)};
    ASSERT_FALSE(cam->Connect());
    auto* dark = new usImage;
    dark->Init(8, 6);
    for (int i = 0; i < dark->NPixels; i++) dark->Pixels[i] = 5;
    dark->ExposureMs = 50;
    cam->StoreDarkFrame(dark);
    // A 50 ms exposure sums one frame of 18, so subtracting this dark of 5 leaves 13 when
    // correction is asked for.
    cam->PickDarkFrame(50);
    for (const bool recon : {false, true}) {
        usImage img;
        EXPECT_FALSE(cam->CaptureFrame(50, img, recon));
        EXPECT_TRUE(AllPixelsAre(img, recon ? 13 : 18)) << recon << ": " << img.Pixels[0];
    }
}

TEST_F(OpenCVCamera, CaptureFailures) {
    const struct {
        const char* what;
        bool connect;
        bool disconnect;
        std::deque<cv::Mat> frames;
        const char* reason;
    } cases[] = {
        {"never connected", false, false, {Colour(8, 6, 1, 1, 1)}, "!pCapDev"},
        {"disconnected", true, true, {Colour(8, 6, 1, 1, 1)}, "!pCapDev->isOpened()"},
        {"empty first read", true, false, {cv::Mat()}, "first frame empty"},
        {"no frame at all", true, false, {}, "first frame empty"},
    };
    for (const auto& c : cases) {
        vez::test::StartDebugLog();
        auto cam = Make();
        dev->frames = c.frames;
        if (c.connect) {
            ASSERT_FALSE(cam->Connect()) << c.what;
        }
        if (c.disconnect) cam->Disconnect();
        usImage img;
        // The search starts at the log's present end, so lines written by Connect() or
        // Disconnect() cannot satisfy it.
        const size_t before = vez::test::DebugLogText().size();
        EXPECT_TRUE(cam->CaptureFrame(100, img, true)) << c.what;
        // The newline closes the reason; without it "!pCapDev" would also match
        // "!pCapDev->isOpened()".
        EXPECT_NE(vez::test::DebugLogText().find(std::string("->") + c.reason + "\n", before), std::string::npos)
            << c.what;
        EXPECT_TRUE(h.services.Alerts().empty()) << c.what;
    }
}

TEST(OpenCVCameraFactory, RegisteredMakerBuildsTheCameraOnItsIndex) {
    {
        // Until a maker is registered, the same name yields the shell camera. This has to be
        // checked before the registration below.
        std::unique_ptr<GuideCamera> shell(CameraFactory("OpenCV webcam 1"));
        EXPECT_NE(dynamic_cast<Camera_ShellClass*>(shell.get()), nullptr);
    }
    // Registering returns the maker it replaces. It is put back at the end, so other tests in the
    // process find the registry as it was.
    const OpenCVCameraMaker prev = RegisterOpenCVCameraMaker(&MakeOpenCVCamera);
    const struct {
        const char* choice;
        int index;
    } cases[] = {{"OpenCV webcam 1", 0}, {"OpenCV webcam 2", 1}, {"OpenCV webcam", 0}};
    // Names count from one and device indexes from zero; a name without a number means the first
    // device.
    for (const auto& c : cases) {
        std::unique_ptr<GuideCamera> cam(CameraFactory(c.choice));
        auto* cv = dynamic_cast<Camera_OpenCVClass*>(cam.get());
        ASSERT_NE(cv, nullptr) << c.choice;
        EXPECT_EQ(cv->DeviceIndex(), c.index) << c.choice;
        EXPECT_EQ(cv->CameraName, "OpenCV");
        EXPECT_FALSE(cv->DeviceConnected);
    }
    EXPECT_EQ(RegisterOpenCVCameraMaker(prev), &MakeOpenCVCamera);
}
