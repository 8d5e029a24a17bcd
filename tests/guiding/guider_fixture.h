// Fixture of the guider tests: a single-star guider in a shown frame, a
// calibratable test mount as the primary, and one recorder standing in for
// the main window, the event server and the guider's services.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/event_server_interface.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "guiding/guider_onestar.h"
#include "guiding/guider_services.h"
#include "support/gui_fixture.h"
#include "support/test_env.h"
#include "support/test_mount.h"

namespace vez::test {

// A mount that finishes calibrating after a number of calibration frames
// with the star; a frame without it (an invalid position) may fail it.
class CalMount : public TestMount {
public:
    explicit CalMount(const wxString& prefix = "scope") : TestMount(prefix) {}
    // Returns true on failure, as the guider's own calls do, so the default false lets calibration
    // begin.
    bool BeginCalibration(const GuidePoint&) override {
        m_begins++;
        return m_beginFails;
    }
    // Only frames with the star count down. With m_framesToCalibrate = 3, a frame without it is
    // recorded but leaves the count alone, and the third valid one calibrates. The counter then
    // stays at or below zero, so a later valid frame calibrates again.
    bool UpdateCalibrationstate(const GuidePoint& position) override {
        m_positions.push_back(position);
        if (!position.IsValid()) return m_failWithoutStar;
        m_updates++;
        // Angles 0 and pi/2 lay the mount axes on the camera axes, so a vector reads the same in
        // both.
        if (--m_framesToCalibrate <= 0) Calibrate(0.0, M_PI / 2, 0.01, 0.01);
        return false;
    }
    int m_framesToCalibrate = 1;
    int m_begins = 0;
    int m_updates = 0;
    bool m_beginFails = false;
    bool m_failWithoutStar = false;
    std::vector<GuidePoint> m_positions;  // every update's position
};

// Queries answer from the public fields, so a test changes the surroundings by assigning one.
// Notifications only append to a vector, bump a counter or overwrite a field, and nothing acts on
// them.
struct Recorder : public GuiderServices, public EventServerInterface, public AppServices {
    struct Move {
        Mount* mount;
        GuidePoint vector;
        bool normal;
    };
    Guider* MainGuider() override { return mainGuider; }
    // The move is noted but no mount moves, so the star stays wherever the next frame draws it. A
    // recentering move comes with normal false.
    void SchedulePrimaryMove(Mount* mount, const GuidePoint& v, bool normal) override {
        moves.push_back({mount, v, normal});
    }
    int FrameCounter() override { return frame; }
    void SetFrameCounter(int f) override { frame = f; }
    void SetGuidingStartTime(const wxDateTime&) override { guidingStarts++; }
    double SecondsSinceGuidingStart() override { return 1.5; }
    bool CaptureActive() override { return capturing; }
    int CurrentExposureDuration() override { return exposureMs; }
    double CameraArcsecPerPixel() override { return arcsecPerPixel; }
    wxSize CameraFullSize() override { return fullSize; }
    void GraphAddStarLost(const StarLostInfo&) override { starLostGraph++; }
    void CheckShowBookmarksMenu(bool shown) override { bookmarksMenu = shown; }
    bool IsLoggingImages() override { return loggingImages; }
    int LoggedImageFormat() override { return loggedImageFormat; }

    void EmitStartCalibration(const Mount* m) override { Event("StartCalibration", m); }
    void EmitCalibrationFailed(const Mount* m, const wxString&) override { Event("CalibrationFailed", m); }
    void EmitLoopingExposures(int) override { Event("LoopingExposures"); }
    void EmitLoopingExposuresStopped() override { Event("LoopingExposuresStopped"); }
    void EmitStarSelected(const GuidePoint&) override { Event("StarSelected"); }
    // Kept twice: as a name for Count, and as the full info for tests that look at the status text
    // and error code.
    void EmitStarLost(const StarLostInfo& info) override {
        Event("StarLost");
        lost.push_back(info);
    }
    void EmitStartGuiding() override { Event("StartGuiding"); }
    void EmitGuidingStopped() override { Event("GuidingStopped"); }
    void EmitLockPositionSet(const GuidePoint&) override { Event("LockPositionSet"); }
    void EmitLockPositionLost() override { Event("LockPositionLost"); }

    // The mask keeps the index within the two entries: field 0 and 1 map to themselves, 2 would
    // land on 0 and -1 on 1.
    void SetStatusText(const wxString& text, int field) override { status[field & 1] = text.utf8_string(); }
    // Only the text is kept; the button's callback is dropped and never runs.
    void ShowAlertWithButton(const wxString& message, const wxString&, const std::function<void(long)>&, long,
                             int) override {
        alerts.push_back(message.utf8_string());
    }

    // Names and mounts are parallel vectors: entry i of both describes one event, with a null
    // mount where the event has none.
    void Event(const std::string& name, const Mount* m = nullptr) {
        events.push_back(name);
        eventMounts.push_back(m);
    }
    // Both vectors go together to stay paired. Moves, lost stars, alerts and status texts survive
    // this call.
    void ClearEvents() {
        events.clear();
        eventMounts.clear();
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (const std::string& e : events) n += e == name;
        return n;
    }

    std::vector<Move> moves;
    std::vector<std::string> events;
    std::vector<const Mount*> eventMounts;
    std::vector<StarLostInfo> lost;
    std::vector<std::string> alerts;
    std::string status[2];
    int frame = 0;
    int guidingStarts = 0;
    int starLostGraph = 0;
    bool capturing = true;
    bool bookmarksMenu = false;
    bool loggingImages = false;
    int loggedImageFormat = 0;
    int exposureMs = 1000;
    double arcsecPerPixel = 1.0;
    // The same size as the default frames of StarFrame and EmptyFrame.
    wxSize fullSize{320, 240};
    Guider* mainGuider = nullptr;  // what MainGuider answers
};

// A frame of the given size with a Gaussian star on a flat background.
inline usImage* StarFrame(double sx, double sy, double peak = 2000.0, int w = 320, int h = 240) {
    // The image is allocated here and handed on as a raw pointer; the tests pass it to
    // UpdateGuideState and do not use it afterwards.
    usImage* img = new usImage();
    img->Init(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double r2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
            // Background 100, a Gaussian of sigma 1.5 px and a repeatable ripple of 0 to 4 in
            // place of noise. The default peak gives at most 2104; a larger one must keep the sum
            // within 16 bits for the cast below.
            double v = 100.0 + peak * std::exp(-r2 / (2 * 1.5 * 1.5)) + ((x * 7 + y * 13) % 5);
            img->PixelAt(x, y) = static_cast<unsigned short>(v);
        }
    img->ExposureMs = 1000;
    return img;
}

inline usImage* EmptyFrame(int w = 320, int h = 240) {
    usImage* img = new usImage();
    img->Init(w, h);
    // Values cycle through 100 to 104 along the pixel index. A width divisible by 5 turns that
    // into vertical stripes, a texture without any star.
    for (int i = 0; i < img->NPixels; i++) img->Pixels[i] = static_cast<unsigned short>(100 + i % 5);
    return img;
}

class GuiderTest : public GuiTest {
protected:
    // Configuration, clock, services and mount are in place before the guider is built, so
    // whatever it asks for from then on reaches the test objects.
    void SetUp() override {
        GuiTest::SetUp();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        StartDebugLog();
        m_clock = std::make_unique<ManualClock>();
        // Time moves only when a test calls Advance, which makes drifts and file name stamps
        // exact.
        SetClock(m_clock.get());
        RegisterGuiderServices(&m_rec);
        RegisterEventServer(&m_rec);
        RegisterServices(&m_rec);
        m_mount.SetXAlgorithm(GUIDE_ALGORITHM_IDENTITY);
        m_mount.SetYAlgorithm(GUIDE_ALGORITHM_IDENTITY);
        m_mount.Connect();
        pMount = &m_mount;
        pSecondaryMount = nullptr;
        // A child window belongs to its parent panel, so the fixture keeps a plain pointer and
        // never deletes it.
        m_guider = new GuiderOneStar(m_pPanel);
        // the window as large as the frames, so that a paint keeps the click bounds
        m_guider->SetSize(0, 0, 320, 240);
        gGuideWindowWidth = 320;
        gGuideWindowHeight = 240;
        m_guider->ApplyProfileSettings();
        // Anything emitted during set-up is dropped, so tests count from zero.
        m_rec.ClearEvents();
    }
    // The globals point at members of this fixture and must be cleared before those are destroyed.
    // The clock is withdrawn last, so code that runs during the base class's teardown can still
    // read the time.
    void TearDown() override {
        pMount = nullptr;
        pSecondaryMount = nullptr;
        RegisterGuiderServices(nullptr);
        RegisterEventServer(nullptr);
        RegisterServices(nullptr);
        GuiTest::TearDown();
        SetClock(nullptr);
    }

    // Feeds a frame with the star at (x, y).
    void Frame(double x = 100.0, double y = 80.0) { m_guider->UpdateGuideState(StarFrame(x, y), false); }

    // Selects the star at (x, y): a click position, then one frame.
    void Select(double x = 100.0, double y = 80.0) {
        // A position is checked against the size of the current image, so a frame has to come
        // first.
        Frame(x, y);
        // A failing ASSERT leaves only this helper; the calling test carries on.
        ASSERT_FALSE(m_guider->SelectStarAndLock(GuidePoint(x, y)));
        Frame(x, y);
        ASSERT_EQ(STATE_SELECTED, m_guider->CurrentState());
    }

    // Selects the star and starts guiding with the mount already calibrated.
    void StartGuiding(double x = 100.0, double y = 80.0) {
        // With the calibration already there, a single frame after BeginGuidingSequence reaches
        // active guiding.
        m_mount.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
        Select(x, y);
        m_guider->BeginGuidingSequence();
        Frame(x, y);
        ASSERT_EQ(STATE_GUIDING_ACTIVE, m_guider->CurrentState());
        // The starting frame's moves and events are discarded, so a test's first own frame yields
        // moves[0].
        m_rec.moves.clear();
        m_rec.ClearEvents();
    }

    std::unique_ptr<ManualClock> m_clock;
    Recorder m_rec;
    CalMount m_mount;
    GuiderOneStar* m_guider = nullptr;
};

}  // namespace vez::test
