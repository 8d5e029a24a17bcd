/*
 * Checks a custom button's minimum size, its click and highlight rules and where it puts its
 * label. Mouse events are made up and handed straight to the button, and the fixture's panel
 * collects the ids of the clicks that come out. Clicks are queued, so a test has to pump events
 * before it reads m_clicks.
 */
#include <gtest/gtest.h>

#include "app/options_button.h"
#include "support/gui_fixture.h"

namespace {

using vez::test::PumpFor;

class OptionsButtonTest : public vez::test::GuiTest {
protected:
    // The base class has to run first, as the panel is taken from it. Button events travel up to
    // the parent, so one handler here hears each button placed on the panel.
    void SetUp() override {
        GuiTest::SetUp();
        m_pPanel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_clicks.push_back(e.GetId()); });
    }
    // Coordinates are relative to the button's own top left corner, so a point outside its size
    // stands for a pointer that has left it.
    void Mouse(OptionsButton* button, wxEventType type, int x, int y) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
    std::vector<int> m_clicks;
};

}  // namespace

TEST_F(OptionsButtonTest, MinimumSizeFitsLabelAndArrow) {
    OptionsButton* button = new OptionsButton(m_pPanel, 204, "x:100");
    int tw = 0, th = 0;
    button->GetTextExtent("x:100", &tw, &th);
    // Room around the text is 13 + 15 across and 10 down: a text of 30 by 16 needs 58 by 26. A new
    // label must bring a new minimum.
    EXPECT_EQ(button->GetMinSize(), wxSize(tw + 13 + 15, th + 10));
    button->SetLabel("a much longer label");
    button->GetTextExtent("a much longer label", &tw, &th);
    EXPECT_EQ(button->GetMinSize(), wxSize(tw + 13 + 15, th + 10));
    EXPECT_EQ(button->GetLabel(), "a much longer label");
}

TEST_F(OptionsButtonTest, ReleaseOverTheButtonPostsOneClick) {
    OptionsButton* button = new OptionsButton(m_pPanel, 204, "Settings", wxPoint(10, 10), wxSize(100, 30));
    // No press on the button first: the release alone is the click.
    Mouse(button, wxEVT_ENTER_WINDOW, 5, 5);
    EXPECT_TRUE(button->IsHighlighted());
    Mouse(button, wxEVT_LEFT_UP, 5, 5);
    EXPECT_TRUE(m_clicks.empty()) << "queued, not sent at once";
    EXPECT_FALSE(button->IsHighlighted()) << "unhighlighted after a click";
    PumpFor(50);
    EXPECT_EQ(m_clicks, std::vector<int>{204});

    // Pressed on the button, released outside it: no click.
    Mouse(button, wxEVT_LEFT_DOWN, 5, 5);
    // The button is 100 by 30, so x = 150 lies to its right and y = -3 above it.
    Mouse(button, wxEVT_LEFT_UP, 150, 5);
    Mouse(button, wxEVT_LEFT_UP, 5, -3);
    PumpFor(50);
    EXPECT_EQ(m_clicks.size(), 1u);

    // Motion lights a button the pointer was already over.
    Mouse(button, wxEVT_MOTION, 6, 6);
    EXPECT_TRUE(button->IsHighlighted());
    Mouse(button, wxEVT_LEAVE_WINDOW, 200, 6);
    EXPECT_FALSE(button->IsHighlighted());
}

TEST_F(OptionsButtonTest, LabelStartsFiveFromTheLeftUnlessCentred) {
    OptionsButton* plain = new OptionsButton(m_pPanel, 1, "abc", wxDefaultPosition, wxSize(120, 30));
    OptionsButton* centred =
        new OptionsButton(m_pPanel, 2, "abc", wxDefaultPosition, wxSize(120, 30), wxALIGN_CENTER_HORIZONTAL);
    int tw = 0, th = 0;
    plain->GetTextExtent("abc", &tw, &th);
    const int minHeight = plain->GetMinSize().y;
    EXPECT_EQ(plain->LabelPosition(wxSize(120, minHeight)), wxPoint(5, 5));
    EXPECT_EQ(centred->LabelPosition(wxSize(120, minHeight)), wxPoint((120 - tw) / 2, 5));
    // Stretched taller by a row, the label stays in the middle.
    EXPECT_EQ(plain->LabelPosition(wxSize(120, minHeight + 8)), wxPoint(5, 9));
    // The spare height is halved in whole pixels: 10 + 8 gives 18 / 2 = 9, and 10 + 9 gives 19 /
    // 2, also 9.
    EXPECT_EQ(plain->LabelPosition(wxSize(120, minHeight + 9)), wxPoint(5, 9));
}
