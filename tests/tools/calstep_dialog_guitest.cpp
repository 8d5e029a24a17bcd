// The calibration step calculator on a display: starting values, the
// recomputation on every change, the input guards and the results.
#include "tools/calstep_dialog.h"

#include <gtest/gtest.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/myframe.h"
#include "core/configuration.h"
#include "support/pointing_test_mount.h"
#include "support/test_env.h"
#include "support/wx_test_util.h"

namespace {

using vez::test::PumpUntil;

// Drives the real dialog through its controls and reads back the shown texts, the results and the
// stored profile values. Each test starts with a newly built configuration, stores any inputs it
// needs, and only then opens the dialog, which picks up its starting values at that point. Changes
// go through the controls' events, since these trigger the recomputation, and GetResults then
// hands out the values and stores the inputs. The fixture owns the dialog made by Open, while the
// global mount and frame pointers are reset or closed after each test.
class CalstepDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
    }
    // The order matters: the dialog goes first, then the frame is closed. A closed frame is
    // destroyed only once events are processed, so the pump runs until no top-level window is left
    // for the next test. The mount pointer is cleared because it may point at an object local to
    // the finished test.
    void TearDown() override {
        delete m_pDlg;
        m_pDlg = nullptr;
        pPointingMount = nullptr;
        if (pFrame) pFrame->Close(true);
        EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000));
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
    // Builds the dialog and fills it as showing it would.
    CalstepDialog& Open(int focalLength, double pixelSize) {
        m_pDlg = new CalstepDialog(nullptr, focalLength, pixelSize);
        // InitDialog sends the event that ShowModal would send, so the controls are filled without
        // entering a modal loop.
        m_pDlg->InitDialog();
        return *m_pDlg;
    }
    // A spinner changed by the user.
    static void Spin(wxSpinCtrlDouble* spinner, double value) {
        spinner->SetValue(value);
        wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, spinner->GetId(), spinner->GetValue());
        event.SetEventObject(spinner);
        spinner->GetEventHandler()->ProcessEvent(event);
    }
    std::string Scale() const { return m_pDlg->ImageScaleCtrl()->GetValue().ToStdString(); }
    std::string Step() const { return m_pDlg->StepLengthCtrl()->GetValue().ToStdString(); }
    std::string Message() const { return m_pDlg->MessageCtrl()->GetLabel().ToStdString(); }
    CalstepDialog* m_pDlg = nullptr;
};

// The label a table shows before a control.
std::string LabelBefore(wxWindow* control) {
    wxSizer* table = control->GetContainingSizer();
    if (!table) return "?";
    wxSizerItemList& items = table->GetChildren();
    wxWindow* previous = nullptr;
    for (wxSizerItem* item : items) {
        if (item->GetWindow() == control) break;
        previous = item->GetWindow();
    }
    wxStaticText* text = previous ? wxDynamicCast(previous, wxStaticText) : nullptr;
    return text ? text->GetLabel().ToStdString() : std::string("?");
}

}  // namespace

TEST_F(CalstepDialogTest, OpensWithTheComputedValuesOfTheStoredInputs) {
    // Must be stored before Open, as the dialog takes its starting values while it is being
    // opened.
    Profile().PutDouble("/CalStepCalc/GuideSpeed", 0.5);
    CalstepDialog& dlg = Open(400, 3.75);
    EXPECT_EQ(dlg.GetTitle(), "Calibration Step Calculator");
    EXPECT_FALSE(dlg.GetWindowStyleFlag() & wxRESIZE_BORDER);
    EXPECT_EQ(dlg.FocalLengthCtrl()->GetValue(), "400");
    EXPECT_DOUBLE_EQ(dlg.PixelSizeCtrl()->GetValue(), 3.75);
    EXPECT_DOUBLE_EQ(dlg.GuideSpeedCtrl()->GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(dlg.NumStepsCtrl()->GetValue(), 12);
    EXPECT_DOUBLE_EQ(dlg.DeclinationCtrl()->GetValue(), 0);
    EXPECT_EQ(Scale(), "1.93");
    EXPECT_EQ(Step(), "550");
    EXPECT_EQ(Message(), "");
    // The image scale is output only, while the step stays editable because a typed step can
    // replace the computed one.
    EXPECT_FALSE(dlg.ImageScaleCtrl()->IsEnabled());
    EXPECT_TRUE(dlg.StepLengthCtrl()->IsEnabled());

    EXPECT_EQ(LabelBefore(dlg.FocalLengthCtrl()), "Focal length, mm: ");
    EXPECT_EQ(LabelBefore(dlg.PixelSizeCtrl()), "Pixel size, microns: ");
    EXPECT_EQ(LabelBefore(dlg.GuideSpeedCtrl()), "Guide speed, n.nn x sidereal: ");
    EXPECT_EQ(LabelBefore(dlg.NumStepsCtrl()), "Calibration steps: ");
    EXPECT_EQ(LabelBefore(dlg.DeclinationCtrl()), "Calibration declination, degrees: ");
    EXPECT_EQ(LabelBefore(dlg.ImageScaleCtrl()), "Image scale, arc-sec/px: ");
    EXPECT_EQ(LabelBefore(dlg.StepLengthCtrl()), "Calibration step, ms: ");
    EXPECT_EQ(dlg.NumStepsCtrl()->GetToolTipText(),
              "Targeted number of steps in each direction. The default value (12) works fine for most setups.");
    EXPECT_EQ(dlg.FocalLengthCtrl()->GetToolTipText(), "Guide scope focal length");
    EXPECT_EQ(dlg.GuideSpeedCtrl()->GetToolTipText(),
              "Guide speed, multiple of sidereal rate; if your mount's guide speed is 50% sidereal rate, enter 0.5");

    int focal = 0, step = 0;
    double pixel = 0;
    ASSERT_TRUE(dlg.GetResults(&focal, &pixel, &step));
    EXPECT_EQ(focal, 400);
    EXPECT_DOUBLE_EQ(pixel, 3.75);
    EXPECT_EQ(step, 550);
}

TEST_F(CalstepDialogTest, EveryChangeRecomputes) {
    CalstepDialog& dlg = Open(400, 3.75);
    // Nothing is stored here, so the default speed of 1.0 applies: 268.6 ms, rounded up to 300.
    EXPECT_EQ(Step(), "300");
    Spin(dlg.GuideSpeedCtrl(), 0.5);
    EXPECT_EQ(Step(), "550");
    Spin(dlg.DeclinationCtrl(), 60);
    EXPECT_EQ(Step(), "1100");
    Spin(dlg.DeclinationCtrl(), 0);
    // Half the steps need twice the duration each: 1074.3 ms at speed 0.5, shown as 1100. The
    // declination was put back to 0 first so that only the step count acts.
    Spin(dlg.NumStepsCtrl(), 6);
    EXPECT_EQ(Step(), "1100");
    Spin(dlg.NumStepsCtrl(), 12);
    Spin(dlg.GuideSpeedCtrl(), 1.0);
    dlg.FocalLengthCtrl()->SetValue("130");
    EXPECT_EQ(Step(), "850");
    Spin(dlg.PixelSizeCtrl(), 5.0);
    dlg.FocalLengthCtrl()->SetValue("300");
    EXPECT_EQ(Step(), "500");
    // 206.265 * 5.0 / 300 = 3.43775, shown with two decimals.
    EXPECT_EQ(Scale(), "3.44");
}

TEST_F(CalstepDialogTest, FocalLengthBelow50GivesNoResult) {
    CalstepDialog& dlg = Open(49, 3.75);
    EXPECT_EQ(Message(), "Please enter a focal length of at least 50");
    EXPECT_EQ(Scale(), "");
    EXPECT_EQ(Step(), "");
    // The -1 values reveal whether a refused GetResults writes to its outputs.
    int focal = -1, step = -1;
    double pixel = -1;
    EXPECT_FALSE(dlg.GetResults(&focal, &pixel, &step));
    EXPECT_EQ(focal, -1);
    EXPECT_EQ(step, -1);
    // Neither opening the dialog nor a refused GetResults may leave stored inputs behind, so the
    // profile must not even have the group.
    EXPECT_FALSE(
        pAppConfig->Store()->HasGroup(wxString::Format("/profile/%d/CalStepCalc", pAppConfig->CurrentProfileId())));

    dlg.FocalLengthCtrl()->SetValue("50");
    EXPECT_EQ(Message(), "");
    EXPECT_NE(Step(), "");
    EXPECT_TRUE(dlg.GetResults(&focal, &pixel, &step));
    EXPECT_EQ(focal, 50);
}

TEST_F(CalstepDialogTest, APixelSizeNotSetGivesNoResult) {
    // Zero stands for a pixel size not set: the spinner accepts and shows it, but no step is
    // computed from it.
    CalstepDialog& dlg = Open(400, 0.0);
    EXPECT_DOUBLE_EQ(dlg.PixelSizeCtrl()->GetValue(), 0.0);
    EXPECT_EQ(Message(), "Please enter a pixel size greater than zero.");
    EXPECT_EQ(Step(), "");
    int focal = 0, step = 0;
    double pixel = 0;
    EXPECT_FALSE(dlg.GetResults(&focal, &pixel, &step));

    Spin(dlg.PixelSizeCtrl(), 3.75);
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(Step(), "300");
}

TEST_F(CalstepDialogTest, AFocalLengthThatIsNoNumberLeavesNoResultShown) {
    CalstepDialog& dlg = Open(400, 3.75);
    // Makes sure a result was on display, so the empty texts below prove that it was cleared and
    // not merely never filled.
    ASSERT_EQ(Step(), "300");
    dlg.FocalLengthCtrl()->SetValue("");
    EXPECT_EQ(Step(), "");
    EXPECT_EQ(Scale(), "");
    int focal = 0, step = 0;
    double pixel = 0;
    EXPECT_FALSE(dlg.GetResults(&focal, &pixel, &step));
}

TEST_F(CalstepDialogTest, DeclinationSignDoesNotMatterAndIsStoredAbsolute) {
    CalstepDialog& dlg = Open(400, 3.75);
    Spin(dlg.GuideSpeedCtrl(), 0.5);
    Spin(dlg.DeclinationCtrl(), 30);
    std::string north = Step();
    Spin(dlg.DeclinationCtrl(), -30);
    EXPECT_EQ(Step(), north);
    Spin(dlg.NumStepsCtrl(), 20);
    // Kept as text for comparison with the next dialog, which has to arrive at the same step from
    // the stored inputs alone.
    std::string shown = Step();
    int focal = 0, step = 0;
    double pixel = 0;
    ASSERT_TRUE(dlg.GetResults(&focal, &pixel, &step));
    // The spinner still stands at -30 when the results are taken, yet 30 is stored. The default of
    // -1 would expose a missing key.
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/CalStepCalc/CalDeclination", -1), 30.0);
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/CalStepCalc/GuideSpeed", -1), 0.5);
    EXPECT_EQ(Profile().GetInt("/CalStepCalc/NumSteps", -1), 20);

    // The next calculator starts from them.
    delete m_pDlg;
    CalstepDialog& again = Open(400, 3.75);
    EXPECT_DOUBLE_EQ(again.DeclinationCtrl()->GetValue(), 30.0);
    EXPECT_DOUBLE_EQ(again.NumStepsCtrl()->GetValue(), 20);
    EXPECT_EQ(Step(), shown);
}

TEST_F(CalstepDialogTest, ATypedPositiveStepWins) {
    struct Case {
        const char* typed;
        int step;
    };
    // The order helps: 700 comes first, so the 300 expected for the rejected texts shows that the
    // fallback is the computed step and not the last accepted one.
    const Case cases[] = {{"700", 700}, {"0", 300}, {"-50", 300}, {"fast", 300}, {"", 300}};
    CalstepDialog& dlg = Open(400, 3.75);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dlg.StepLengthCtrl()->SetValue(c.typed);
        int focal = 0, step = 0;
        double pixel = 0;
        ASSERT_TRUE(dlg.GetResults(&focal, &pixel, &step));
        EXPECT_EQ(step, c.step);
    }
}

TEST_F(CalstepDialogTest, WhileCapturingOnlyTheOpticsAreLocked) {
    pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
    pFrame = new MyFrame(1, nullptr);
    // Set before Open, so the dialog finds a capture running when it sets up its controls.
    pFrame->CaptureActive = true;
    CalstepDialog& dlg = Open(400, 3.75);
    EXPECT_FALSE(dlg.FocalLengthCtrl()->IsEnabled());
    EXPECT_FALSE(dlg.PixelSizeCtrl()->IsEnabled());
    EXPECT_TRUE(dlg.GuideSpeedCtrl()->IsEnabled());
    EXPECT_TRUE(dlg.NumStepsCtrl()->IsEnabled());
    EXPECT_TRUE(dlg.DeclinationCtrl()->IsEnabled());
    Spin(dlg.GuideSpeedCtrl(), 0.5);
    int focal = 0, step = 0;
    double pixel = 0;
    // Locked controls still supply their values: the focal length comes back as 400, and the step
    // follows the changed guide speed.
    ASSERT_TRUE(dlg.GetResults(&focal, &pixel, &step));
    EXPECT_EQ(step, 550);
    EXPECT_EQ(focal, 400);
    pFrame->CaptureActive = false;
}

TEST_F(CalstepDialogTest, ShownModallyItComputesAtOnceAndOkEnds) {
    CalstepDialog dlg(nullptr, 400, 3.75);
    std::string shownStep;
    wxTimer poll;
    int ticks = 0;
    // ShowModal blocks, so the timer acts from inside its event loop. Ticks before the dialog is
    // modal are ignored and not counted. The first counted tick reads the step and presses OK; a
    // second one means the dialog stayed open, and it is then cancelled so that the test fails
    // instead of hanging.
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!dlg.IsModal()) return;
        if (ticks++ == 0) {
            shownStep = dlg.StepLengthCtrl()->GetValue().ToStdString();
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dlg.FindWindow(wxID_OK));
            dlg.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
        } else {
            ADD_FAILURE() << "OK did not end the dialog";
            dlg.EndModal(wxID_CANCEL);
        }
    });
    poll.Start(50);
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    poll.Stop();
    EXPECT_EQ(shownStep, "300");
    int focal = 0, step = 0;
    double pixel = 0;
    ASSERT_TRUE(dlg.GetResults(&focal, &pixel, &step));
    EXPECT_EQ(step, 300);
}

TEST_F(CalstepDialogTest, StartsFromTheConnectedPointingMount) {
    Profile().PutDouble("/CalStepCalc/GuideSpeed", 0.5);
    Profile().PutDouble("/CalStepCalc/CalDeclination", 20.0);
    vez::test::PointingTestMount mount;
    mount.Connect();
    mount.m_hasRates = true;
    mount.m_raRate = 0.0021;
    mount.m_decRate = 0.0042;
    mount.m_hasCoordinates = true;
    mount.m_declinationDeg = 45.0;
    pPointingMount = &mount;
    CalstepDialog& dlg = Open(400, 3.75);
    // The stored 0.5 gives way to the faster of the two rates, 1.0107 times sidereal; the
    // tolerance leaves room for rounding to two decimals.
    EXPECT_NEAR(dlg.GuideSpeedCtrl()->GetValue(), 1.01, 0.005);
    EXPECT_DOUBLE_EQ(dlg.DeclinationCtrl()->GetValue(), 45.0);
    // GetResults is not called on this dialog, so the stored 0.5 and 20.0 stay unchanged for the
    // two dialogs that follow.
    delete m_pDlg;
    m_pDlg = nullptr;

    // Rates below a tenth of sidereal start at 0.1; no coordinates keep the stored declination.
    mount.m_raRate = mount.m_decRate = 0.0001;
    mount.m_hasCoordinates = false;
    CalstepDialog& slow = Open(400, 3.75);
    EXPECT_NEAR(slow.GuideSpeedCtrl()->GetValue(), 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(slow.DeclinationCtrl()->GetValue(), 20.0);
    delete m_pDlg;
    m_pDlg = nullptr;

    // A mount that is not connected is not asked.
    mount.Disconnect();
    // The mount object is still set as the pointing mount, so only its lost connection makes the
    // dialog fall back to the stored speed.
    CalstepDialog& offline = Open(400, 3.75);
    EXPECT_DOUBLE_EQ(offline.GuideSpeedCtrl()->GetValue(), 0.5);
}
