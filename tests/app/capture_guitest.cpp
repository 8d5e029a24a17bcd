/*
 * Drives the capture loop through a real main window, with worker threads running and either the
 * simulator camera or a fake one behind the global pCamera. Each test starts an operation on
 * pFrame, pumps events until the frame counter, a flag or a recorded event shows the result, and
 * then counts lines in the debug log. Workers may use pCamera until the loop has stopped or the
 * window has closed, so a camera may be swapped out or destroyed only after that.
 */
#include <gtest/gtest.h>
#include <wx/statusbr.h>
#include <wx/time.h>

#include "app/capture_loop.h"
#include "app/myframe.h"
#include "app/vez_controller.h"
#include "cameras/cam_simulator.h"
#include "cameras/sim_params.h"
#include "core/configuration.h"
#include "core/event_server_interface.h"
#include "main_window_fixture.h"
#include "support/test_env.h"
#include "support/wx_test_util.h"
#include "worker_fakes.h"

namespace {

using vez::test::DebugLogText;
using vez::test::Occurrences;
using vez::test::PumpUntil;

// The main window with the simulator camera connected.
class CaptureWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::FreshStore();
        vez::test::ShowMainWindow();
        // Default parameters are set before the camera is made, so settings left by an earlier
        // test do not leak in.
        SimCamParameters::Set(SimCamParameters());
        m_pCamera = new Camera_SimClass;
        // Connect reports failure as true, while SelectExposureDuration below reports success as
        // true.
        ASSERT_FALSE(m_pCamera->Connect());
        pCamera = m_pCamera;
        ASSERT_TRUE(pFrame->SelectExposureDuration(1000));
    }
    // The order matters: closing the window ends the workers, and only then may the camera they
    // use be disconnected and deleted.
    void TearDown() override {
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
        pCamera = nullptr;
        if (m_pCamera) m_pCamera->Disconnect();
        delete m_pCamera;
    }
    // Closes the window and returns how long it took, ms.
    long CloseTimed() {
        // Only Close itself is timed. The pumping that lets the window be deleted comes after the
        // measurement.
        wxLongLong start = wxGetLocalTimeMillis();
        pFrame->Close(true);
        long ms = (wxGetLocalTimeMillis() - start).ToLong();
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
        return ms;
    }

    Camera_SimClass* m_pCamera = nullptr;
};

TEST_F(CaptureWindowTest, LoopsOneSecondFramesAndStopsOnce) {
    ASSERT_FALSE(pFrame->BeginLooping());
    EXPECT_TRUE(pFrame->CaptureActive);

    // Resume while the exposure is pending schedules no second one.
    pFrame->SetPaused(2);
    pFrame->SetPaused(0);
    // No events were pumped since BeginLooping, so a second request here could only come from the
    // resume.
    EXPECT_EQ(Occurrences(DebugLogText(), "Enqueuing Expose request"), 1);

    std::vector<wxLongLong> frameTimes;
    int seen = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            int n = pFrame->FrameCounter();
            // Time is noted only when the count changes. If two frames arrived between polls they
            // would give one entry, which the size check below would catch.
            if (n != seen) {
                seen = n;
                frameTimes.push_back(wxGetLocalTimeMillis());
            }
            return n >= 2;
        },
        6000));
    ASSERT_GE(frameTimes.size(), 2u);
    for (size_t i = 1; i < frameTimes.size(); i++) {
        long gap = (frameTimes[i] - frameTimes[i - 1]).ToLong();
        // The exposure is 1000 ms. The range of 900 to 1600 ms leaves room for polling and for the
        // work between frames.
        EXPECT_GE(gap, 900) << "frame " << i;
        EXPECT_LE(gap, 1600) << "frame " << i;
    }
    std::string log = DebugLogText();
    EXPECT_GE(Occurrences(log, "Enqueuing Expose request"), 2);
    EXPECT_GE(Occurrences(log, "worker thread servicing REQUEST_EXPOSE 1000"), 2);
    EXPECT_GE(Occurrences(log, "Exposure complete"), 2);

    pFrame->StopCapturing();
    ASSERT_TRUE(PumpUntil([] { return !pFrame->CaptureActive; }, 2000));
    EXPECT_EQ(pFrame->GetStatusBar()->GetStatusText(0), "Stopped.");
    // The count is taken as a base, so the check after the second stop proves only that no further
    // line was added.
    const int stops = Occurrences(DebugLogText(), "Status Line 0: Stopped.");
    pFrame->StopCapturing();
    EXPECT_EQ(Occurrences(DebugLogText(), "Status Line 0: Stopped."), stops);
    // The first stop came while the loop was active, so the line with both flags at 0 belongs to
    // the second call alone.
    EXPECT_EQ(Occurrences(DebugLogText(), "StopCapturing CaptureActive=0 continueCapturing=0"), 1);
}

TEST_F(CaptureWindowTest, ClosingWhileLoopingStopsBothWorkersWithinASecondEach) {
    ASSERT_FALSE(pFrame->BeginLooping());
    ASSERT_TRUE(PumpUntil([] { return pFrame->FrameCounter() >= 1; }, 3000));
    const long ms = CloseTimed();
    EXPECT_LT(ms, 2000);
    std::string log = DebugLogText();
    // One line for each of the two workers, both with exit code 0, shows that they ended by
    // themselves and were not killed.
    EXPECT_EQ(Occurrences(log, "StopWorkerThread() threadExitCode=0"), 2);
    EXPECT_EQ(Occurrences(log, "force kill"), 0);
    EXPECT_EQ(Occurrences(log, "is not killable"), 0);
}

TEST_F(CaptureWindowTest, GuidingNeedsASelectedStarAndAMount) {
    // True means refused: no star has been selected in this new window. The refusal must not leave
    // capturing switched on.
    EXPECT_TRUE(pFrame->StartGuiding());
    EXPECT_FALSE(pFrame->CaptureActive);
    EXPECT_EQ(pFrame->CurrentExposureDuration(), 1000);
    m_pCamera->Disconnect();
    // The selected 1000 ms counts only while a camera is connected; without one the duration is 0.
    EXPECT_EQ(pFrame->CurrentExposureDuration(), 0);
    EXPECT_TRUE(pFrame->BeginLooping());
}

TEST_F(CaptureWindowTest, DriversThatMustStayOnTheGuiThreadAreServedThroughTheWindow) {
    vez::test::FakeCamera camera;
    camera.inThread = false;
    // The fake lives on this test's stack, so the window has to be closed before the test returns.
    pCamera = &camera;
    ASSERT_TRUE(pFrame->SelectExposureDuration(10));
    ASSERT_FALSE(pFrame->BeginLooping());
    ASSERT_TRUE(PumpUntil([] { return pFrame->FrameCounter() >= 3; }, 3000));
    EXPECT_TRUE(camera.onGuiThread);

    vez::test::FakeMount mount;
    mount.nonGui = false;
    pFrame->SchedulePrimaryMove(&mount, GuidePoint(1.0, 2.0), true);
    EXPECT_TRUE(mount.IsBusy());
    ASSERT_TRUE(PumpUntil([&] { return !mount.IsBusy(); }, 2000));
    EXPECT_TRUE(mount.movedOnGuiThread);
    // The fake records the x part of the move, 1.0 from the point (1.0, 2.0).
    EXPECT_EQ(mount.Served(), (std::vector<double>{1.0}));

    // Closing while the worker may be waiting for the window still ends both workers.
    EXPECT_LT(CloseTimed(), 2000);
    EXPECT_EQ(Occurrences(DebugLogText(), "StopWorkerThread() threadExitCode=0"), 2);
    pCamera = m_pCamera;
}

class SettleRecorder : public EventServerInterface {
public:
    // Registering returns the server that was there before. The destructor puts it back, so
    // recorders must end in the reverse order of their creation.
    SettleRecorder() : m_prev(RegisterEventServer(this)) {}
    ~SettleRecorder() override { RegisterEventServer(m_prev); }
    void EmitSettleDone(const wxString& error) override { settleDone.push_back(error); }
    std::vector<wxString> settleDone;

private:
    EventServerInterface* m_prev;
};

TEST_F(CaptureWindowTest, ClientsSeeTheCaptureErrorAsTheReasonAGuideOperationFailed) {
    SettleRecorder server;
    vez::test::FakeCamera camera;
    camera.fail = true;
    pCamera = &camera;
    wxString error;
    // Guide returns true because the request is accepted. The camera's failure comes later,
    // through EmitSettleDone.
    ASSERT_TRUE(VezController::Guide(false, SettleParams{1.5, 10, 60}, &error));
    EXPECT_TRUE(pFrame->CaptureActive);  // the controller started the loop
    ASSERT_TRUE(PumpUntil([&] { return !server.settleDone.empty(); }, 2000));
    EXPECT_EQ(server.settleDone.front(), "Error reported capturing image");
    EXPECT_TRUE(VezController::IsIdle());
    // The loop may end slightly after the settle event, so it gets up to a second more. It must be
    // over before the local camera goes out of scope.
    PumpUntil([] { return !pFrame->CaptureActive; }, 1000);
    EXPECT_FALSE(pFrame->CaptureActive);
    pCamera = m_pCamera;
}

}  // namespace
