// The target view, the AO position graph and the star profile as windows of
// their own (no main window).
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>

#include "app/graph_stepguider.h"
#include "app/options_button.h"
#include "app/pane_ids.h"
#include "app/profile_window.h"
#include "app/target.h"
#include "core/configuration.h"
#include "core/usimage.h"
#include "mount/guide_step_info.h"
#include "support/gui_fixture.h"
#include "support/test_env.h"

namespace {

// Gives each test a configuration of its own on top of the GuiTest frame, with short ways to send
// an event and to paint. The tests create their windows with m_pFrame as parent and never delete
// them, because a wxWidgets parent destroys its children.
class PanesTest : public vez::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
    }
    // The base fixture is torn down first, so that pAppConfig still exists for anything that runs
    // meanwhile and reads or stores a setting.
    void TearDown() override {
        GuiTest::TearDown();
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    ConfigBranch& Global() { return pAppConfig->GlobalBranch; }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
    // ProcessWindowEvent runs the handler before it returns, so a test can check the result on the
    // next line without an event loop.
    void Send(wxWindow* w, wxEventType type, int id) {
        wxCommandEvent event(type, id);
        w->ProcessWindowEvent(event);
    }
    // Paints the window's client into a bitmap of its size.
    template <class W>
    void Paint(W* client) {
        // A bitmap needs at least one pixel each way, so a client without a size still gets 1 x 1.
        // Painting also renews the LastPlan() of the target and AO clients, so a test paints first
        // and reads the plan afterwards.
        wxSize size = client->GetClientSize();
        wxBitmap bmp(std::max(size.x, 1), std::max(size.y, 1));
        wxMemoryDC dc(bmp);
        client->PaintTo(dc);
    }
};

// Camera and mount get the same vector, so callers cannot tell which of the two is stored; the
// test that needs to know builds its own step.
void Step(TargetWindow* target, double ra, double dec) {
    GuidePoint camera(ra, dec), mount(ra, dec);
    GuideStepInfo info{nullptr, 0,     0.0,   camera, mount, 0.0, 0.0, 10,  20,
                       false,   false, NORTH, EAST,   {},    1.0, 9.0, 0.0, 0};
    target->AddGuideStep(info);
}

}  // namespace

TEST_F(PanesTest, TargetZoomStopsAtItsLimitsAndIsStored) {
    TargetWindow* target = new TargetWindow(m_pFrame);
    EXPECT_EQ(target->Client()->m_zoom, 1.0);
    struct Case {
        int button;
        double expected;
    };
    // From 1.0 each click doubles or halves the zoom: 2, 4, then held at 4, and back over 2, 1 and
    // 0.5 to 0.25, where the last click changes nothing. The repeated row at either end is the one
    // that tests the limit.
    const Case cases[] = {{BUTTON_GRAPH_ZOOMIN, 2.0},   {BUTTON_GRAPH_ZOOMIN, 4.0},  {BUTTON_GRAPH_ZOOMIN, 4.0},
                          {BUTTON_GRAPH_ZOOMOUT, 2.0},  {BUTTON_GRAPH_ZOOMOUT, 1.0}, {BUTTON_GRAPH_ZOOMOUT, 0.5},
                          {BUTTON_GRAPH_ZOOMOUT, 0.25}, {BUTTON_GRAPH_ZOOMOUT, 0.25}};
    for (const Case& c : cases) {
        Send(target, wxEVT_BUTTON, c.button);
        EXPECT_EQ(target->Client()->m_zoom, c.expected);
        EXPECT_EQ(Global().GetDouble("/target/zoom", -1), c.expected);
    }
    // A stored zoom below 0.25 is raised when read.
    Global().PutDouble("/target/zoom", 0.01);
    // The first window has already read its zoom, so a second one is made to read the 0.01.
    TargetWindow* second = new TargetWindow(m_pFrame);
    EXPECT_EQ(second->Client()->m_zoom, 0.25);
}

TEST_F(PanesTest, TargetReferenceCircleOnlyWhileTicked) {
    Profile().PutDouble("/target/refCircleRadius", 3.5);
    TargetWindow* target = new TargetWindow(m_pFrame);
    EXPECT_FALSE(target->RefCircleBox()->GetValue());
    // A radius of 0.0 in the client means that no circle is drawn, while the control goes on
    // showing the stored 3.5.
    EXPECT_EQ(target->Client()->m_refCircleRadius, 0.0);
    EXPECT_EQ(target->RadiusControl()->GetValue(), 3.5);

    // SetValue changes the box without sending an event, so the checkbox event has to follow by
    // hand or the handler would not run.
    target->RefCircleBox()->SetValue(true);
    Send(target, wxEVT_CHECKBOX, TARGET_ENABLE_REF_CIRCLE);
    EXPECT_EQ(target->Client()->m_refCircleRadius, 3.5);
    EXPECT_TRUE(Profile().GetBoolean("/target/refCircleEnabled", false));

    // Only the event carries the new value; the control itself is not changed, so the handler must
    // take the radius from the event.
    wxSpinDoubleEvent changed(wxEVT_SPINCTRLDOUBLE, TARGET_REF_CIRCLE_RADIUS);
    changed.SetValue(1.5);
    target->ProcessWindowEvent(changed);
    EXPECT_EQ(target->Client()->m_refCircleRadius, 1.5);
    EXPECT_EQ(Profile().GetDouble("/target/refCircleRadius", -1), 1.5);

    target->RefCircleBox()->SetValue(false);
    Send(target, wxEVT_CHECKBOX, TARGET_ENABLE_REF_CIRCLE);
    EXPECT_EQ(target->Client()->m_refCircleRadius, 0.0);
    changed.SetValue(2.5);
    target->ProcessWindowEvent(changed);
    EXPECT_EQ(target->Client()->m_refCircleRadius, 0.0) << "unticked: the radius is stored, not drawn";
    EXPECT_EQ(Profile().GetDouble("/target/refCircleRadius", -1), 2.5);

    // Another profile's settings load into the controls.
    Profile().PutBoolean("/target/refCircleEnabled", true);
    Profile().PutDouble("/target/refCircleRadius", 4.0);
    // The store was changed without the window knowing, so the controls follow only once the
    // settings are loaded again.
    target->LoadRefCircleSettings();
    EXPECT_TRUE(target->RefCircleBox()->GetValue());
    EXPECT_EQ(target->Client()->m_refCircleRadius, 4.0);
}

TEST_F(PanesTest, TargetLengthClearAndNewestCross) {
    TargetWindow* target = new TargetWindow(m_pFrame);
    EXPECT_EQ(target->LengthButton()->GetLabel(), "100");
    Send(target, wxEVT_MENU, MENU_LENGTH_BEGIN);
    EXPECT_EQ(target->Client()->m_length, 50u);
    EXPECT_EQ(target->LengthButton()->GetLabel(), " 50");
    EXPECT_EQ(Global().GetInt("/target/length", -1), 50);

    // Ten steps give nine points, because the plan keeps the newest one apart from the others.
    for (int i = 0; i < 10; i++) Step(target, 0.1 * i, 0.0);
    target->Client()->SetSize(406, 406);
    Paint(target->Client());
    EXPECT_EQ(target->Client()->LastPlan().points.size(), 9u);
    EXPECT_TRUE(target->Client()->LastPlan().hasNewest);

    Send(target, wxEVT_BUTTON, BUTTON_GRAPH_CLEAR);
    Paint(target->Client());
    EXPECT_FALSE(target->Client()->LastPlan().hasNewest);
    // The history is capped at 400 entries whatever length is shown, which is 50 here; the other
    // 50 of the 450 steps are dropped.
    for (int i = 0; i < 450; i++) Step(target, 0, 0);
    EXPECT_EQ(target->Client()->m_nItems, 400u);
}

TEST_F(PanesTest, AoGraphLengthMenuClearAndConnection) {
    // Stored before the window is created, since its constructor is what puts the length on the
    // button.
    Global().PutInt("/graph_stepguider/length", 4);
    GraphStepguiderWindow* ao = new GraphStepguiderWindow(m_pFrame);
    EXPECT_EQ(ao->LengthButton()->GetLabel(), "  4");
    // The menu is never attached to a window or a menu bar, so the test owns it and has to delete
    // it.
    std::unique_ptr<wxMenu> menu(ao->BuildLengthMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 4u);
    EXPECT_EQ(menu->GetLabelText(MENU_LENGTH_BEGIN + 3), "64");
    EXPECT_TRUE(menu->IsChecked(MENU_LENGTH_BEGIN + 1));

    // This choice sets the length to 16, which must reach the client, the store and the button,
    // where the label is padded to three characters.
    Send(ao, wxEVT_MENU, 220);
    EXPECT_EQ(ao->Client()->m_state.length, 16);
    EXPECT_EQ(Global().GetInt("/graph_stepguider/length", -1), 16);
    EXPECT_EQ(ao->LengthButton()->GetLabel(), " 16");

    ao->Client()->SetSize(401, 401);
    ao->SetShown(true);
    Paint(ao->Client());
    EXPECT_FALSE(ao->Client()->LastPlan().connected) << "AO not connected";
    // Travel limits above zero make the plan count as connected; the four zeros at the end of this
    // test are the disconnect.
    ao->SetTravelLimits(45, 45, 30, 30);
    ao->AddPosition(5, -5, GuidePoint(2, -2));
    ao->AddPosition(6, -6, GuidePoint(3, -3));
    ao->SetBumpDisplay(GuidePoint(1, 1));
    Paint(ao->Client());
    EXPECT_TRUE(ao->Client()->LastPlan().connected);
    EXPECT_EQ(ao->Client()->LastPlan().dots.size(), 2u);
    EXPECT_TRUE(ao->Client()->LastPlan().ringRed);

    Send(ao, wxEVT_BUTTON, BUTTON_GRAPH_CLEAR);
    Paint(ao->Client());
    EXPECT_TRUE(ao->Client()->LastPlan().emptyDot);
    EXPECT_TRUE(ao->Client()->LastPlan().ring) << "the average ring stays";
    // A disconnect keeps the history.
    ao->AddPosition(1, 1, GuidePoint(1, 1));
    ao->SetTravelLimits(0, 0, 0, 0);
    EXPECT_EQ(ao->Client()->m_state.count, 1);
}

TEST_F(PanesTest, ProfileClicksCycleTheModesAndNeedAGuider) {
    ProfileWindow* profile = new ProfileWindow(m_pFrame);
    profile->SetSize(200, 130);
    usImage frame;
    frame.Init(64, 64);
    frame.ZeroPixels();
    frame.PixelAt(32, 32) = 1000;
    profile->SetStarData(frame, 32, 32);
    // The box corner lies 10 pixels left of and above the star: 32 - 10 = 22 on both axes.
    EXPECT_EQ(profile->Data().BoxCorner(), wxPoint(22, 22));
    // Three clicks visit modes 1 and 2 and wrap round to 0.
    for (int expected : {1, 2, 0}) {
        wxMouseEvent click(wxEVT_LEFT_DOWN);
        profile->ProcessWindowEvent(click);
        EXPECT_EQ(profile->Mode(), expected);
    }
    // Without a main window and its guider only the background is painted.
    Paint(profile);
    EXPECT_FALSE(profile->DrewProfile());
}

TEST_F(PanesTest, TargetStoresTheMountAxesOfAStepAsRaAndDec) {
    TargetWindow* target = new TargetWindow(m_pFrame);
    // the camera-frame vector differs, so that only the mount axes fit
    GuidePoint camera(-4.0, 9.0), mount(0.25, 0.75);
    // The 0.6 and -0.3 differ from the mount vector too, so storing them in its place would also
    // fail the test.
    GuideStepInfo info{nullptr, 0,     0.0,   camera, mount, 0.6, -0.3, 10,  20,
                       false,   false, NORTH, EAST,   {},    1.0, 9.0,  0.0, 0};
    target->AddGuideStep(info);
    ASSERT_EQ(target->Client()->m_nItems, 1u);
    EXPECT_EQ(target->Client()->m_history.back().ra, 0.25);
    EXPECT_EQ(target->Client()->m_history.back().dec, 0.75);

    // drawn right of the centre by RA and below it by Dec
    target->Client()->SetSize(406, 406);
    Paint(target->Client());
    const TargetPaintPlan& plan = target->Client()->LastPlan();
    ASSERT_TRUE(plan.hasNewest);
    // With a unit of zero the newest point would fall on the centre and the equality below would
    // hold without proving anything.
    ASSERT_GT(plan.unit, 0.0);
    const double zoom = target->Client()->m_zoom;
    EXPECT_EQ(plan.newest, wxPoint(static_cast<int>(plan.centre.x + 0.25 * plan.unit * zoom),
                                   static_cast<int>(plan.centre.y + 0.75 * plan.unit * zoom)));
    EXPECT_GT(plan.newest.x, plan.centre.x);
    // The Dec offset is three times the RA offset, 0.75 against 0.25, so swapped axes would fail
    // here.
    EXPECT_GT(plan.newest.y - plan.centre.y, plan.newest.x - plan.centre.x);
}

TEST_F(PanesTest, AoGraphDrawsAPositiveYOffsetBelowTheCentre) {
    GraphStepguiderWindow* ao = new GraphStepguiderWindow(m_pFrame);
    ao->Client()->SetSize(401, 401);
    ao->SetShown(true);
    ao->SetTravelLimits(45, 45, 30, 30);
    // Position and average differ, (3, 5) against (2, 4), so the dot and the ring cannot be
    // mistaken for each other.
    ao->AddPosition(3, 5, GuidePoint(2.0, 4.0));
    Paint(ao->Client());
    const AoPaintPlan& plan = ao->Client()->LastPlan();
    ASSERT_TRUE(plan.connected);
    ASSERT_GT(plan.px, 0);
    ASSERT_GT(plan.py, 0);
    // Calling back() on an empty vector is undefined, so the test has to stop here if no dot was
    // planned.
    ASSERT_FALSE(plan.dots.empty());
    // the newest dot at (x Px + centre x, y Py + centre y): right of and below the centre
    const wxPoint newest = plan.dots.back().at;
    EXPECT_EQ(newest, wxPoint(plan.centre.x + 3 * plan.px, plan.centre.y + 5 * plan.py));
    EXPECT_GT(newest.x, plan.centre.x);
    EXPECT_GT(newest.y, plan.centre.y);
    // the average ring the same way round
    ASSERT_TRUE(plan.ring);
    EXPECT_EQ(plan.ringAt, wxPoint(plan.centre.x + 2 * plan.px, plan.centre.y + 4 * plan.py));
}
