// What the comet and drift window tests share: a real main window over a
// fresh store, a connected and calibrated test mount, menu commands, and the
// main window's guider walked into guiding without frames or moves.
#pragma once

#include <cmath>
#include <gtest/gtest.h>
#include <wx/app.h>

#include "app/command_message.h"
#include "app/main_window_fixture.h"
#include "app/myframe.h"
#include "guiding/guider.h"
#include "guiding/guider_fixture.h"
#include "mount/mount.h"
#include "support/pointing_test_mount.h"

namespace vez::test {

class ToolWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_prevMessageHook =
            SetCommandMessageHook([this](const wxString& text, const wxString&) { messages.push_back(text); });
        FreshStore();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        mount.Connect();
        mount.Calibrate(0.0, M_PI / 2, 0.01, 0.01);
        ShowMainWindow();
        pMount = &mount;
        guider = pFrame->pGuider;
    }
    void TearDown() override {
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
        pMount = pSecondaryMount = pPointingMount = nullptr;
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
        SetCommandMessageHook(m_prevMessageHook);
    }
    static void Command(int id, int checked = 0) {
        wxCommandEvent evt(wxEVT_MENU, id);
        evt.SetInt(checked);
        pFrame->GetEventHandler()->ProcessEvent(evt);
    }
    // Runs what is queued (the refreshes posted to the tool windows).
    static void Flush() {
        wxTheApp->ProcessPendingEvents();
        PumpFor(30);
    }
    // A star at (x, y) selected and locked, then guiding on it.
    void StartGuiding(double x = 100.0, double y = 80.0) {
        guider->UpdateGuideState(StarFrame(x, y), false);
        ASSERT_FALSE(guider->SelectStarAndLock(GuidePoint(x, y)));
        guider->UpdateGuideState(StarFrame(x, y), false);
        ASSERT_EQ(STATE_SELECTED, guider->CurrentState());
        guider->SetState(STATE_CAL_PRIMARY);
        guider->SetState(STATE_GUIDING_ACTIVE);
        ASSERT_EQ(STATE_GUIDING_ACTIVE, guider->CurrentState());
        ASSERT_TRUE(guider->GetLockPosition().IsValid());
    }

    PointingTestMount mount;
    Guider* guider = nullptr;
    // The main window's command messages, shown in no box.
    std::vector<wxString> messages;
    CommandMessageHook m_prevMessageHook;
};

}  // namespace vez::test
