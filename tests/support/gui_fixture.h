// A window test fixture: a shown frame with a panel to build controls in; on
// tear-down every top-level window is destroyed and the event loop pumped
// until none is left.
#pragma once

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/toplevel.h>

#include "support/wx_test_util.h"

namespace vez::test {

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(600, 400));
        m_pPanel = new wxPanel(m_pFrame);
        m_pFrame->Show();
    }
    void TearDown() override {
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000));
    }
    wxFrame* m_pFrame = nullptr;
    wxPanel* m_pPanel = nullptr;
};

}  // namespace vez::test
