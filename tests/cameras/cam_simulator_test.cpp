/*
 * Exercises the simulated camera on a manual clock, so exposures and pulses cost no real waiting
 * and their length can be measured. The host's sleep advances that clock and can overrun or report
 * an interruption, which drives the failing paths of a capture. Connect sets up the sky, captures
 * render it into an image, and guide pulses change offsets in the camera's state that later
 * captures must show. Connect, CaptureFrame and ST4PulseGuideScope return true on failure. Where
 * exact positions matter, quiet settings are written to the profile before the camera is created.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "cameras/cam_simulator.h"
#include "cameras/camera_host.h"
#include "cameras/sim_params.h"
#include "core/configuration.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "support/alert_recorder.h"
#include "support/test_env.h"
#include "sim_profile_fixture.h"

namespace {

// A host whose waits run on the manual clock, optionally overrunning or
// interrupted.
class TestHost : public CameraHost {
public:
    // Makes this the current host and keeps the previous one for the destructor, so nested hosts
    // must end in reverse order of creation.
    explicit TestHost(ManualClock& clock) : m_clock(clock), m_prev(RegisterCameraHost(this)) {}
    ~TestHost() override { RegisterCameraHost(m_prev); }
    // An interrupted sleep still advances the clock by the full time and reports every bit of the
    // mask as its cause; 0 means that the sleep ran out undisturbed.
    unsigned InterruptibleSleep(int ms, unsigned mask) override {
        sleeps++;
        m_clock.Advance(ms + overrunMs);
        return interrupt ? mask : 0;
    }
    // One arc-second per pixel lets settings in arc-seconds be read directly as pixels.
    double CameraArcsecPerPixel() override { return 1.0; }
    int overrunMs = 0;
    bool interrupt = false;
    int sleeps = 0;

private:
    ManualClock& m_clock;
    CameraHost* m_prev;
};

// Intensity-weighted centroid in a window of radius 5 around (x, y).
void Centroid(const usImage& img, double x, double y, double* cx, double* cy) {
    // The window is 11 by 11 pixels around the truncated centre. No background is subtracted, so
    // the sky must be dark: an even background would pull the result towards the window's centre.
    // The caller keeps the window inside the frame and on some light, as the sum is a divisor.
    double sx = 0, sy = 0, s = 0;
    for (int j = static_cast<int>(y) - 5; j <= static_cast<int>(y) + 5; j++)
        for (int i = static_cast<int>(x) - 5; i <= static_cast<int>(x) + 5; i++) {
            const double v = img.PixelAt(i, j);
            sx += v * i;
            sy += v * j;
            s += v;
        }
    *cx = sx / s;
    *cy = sy / s;
}

class SimCamera : public SimProfileTest {
protected:
    // A sky without periodic error, seeing, drift, noise or hot pixels, not
    // turned.
    void StillSky() {
        // The pulse measurements allow only 0.01 px of error, so any motion or light that does not
        // come from a pulse has to be switched off.
        ConfigBranch& cfg = Profile();
        cfg.PutBoolean("/SimCam/use_pe", false);
        cfg.PutDouble("/SimCam/seeing_scale", 0.0);
        cfg.PutDouble("/SimCam/dec_drift", 0.0);
        cfg.PutDouble("/SimCam/noise", 0.0);
        cfg.PutInt("/SimCam/nr_hot_pixels", 0);
        cfg.PutDouble("/SimCam/cam_angle", 0.0);
    }
    // An isolated star well inside the frame: a medium one, unsaturated in 100
    // ms.
    SimStar PickStar(Camera_SimClass& cam) {
        // Both loops run over this one local list, so comparing addresses is enough to keep a star
        // from being measured against itself.
        const auto stars = cam.State().Stars();
        for (const SimStar& s : stars) {
            bool alone = true;
            for (const SimStar& o : stars)
                if (&o != &s && std::hypot(o.x - s.x, o.y - s.y) < 20.0) alone = false;
            // Star coordinates count from the frame's centre at (376, 290). These limits leave
            // more than 46 px at the sides and 40 px at top and bottom, room for the centroid
            // window and the shifts caused by pulses.
            if (alone && std::fabs(s.x) < 330 && std::fabs(s.y) < 250) return s;
        }
        ADD_FAILURE() << "no isolated star";
        return SimStar();
    }
    // The order of these members matters: the clock must exist before it is installed and before
    // the host takes a reference to it, and it is destroyed last.
    ManualClock m_clock;
    ScopedClock m_useClock{&m_clock};
    TestHost m_host{m_clock};
};

}  // namespace

TEST_F(SimCamera, DescribesItself) {
    Camera_SimClass cam;
    EXPECT_EQ(cam.CameraName, "Simulator");
    EXPECT_EQ(cam.FullSize, wxSize(752, 580));
    EXPECT_TRUE(cam.GuideOutputPresent && cam.HasGainControl && cam.HasShutter && cam.HasSubFrames);
    EXPECT_EQ(cam.PropertyDialogMode, 1);
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_TRUE(cam.CanCaptureInThread());
    EXPECT_TRUE(cam.ST4NonGuiMoveAvailable());
}

TEST_F(SimCamera, EveryConnectStartsTheSameSkyAfresh) {
    Camera_SimClass cam;
    EXPECT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    const auto first = cam.State().Stars();
    ASSERT_EQ(first.size(), 20u);
    // Both axes are disturbed on purpose: at 15 px per second these pulses are worth 7.5 px and 15
    // px, the second more than the 5 px of play. Anything left over would show after reconnecting.
    cam.ST4PulseGuideScope(2, 500);
    cam.ST4PulseGuideScope(0, 1000);
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.DeviceConnected);
    EXPECT_FALSE(cam.Connect());
    const auto again = cam.State().Stars();
    // Positions are compared exactly, without a tolerance, because the same sky has to be
    // generated again and not merely a similar one.
    for (size_t i = 0; i < first.size(); i++) {
        EXPECT_EQ(first[i].x, again[i].x);
        EXPECT_EQ(first[i].y, again[i].y);
    }
    EXPECT_EQ(cam.State().RaPulseOffset(), 0.0);
    EXPECT_EQ(cam.State().DecBacklashOutput(),
              5.0);  // the default play of 5 arc-seconds at 1"/px
    EXPECT_EQ(cam.State().DecDrift(), 0.0);
}

TEST_F(SimCamera, CaptureDeliversAFullFrameAfterTheExposure) {
    Camera_SimClass cam;
    cam.Connect();
    usImage img;
    const int64_t start = m_clock.MonotonicMs();
    EXPECT_FALSE(cam.CaptureFrame(2000, img, false));
    const int64_t took = m_clock.MonotonicMs() - start;
    EXPECT_GE(took, 2000);
    EXPECT_LE(took, 2150);
    EXPECT_EQ(img.Size, wxSize(752, 580));
    EXPECT_EQ(img.ExposureMs, 2000);
    EXPECT_TRUE(img.Subframe.IsEmpty());
    // background noise 2.0 for 2000 ms: 12000 .. 17998 everywhere but at stars
    // and hot pixels
    int low = 0;
    for (int i = 0; i < img.NPixels; i++) low += img.Pixels[i] < 12000;
    EXPECT_EQ(low, 0);
}

TEST_F(SimCamera, SubframeHoldsTheOnlyData) {
    Camera_SimClass cam;
    cam.Connect();
    cam.UseSubframes = true;
    usImage img;
    const wxRect sub(300, 200, 100, 100);
    EXPECT_FALSE(cam.CaptureFrame(1000, img, sub, false));
    EXPECT_EQ(img.Subframe, sub);
    // The background grows with the exposure: at least 12000 for 2000 ms means at least 6000 for
    // 1000 ms. Every pixel outside the rectangle must be exactly zero.
    for (int y = 0; y < 580; y++)
        for (int x = 0; x < 752; x++) {
            const unsigned short v = img.PixelAt(x, y);
            if (sub.Contains(x, y)) {
                ASSERT_GE(v, 6000);
            } else {
                ASSERT_EQ(v, 0) << x << "," << y;
            }
        }

    // an empty rectangle, or no subframes wanted: the full frame
    EXPECT_FALSE(cam.CaptureFrame(1000, img, wxRect(300, 200, 0, 100), false));
    EXPECT_TRUE(img.Subframe.IsEmpty());
    // This corner lies outside the rectangle used before, so a lit value shows that the whole
    // frame was filled again.
    EXPECT_GE(img.PixelAt(0, 0), 6000);
    cam.UseSubframes = false;
    EXPECT_FALSE(cam.CaptureFrame(1000, img, sub, false));
    EXPECT_TRUE(img.Subframe.IsEmpty());

    // a rectangle reaching beyond the frame is cut to it
    cam.UseSubframes = true;
    // From x = 700 there are 52 columns left of 752, and from y = 550 there are 30 rows left of
    // 580.
    EXPECT_FALSE(cam.CaptureFrame(1000, img, wxRect(700, 550, 100, 100), false));
    EXPECT_EQ(img.Subframe, wxRect(700, 550, 52, 30));
}

TEST_F(SimCamera, InterruptedOrOverrunCaptures) {
    vez::test::AlertRecorder alerts;
    Camera_SimClass cam;
    cam.Connect();
    usImage img;
    m_host.interrupt = true;
    // An interruption fails the capture but is no camera fault, so the connection stays and no
    // alert is raised.
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_TRUE(alerts.alerts.empty());

    m_host.interrupt = false;
    // A sleep of the full exposure now ends at 6001 ms, just past the 1000 ms exposure plus 5000
    // ms of grace. Unlike an interruption, this drops the connection and raises one alert.
    m_host.overrunMs = 5001;  // exposure + time-out passed
    EXPECT_TRUE(cam.CaptureFrame(1000, img, false));
    EXPECT_FALSE(cam.DeviceConnected);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    // A reverse search limited to position 0 succeeds only if the alert begins with this text;
    // what follows it is left open.
    EXPECT_EQ(alerts.alerts[0].rfind("Camera timeout during capture\n", 0), 0u);
}

TEST_F(SimCamera, PulsesMoveTheStars) {
    StillSky();
    Camera_SimClass cam;
    cam.Connect();
    const SimStar star = PickStar(cam);
    usImage img;
    double x0, y0, x, y;
    // The window follows the star by adding the current offsets, so it stays centred after each
    // pulse. Results go out through pointers because a fatal assertion needs a function returning
    // void.
    auto measure = [&](double* cx, double* cy) {
        ASSERT_FALSE(cam.CaptureFrame(100, img, false));
        Centroid(img, star.x + 376 + cam.State().RaPulseOffset(), star.y + 290 + cam.State().DecBacklashOutput(), cx,
                 cy);
    };
    measure(&x0, &y0);
    EXPECT_NEAR(x0, star.x + 376, 0.01);
    // The declination output starts at the full 5 px of play, so the star is already that far from
    // its catalogue position before any pulse.
    EXPECT_NEAR(y0, star.y + 290 + 5.0, 0.01);

    const int64_t before = m_clock.MonotonicMs();
    EXPECT_FALSE(cam.ST4PulseGuideScope(0, 200));    // 3 px north: taken up by the play
    EXPECT_EQ(m_clock.MonotonicMs() - before, 200);  // the call lasts the pulse
    measure(&x, &y);
    EXPECT_NEAR(y - y0, 0.0, 0.01);
    // The two pulses add up to 6 px. The play swallows the first 5, so only 1 px reaches the
    // image.
    EXPECT_FALSE(cam.ST4PulseGuideScope(0, 200));
    measure(&x, &y);
    EXPECT_NEAR(y - y0, 1.0, 0.01);

    // 300 ms at 15 px per second give 4.5 px. Right ascension has no play, so the opposite pulse
    // of equal length brings the offset back to exactly zero.
    EXPECT_FALSE(cam.ST4PulseGuideScope(2, 300));  // east: towards -x
    measure(&x, &y);
    EXPECT_NEAR(x - x0, -4.5, 0.01);
    EXPECT_FALSE(cam.ST4PulseGuideScope(3, 300));
    EXPECT_EQ(cam.State().RaPulseOffset(), 0.0);
    measure(&x, &y);
    EXPECT_NEAR(x - x0, 0.0, 0.01);

    // Directions run from 0 to 3; any other value is refused and leaves the offsets alone.
    EXPECT_TRUE(cam.ST4PulseGuideScope(4, 300));
    EXPECT_EQ(cam.State().RaPulseOffset(), 0.0);
}

TEST_F(SimCamera, FlipPierSideTurnsTheFieldAndBack) {
    vez::test::StartDebugLog();
    Camera_SimClass cam;
    cam.Connect();
    // Each flip toggles the side in the parameters in memory, while the logged camera angle stays
    // at 15.0. The profile never receives the key, so a flip is not stored as a setting.
    cam.FlipPierSide();
    EXPECT_EQ(SimCamParameters::Get().pier_side, 1);
    cam.FlipPierSide();
    EXPECT_EQ(SimCamParameters::Get().pier_side, 0);
    const std::string log = vez::test::DebugLogText();
    EXPECT_NE(log.find("CamSimulator FlipPierSide: side = 1  cam_angle = 15.0"), std::string::npos);
    EXPECT_NE(log.find("CamSimulator FlipPierSide: side = 0  cam_angle = 15.0"), std::string::npos);
    EXPECT_FALSE(pAppConfig->ProfileBranch.ContainsKey("/SimCam/pier_side"));
}
