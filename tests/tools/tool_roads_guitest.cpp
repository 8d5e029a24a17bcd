// The comet and drift tools on the real main window with the simulator
// camera and the mount on its guide port, calibrated as the simulator's
// mount measures itself: drift alignment walks to drifting by the window's
// own refreshes with Dec guiding off, and a trained comet rate moves the lock.
#include <cmath>
#include <regex>
#include <string>
#include <gtest/gtest.h>
#include <wx/button.h>

#include "app/main_window_fixture.h"
#include "app/myframe.h"
#include "cameras/cam_simulator.h"
#include "cameras/sim_params.h"
#include "cameras/sim_sky.h"
#include "core/calibration_data.h"
#include "dialogs/gear_dialog.h"
#include "guiding/guider.h"
#include "mount/scope.h"
#include "support/control_events.h"
#include "tools/comet_tool.h"
#include "tools/drift_alignment.h"
#include "tools/drift_tool.h"
#include "tools/nudge_lock_dialog.h"

namespace {

using vez::test::DebugLogText;
using vez::test::PumpUntil;

constexpr double kPi = 3.14159265358979323846;

// Guide pulses asked for from the log position on, by direction, with a
// duration above zero.
int Pulses(const std::string& log, size_t from, int direction) {
    const std::regex move("Move\\(" + std::to_string(direction) + ", ([0-9]+), 1\\)");
    int n = 0;
    const std::string tail = log.substr(from);
    for (std::sregex_iterator it(tail.begin(), tail.end(), move), end; it != end; ++it)
        if (std::stoi((*it)[1]) > 0) n++;
    return n;
}

void Click(wxButton* button) {
    wxCommandEvent evt(wxEVT_BUTTON, button->GetId());
    evt.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(evt);
}

class ToolRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::FreshStore();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        pAppConfig->ProfileBranch.PutString("/camera/LastMenuChoice", "Simulator");
        pAppConfig->ProfileBranch.PutString("/scope/LastMenuChoice", "On-camera");
        pAppConfig->GlobalBranch.PutBoolean("/Confirm/drift_tool_without_pixscale", true);
        SimCamParameters::Set(SimCamParameters());
        vez::test::ShowMainWindow();
        guider = pFrame->pGuider;
    }
    // Connects the simulator with a constant Dec drift (arc-seconds a minute)
    // and the mount on its guide port, calibrated.
    void Connect(double decDrift) {
        pAppConfig->ProfileBranch.PutDouble("/SimCam/dec_drift", decDrift);
        wxString error;
        ASSERT_FALSE(pFrame->pGearDialog->ConnectEverything(&error)) << error;
        ASSERT_TRUE(pCamera && pCamera->DeviceConnected);
        ASSERT_TRUE(pMount && pMount->IsConnected());
        CalibrationData cal;
        cal.xAngle = -165.0 * kPi / 180.0;
        cal.yAngle = 105.0 * kPi / 180.0;
        cal.xRate = cal.yRate = 0.015;
        pMount->SetCalibration(cal);
        ASSERT_TRUE(pFrame->SelectExposureDuration(500));
    }
    void TearDown() override {
        if (pFrame && pFrame->CaptureActive) {
            pFrame->StopCapturing();
            PumpUntil([] { return !pFrame->CaptureActive; }, 5000);
        }
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    }
    static void Command(int id) {
        wxCommandEvent evt(wxEVT_MENU, id);
        pFrame->GetEventHandler()->ProcessEvent(evt);
    }
    Guider* guider = nullptr;
};

TEST_F(ToolRoadTest, DriftWithDecGuidingOff) {
    // the polar misalignment: 30 arc-seconds a minute
    ASSERT_NO_FATAL_FAILURE(Connect(30.0));
    Command(MENU_DRIFTTOOL);
    DriftToolWin* win = pFrame->m_pDriftToolWindow;
    ASSERT_TRUE(win);
    Click(win->DriftButton());
    ASSERT_TRUE(PumpUntil([&] { return win->Session().Drifting(); }, 40000)) << "state " << guider->CurrentState();
    Scope* scope = dynamic_cast<Scope*>(pMount);
    ASSERT_TRUE(scope);
    EXPECT_TRUE(scope->DecGuidingOff());
    auto* sim = dynamic_cast<Camera_SimClass*>(pCamera);
    ASSERT_TRUE(sim);
    const double backlash = sim->State().DecBacklashOutput();
    const size_t mark = DebugLogText().size();
    const GuidePoint lock = guider->GetLockPosition();

    // 15 s of drifting: 7.5 arc-seconds of Dec drift, left uncorrected
    vez::test::PumpFor(15000);
    ASSERT_TRUE(guider->IsGuidingState());
    const std::string log = DebugLogText();
    EXPECT_EQ(backlash, sim->State().DecBacklashOutput());
    // Dec moves are asked for and cut to nothing by the Dec mode
    EXPECT_GT(vez::test::Occurrences(log, "duration set to 0 by GuideMode", mark), 0);
    EXPECT_GT(Pulses(log, mark, EAST) + Pulses(log, mark, WEST), 0);
    EXPECT_GT(guider->CurrentPosition().DistanceTo(lock), 3.0);

    win->Close();
    PumpUntil([] { return !pFrame->m_pDriftToolWindow; }, 2000);
    EXPECT_FALSE(scope->DecGuidingOff());
    pFrame->StopCapturing();
    PumpUntil([] { return !pFrame->CaptureActive; }, 5000);
}

TEST_F(ToolRoadTest, TrainedCometRateMovesTheLock) {
    ASSERT_NO_FATAL_FAILURE(Connect(0.0));
    ASSERT_FALSE(pFrame->BeginLooping());
    ASSERT_TRUE(PumpUntil([] { return pFrame->FrameCounter() >= 2; }, 5000));
    ASSERT_FALSE(guider->AutoSelect());
    ASSERT_FALSE(pFrame->StartGuiding());
    ASSERT_TRUE(PumpUntil([&] { return guider->IsGuidingState(); }, 20000));

    Command(MENU_COMETTOOL);
    CometToolWin* win = pFrame->m_pCometToolWindow;
    ASSERT_TRUE(win);
    ASSERT_TRUE(PumpUntil([&] { return win->StartButton()->IsEnabled(); }, 3000));
    Click(win->StartButton());
    ASSERT_TRUE(win->IsTraining());
    vez::test::PumpFor(2000);
    // Start opened the nudge window: one 1 px step to the right.
    NudgeLockDialog* nudge = pFrame->m_pNudgeLockWindow;
    ASSERT_TRUE(nudge && nudge->IsShown());
    vez::test::Slide(nudge->m_pStepSlider, 4);
    const double before = guider->GetLockPosition().X;
    Click(nudge->m_pRight);
    EXPECT_NEAR(before + 1.0, guider->GetLockPosition().X, 1e-9);
    Click(win->StopButton());
    const GuidePoint rate = guider->LockShiftParams().rate;
    ASSERT_GT(rate.X, 100.0);  // about 1 px in 2 s: 1800 px/h
    EXPECT_EQ(LOCK_SHIFT_PIXELS, guider->LockShiftParams().units);

    const GuidePoint start = guider->GetLockPosition();
    const wxLongLong t0 = wxGetLocalTimeMillis();
    vez::test::PumpFor(20000);
    const GuidePoint end = guider->GetLockPosition();
    const double hours = (wxGetLocalTimeMillis() - t0).ToDouble() / 3600000.0;
    ASSERT_TRUE(guider->IsGuidingState());
    EXPECT_NEAR(rate.X, end.DeltaX(start) / hours, 0.1 * std::fabs(rate.X));
    EXPECT_NEAR(rate.Y, end.DeltaY(start) / hours, 0.1 * std::fabs(rate.X));
    EXPECT_LT(guider->CurrentPosition().DistanceTo(end), 1.5);

    pFrame->StopCapturing();
    PumpUntil([] { return !pFrame->CaptureActive; }, 5000);
}

}  // namespace
