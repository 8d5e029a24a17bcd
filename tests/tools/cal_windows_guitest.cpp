// The calibration windows and the calibration commands of the Tools menu.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/command_message.h"
#include "app/myframe.h"
#include "core/configuration.h"
#include "mount/calibration_math.h"
#include "mount/mount_services.h"
#include "mount/scope.h"
#include "support/test_env.h"
#include "support/test_mount.h"
#include "support/wx_test_util.h"
#include "tools/cal_review_dialog.h"
#include "tools/manual_cal_dialog.h"

namespace {

using vez::test::PumpUntil;

// A real Scope whose pulses succeed at once, so the windows run against the scope's own
// calibration code. As long as m_reportsPointing is false, declination and pier side come from
// Scope, and m_declination and m_side have no effect.
class PlainScope : public Scope {
public:
    PlainScope() { m_Name = "Plain Scope"; }
    MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION, int) override { return MOVE_SUCCEEDED; }
    double GetDeclination() override { return m_reportsPointing ? m_declination : Scope::GetDeclination(); }
    PierSide SideOfPier() override { return m_reportsPointing ? m_side : Scope::SideOfPier(); }
    void Calibrate(double xAngle, double yAngle, double xRate, double yRate, double dec = 0.0) {
        CalibrationData cal;
        cal.xAngle = xAngle;
        cal.yAngle = yAngle;
        cal.xRate = xRate;
        cal.yRate = yRate;
        cal.declination = dec;
        cal.rotatorAngle = -888.0;
        SetCalibration(cal);
    }
    bool m_reportsPointing = false;
    double m_declination = 0.0;
    PierSide m_side = SIDE_UNKNOWN;
};

// True when the global key was never written.
bool Unwritten(const wxString& key) {
    // The key is read with both defaults. A missing key gives back each default in turn; a stored
    // false fails the first read and a stored true the second.
    return pAppConfig->GlobalBranch.GetBoolean(key, true) && !pAppConfig->GlobalBranch.GetBoolean(key, false);
}

struct Message {
    wxString text, title;
};

// The Dec axis is put a quarter turn from the RA axis. The declination is given in degrees and
// kept in radians; xAngle is already in radians.
CalibrationData Cal(double xRate, double yRate, double decDeg, double xAngle = 0.0) {
    CalibrationData cal;
    cal.xRate = xRate;
    cal.yRate = yRate;
    cal.xAngle = xAngle;
    cal.yAngle = xAngle + kPi / 2;
    cal.declination = DegreesToRadians(decDeg);
    cal.pierSide = SIDE_EAST;
    cal.rotatorAngle = -888.0;
    return cal;
}

// The steps lie one pixel apart along each axis, and the counts are taken from the arguments, so
// the sanity tests can make one axis short of steps.
CalibrationDetailRecord Details(int raSteps, int decSteps) {
    CalibrationDetailRecord d;
    d.focalLength = 400;
    d.imageScale = 2.0;
    d.raGuideRate = d.decGuideRate = 7.5 / 3600;
    d.orthoError = 1.0;
    for (int i = 0; i < raSteps; ++i) d.raSteps.emplace_back(i, 0);
    for (int i = 0; i < decSteps; ++i) d.decSteps.emplace_back(0, -i);
    d.raStepCount = raSteps;
    d.decStepCount = decSteps;
    return d;
}

// Counts the top-level windows of one type. A destroyed window stays in the toolkit's list until
// idle time, so those waiting for deletion are left out; otherwise a window just replaced would
// count twice.
template <class T>
int OpenWindows() {
    int n = 0;
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<T*>(w) && !wxPendingDelete.Member(w)) n++;
    return n;
}

// Runs the real main frame with fake mounts. SetUp builds the log, the configuration, the hooks
// and then the frame, and TearDown takes the frame down before it lets go of the mounts. A test
// picks its mounts with UseScope or UseAoAndScope, sends a menu command and checks messages,
// windows, log or stored calibration.
class CalWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        // The frame reads the configuration, so this comes first. The test listener deletes it
        // after the test, which is why TearDown doesn't.
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
        // The texts land in a list, with no message box for someone to close. The question hook
        // replies with answer, so a test sets that before it sends the command.
        m_prevHook = SetCommandMessageHook([this](const wxString& t, const wxString& c) {
            messages.push_back({t, c});
        });
        m_prevQuestion = SetCommandQuestionHook([this](const wxString& t, const wxString& c) {
            questions.push_back({t, c});
            return answer;
        });
        pFrame = new MyFrame(1, nullptr);
        frame = pFrame;
        frame->Show(true);
        PumpUntil([this] { return frame->IsShownOnScreen(); }, 2000);
    }
    void TearDown() override {
        // The true forces the close, so the frame cannot refuse it. pFrame is tested because the
        // frame may be gone by now.
        if (pFrame) pFrame->Close(true);
        // Windows are deleted from the event loop, not inside Close, so the loop has to run before
        // the final check that none is left.
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 3000);
        // The globals point at members of this fixture, which end with it.
        pMount = pSecondaryMount = pPointingMount = nullptr;
        // The hooks capture this object, and those of the dialogs often capture locals of a test,
        // so none may stay installed for the next test.
        SetCommandMessageHook(m_prevHook);
        SetCommandQuestionHook(m_prevQuestion);
        CalRestoreDialog::SetModalHook(nullptr);
        ManualCalDialog::SetModalHook(nullptr);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    }
    // The event is handled before this returns, so a test can check the outcome on the next line.
    void Command(int id) {
        wxCommandEvent evt(wxEVT_MENU, id);
        frame->ProcessWindowEvent(evt);
    }
    void UseScope() {
        scope.Connect();
        pMount = pPointingMount = &scope;
    }
    // With an AO in use, the AO is the main mount and the telescope the secondary one. Commands
    // meant for the telescope must then find it through pSecondaryMount.
    void UseAoAndScope() {
        ao.m_isAo = true;
        ao.Connect();
        scope.Connect();
        pMount = &ao;
        pSecondaryMount = pPointingMount = &scope;
    }
    void StoreScope(const CalibrationData& cal, const CalibrationDetailRecord& d) {
        scope.SetCalibration(cal);
        // As stored, without the scope's own guide rates and image scale.
        scope.Mount::StoreCalibrationDetails(d, cal.xAngle, cal.yAngle);
    }
    // Sends the button's event straight to its handlers, without mouse or focus. As a command
    // event it travels up to the dialog if the button doesn't handle it.
    static void Click(wxButton* b) {
        wxCommandEvent evt(wxEVT_BUTTON, b->GetId());
        evt.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(evt);
    }
    static void CloseBox(wxWindow* w) {
        wxCloseEvent evt(wxEVT_CLOSE_WINDOW, w->GetId());
        evt.SetEventObject(w);
        // A click on the close box can be refused by the window, unlike Close(true), so the event
        // says so as well.
        evt.SetCanVeto(true);
        w->GetEventHandler()->ProcessEvent(evt);
    }
    // Searches the whole log of the test so far, so a text logged by an earlier command also
    // counts.
    bool LogHas(const std::string& text) { return vez::test::DebugLogText().find(text) != std::string::npos; }
    wxString Status() { return frame->GetStatusBar()->GetStatusText(0); }
    wxString LastMessage() { return messages.empty() ? wxString() : messages.back().text; }

    MyFrame* frame = nullptr;
    // The mounts are members, so they outlive the frame and the dialogs that TearDown closes.
    PlainScope scope;
    vez::test::TestMount ao{"stepguider"};
    std::vector<Message> messages;
    std::vector<Message> questions;
    bool answer = true;
    CommandMessageHook m_prevHook;
    CommandQuestionHook m_prevQuestion;
};

}  // namespace

TEST_F(CalWindowsTest, ReviewAndRestoreNeedStoredDataAndAConnectedMount) {
    for (int id : {MENU_CAL_REVIEW, MENU_CAL_RESTORE}) {
        messages.clear();
        // No mount is connected here either, yet the message is about the data: stored data is
        // checked first. The second half stores some and gets the complaint about the mount.
        Command(id);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "There is no calibration data available.");
        EXPECT_EQ(messages[0].title, "Message");
    }
    StoreScope(Cal(0.005, 0.010, 30), Details(10, 5));
    for (int id : {MENU_CAL_REVIEW, MENU_CAL_RESTORE}) {
        messages.clear();
        Command(id);
        EXPECT_EQ(LastMessage(), "Please connect a mount first.");
    }
    EXPECT_EQ(frame->pCalibrationReviewDlg, nullptr);
}

TEST_F(CalWindowsTest, ReviewShowsTheStoredCalibrationInOneWindow) {
    UseScope();
    StoreScope(Cal(0.005, 0.010, 30), Details(10, 5));
    for (int i = 0; i < 3; ++i) Command(MENU_CAL_REVIEW);
    // Each command replaces the window of the one before. The first count leaves out those waiting
    // for deletion; the one after idle time shows that they are really gone.
    EXPECT_EQ(OpenWindows<CalReviewDialog>(), 1);
    wxTheApp->ProcessIdle();  // the replaced windows are deleted
    EXPECT_EQ(OpenWindows<CalReviewDialog>(), 1);
    CalReviewDialog* dlg = frame->pCalibrationReviewDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetTitle(), "Review Calibration");
    ASSERT_EQ(dlg->m_calGrids.size(), 1u);
    EXPECT_EQ(dlg->m_pNotebook->GetPageCount(), 1u);
    wxGrid* g = dlg->m_calGrids[0];
    EXPECT_EQ(g->GetNumberRows(), 4);
    EXPECT_EQ(g->GetCellValue(2, 1), "10.000 a-s/sec\n5.000 px/sec");
    EXPECT_EQ(g->GetCellValue(3, 1), "6.5 a-s/sec");
    EXPECT_EQ(dlg->m_pConfigGrid->GetCellValue(3, 1), "30.0");
    EXPECT_EQ(dlg->m_pConfigGrid->GetCellValue(2, 1), "0.50x");

    CloseBox(dlg);
    // The dialog is deleted at idle time; dlg must not be used after this.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame->pCalibrationReviewDlg, nullptr);
    EXPECT_EQ(OpenWindows<CalReviewDialog>(), 0);
}

TEST_F(CalWindowsTest, ReviewWithAnAoHasTwoPages) {
    UseAoAndScope();
    StoreScope(Cal(0.005, 0.010, 30), Details(10, 5));
    ao.Calibrate(0.0, kPi / 2, 0.5, 0.5);
    Command(MENU_CAL_REVIEW);
    CalReviewDialog* dlg = frame->pCalibrationReviewDlg;
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->m_pNotebook->GetPageCount(), 2u);
    EXPECT_EQ(dlg->m_pNotebook->GetPageText(0), "Mount");
    EXPECT_EQ(dlg->m_pNotebook->GetPageText(1), "AO");
    ASSERT_EQ(dlg->m_calGrids.size(), 2u);
    EXPECT_EQ(dlg->m_calGrids[0]->GetCellValue(2, 0), "RA rate:");
    EXPECT_EQ(dlg->m_calGrids[1]->GetNumberRows(), 3);
    EXPECT_EQ(dlg->m_calGrids[1]->GetCellValue(2, 0), "X rate:");
    // 0.5 px/ms is 500 px/sec. No image scale is stored for the AO, so there is no arc-second line
    // as on the Mount page.
    EXPECT_EQ(dlg->m_calGrids[1]->GetCellValue(2, 1), "500.000 px/sec");  // no AO steps stored
}

TEST_F(CalWindowsTest, RestoreRestoresBothMountsOrNothing) {
    UseAoAndScope();
    StoreScope(Cal(0.005, 0.010, 30), Details(10, 5));
    ao.Calibrate(0.0, kPi / 2, 0.5, 0.5);
    // Opened before the restore so that the last check can show that restoring leaves this window
    // in place.
    Command(MENU_CAL_REVIEW);
    CalReviewDialog* review = frame->pCalibrationReviewDlg;

    // Clears only the calibrations in force. The stored copies remain, and the restore command
    // below brings them back.
    scope.ClearCalibration();
    ao.ClearCalibration();
    // Cancel and the close box restore nothing.
    CalRestoreDialog::SetModalHook([](CalRestoreDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Restore Calibration");
        return wxID_CANCEL;
    });
    Command(MENU_CAL_RESTORE);
    // The modal hook runs in place of the modal loop and its result is taken as the dialog's, so
    // the close event is sent by hand here.
    CalRestoreDialog::SetModalHook([](CalRestoreDialog& d) {
        wxCloseEvent evt(wxEVT_CLOSE_WINDOW, d.GetId());
        evt.SetEventObject(&d);
        d.GetEventHandler()->ProcessEvent(evt);
        return wxID_CANCEL;
    });
    Command(MENU_CAL_RESTORE);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(scope.IsCalibrated());
    EXPECT_FALSE(ao.IsCalibrated());
    EXPECT_NE(Status(), "Calibration restored");

    CalRestoreDialog::SetModalHook([](CalRestoreDialog& d) {
        Click(d.m_pRestoreButton);
        // The code comes from the dialog's own Restore handler, not from the test, so a handler
        // that failed to end the dialog with the right code would show.
        return d.GetReturnCode();
    });
    Command(MENU_CAL_RESTORE);
    EXPECT_TRUE(LogHas("User-requested restore calibration"));
    EXPECT_TRUE(scope.IsCalibrated());
    EXPECT_TRUE(ao.IsCalibrated());
    EXPECT_EQ(Status(), "Calibration restored");
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame->pCalibrationReviewDlg, review);
}

TEST_F(CalWindowsTest, ClearAsksThenClearsEveryMount) {
    UseAoAndScope();
    scope.Calibrate(0.0, kPi / 2, 0.005, 0.005);
    ao.Calibrate(0.0, kPi / 2, 0.5, 0.5);
    answer = false;
    Command(MENU_CAL_CLEAR);
    ASSERT_EQ(questions.size(), 1u);
    // The names follow the order of the pointers: the main mount, here the AO, and then the
    // secondary one.
    EXPECT_EQ(questions[0].text,
              "AO, Mount calibration will be cleared - calibration will be re-done when guiding is started.");
    EXPECT_EQ(questions[0].title, "Clear Calibration");
    EXPECT_TRUE(scope.IsCalibrated());
    answer = true;
    Command(MENU_CAL_CLEAR);
    EXPECT_FALSE(scope.IsCalibrated());
    EXPECT_FALSE(ao.IsCalibrated());
    EXPECT_TRUE(LogHas("User cleared calibration on AO, Mount"));

    // With the telescope alone, the question must drop the AO from its list of names.
    pSecondaryMount = nullptr;
    pMount = &scope;
    Command(MENU_CAL_CLEAR);
    EXPECT_TRUE(questions.back().text.StartsWith("Mount calibration will be cleared"));
}

TEST_F(CalWindowsTest, FlipReportsTheTelescopeAngles) {
    UseAoAndScope();
    scope.Calibrate(DegreesToRadians(10.0), DegreesToRadians(100.0), 0.005, 0.005);
    ao.Calibrate(0.0, kPi / 2, 0.5, 0.5);
    // Read before the command, since the message quotes the old angles as well as the new. The
    // angles are the telescope's, although pMount is the AO.
    const double x0 = RadiansToDegrees(scope.GetXAngle()), y0 = RadiansToDegrees(scope.GetYAngle());
    Command(MENU_CAL_FLIP);
    EXPECT_TRUE(LogHas("User-requested FlipRACal"));
    EXPECT_EQ(LastMessage(),
              wxString::Format("RA calibration angle flipped: (%.2f, %.2f) to (%.2f, %.2f)", x0, y0,
                               RadiansToDegrees(scope.GetXAngle()), RadiansToDegrees(scope.GetYAngle())));
    // Without this check the message test would also pass for a flip that changed nothing.
    EXPECT_NE(RadiansToDegrees(scope.GetXAngle()), x0);

    scope.ClearCalibration();  // an uncalibrated mount cannot flip
    Command(MENU_CAL_FLIP);
    EXPECT_EQ(LastMessage(), "Failed to flip RA calibration");
}

TEST_F(CalWindowsTest, ManualEntryOpensWithTheCalibrationAndStoresOk) {
    UseScope();
    std::vector<wxString> shown;
    // Reads the fields from within the modal hook, while the dialog and its controls are still
    // there.
    auto capture = [&](ManualCalDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Manual Calibration");
        shown = {d.m_pRaRate->GetValue(), d.m_pDecRate->GetValue(), d.m_pRaAngle->GetValue(), d.m_pDecAngle->GetValue(),
                 d.m_pDeclination->GetValue()};
    };
    ManualCalDialog::SetModalHook([&](ManualCalDialog& d) {
        capture(d);
        return wxID_CANCEL;
    });
    Command(MENU_CAL_MANUAL);
    // An uncalibrated mount gets start values: 1000 px/sec is 1 px/ms on both axes, with Dec at a
    // right angle to RA.
    EXPECT_EQ(shown, (std::vector<wxString>{"1000.000", "1000.000", "0.0", "90.0", "0.000"}));
    EXPECT_FALSE(scope.IsCalibrated());  // Cancel changes nothing

    // 30 degrees is 0.5236 radians, so the declination field opens with 0.524. The scope is made
    // to report the same declination and a pier side.
    scope.Calibrate(0.0, kPi / 2, 0.004, 0.004, DegreesToRadians(30.0));
    scope.m_reportsPointing = true;
    scope.m_declination = DegreesToRadians(30.0);
    scope.m_side = SIDE_WEST;
    ManualCalDialog::SetModalHook([&](ManualCalDialog& d) {
        capture(d);
        d.m_pRaRate->SetValue("5.0");
        return wxID_OK;
    });
    Command(MENU_CAL_MANUAL);
    EXPECT_EQ(shown[4], "0.524");
    CalibrationData stored;
    ASSERT_TRUE(scope.ReadLastCalibration(&stored));
    EXPECT_DOUBLE_EQ(stored.xRate, 0.005);
    // None of the five fields holds the pier side; the stored one is the side that the scope
    // reports.
    EXPECT_EQ(stored.pierSide, SIDE_WEST);

    // A field that is not a number stores nothing.
    ManualCalDialog::SetModalHook([&](ManualCalDialog& d) {
        d.m_pDecRate->SetValue("fast");
        return wxID_OK;
    });
    Command(MENU_CAL_MANUAL);
    ASSERT_TRUE(scope.ReadLastCalibration(&stored));
    EXPECT_DOUBLE_EQ(stored.xRate, 0.005);
}

TEST_F(CalWindowsTest, ManualEntryForAnAoAlone) {
    ao.m_isAo = true;
    ao.Connect();
    pMount = &ao;
    // The AO's calibration carries a declination of 1.0, but with no telescope to ask, the field
    // opens at 0.000.
    ao.Calibrate(0.0, kPi / 2, 0.5, 0.5, 1.0);
    wxString dec;
    ManualCalDialog::SetModalHook([&](ManualCalDialog& d) {
        dec = d.m_pDeclination->GetValue();
        return wxID_CANCEL;
    });
    Command(MENU_CAL_MANUAL);
    EXPECT_EQ(dec, "0.000");
}

// ---- the sanity window

class SanityTest : public CalWindowsTest {
protected:
    // The base class has to run first, as it makes the frame that owns the sanity window. UseScope
    // then connects the scope that each of these tests starts from.
    void SetUp() override {
        CalWindowsTest::SetUp();
        UseScope();
    }
    // Only the previous calibration is passed in; the new one is what the scope has stored, so
    // StoreScope must come first. The issue is a plain int so that a test can pass a number
    // outside the enumeration.
    CalSanityDialog* Open(int issue, const CalibrationData& prev, const CalibrationDetailRecord& prevDetails) {
        TheMountServices().ShowCalibrationSanityDialog(&scope, prev, prevDetails, issue);
        return frame->pCalSanityCheckDlg;
    }
    wxString Key(CalibrationIssue issue) { return Scope::CalibrationWarningKey(issue); }
};

TEST_F(SanityTest, ShowsTheIssueWithItsCells) {
    // One stored calibration serves both issues: the Dec rate is 25% below the previous 0.010, and
    // 3 Dec steps against 12 make the step count low.
    StoreScope(Cal(0.005, 0.0075, 30), Details(12, 3));
    CalSanityDialog* dlg = Open(CI_DIFFERENT, Cal(0.005, 0.010, 30), Details(10, 10));
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetTitle(), "Calibration Sanity Check");
    wxString message = dlg->m_pMessage->GetLabel();
    message.Replace("\n", " ");  // wrapped at word boundaries
    EXPECT_TRUE(
        message.StartsWith("The most recent calibration produced results that are "
                           "25.0% different from the previous calibration."));
    EXPECT_EQ(dlg->m_pDetailsGrid->GetCellBackgroundColour(2, 1), wxColour("DARK SLATE GREY"));
    EXPECT_TRUE(dlg->m_pRestoreButton->IsEnabled());

    dlg = Open(CI_STEPS, Cal(0.005, 0.010, 30), Details(10, 10));
    wxTheApp->ProcessIdle();
    // The window for the second issue replaces the first, so the earlier dlg is no longer valid
    // here.
    EXPECT_EQ(OpenWindows<CalSanityDialog>(), 1);
    EXPECT_EQ(dlg->m_pDetailsGrid->GetCellBackgroundColour(0, 3), wxColour("DARK SLATE GREY"));
    EXPECT_EQ(dlg->m_pDetailsGrid->GetCellTextColour(0, 3), wxColour("white"));
    EXPECT_NE(dlg->m_pDetailsGrid->GetCellBackgroundColour(0, 1), wxColour("DARK SLATE GREY"));

    CalibrationData none;
    // A declination of 999 marks the previous calibration as missing, so there is nothing to
    // restore and its cells read N/A.
    none.declination = 999.0;
    dlg = Open(7, none, CalibrationDetailRecord());
    EXPECT_FALSE(dlg->m_pRestoreButton->IsEnabled());
    EXPECT_EQ(dlg->m_pDetailsGrid->GetCellValue(1, 3), "N/A");
    EXPECT_EQ(dlg->m_pMessage->GetLabel(), "Just testing");
}

TEST_F(SanityTest, AcceptWithTheBoxTickedSwitchesOnlyThatAlertOff) {
    StoreScope(Cal(0.005, 0.010, 30), Details(12, 3));
    const wxString stepsKey = Key(CI_STEPS);
    EXPECT_TRUE(stepsKey.EndsWith("CalWarning_Steps"));

    // The close box ignores a ticked box.
    CalSanityDialog* dlg = Open(CI_STEPS, Cal(0.005, 0.010, 30), Details(10, 10));
    dlg->m_pDontShowCheck->SetValue(true);
    CloseBox(dlg);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame->pCalSanityCheckDlg, nullptr);
    // The key must be absent, not merely true: closing the window this way writes no choice at
    // all.
    EXPECT_TRUE(Unwritten(stepsKey));

    dlg = Open(CI_STEPS, Cal(0.005, 0.010, 30), Details(10, 10));
    dlg->m_pDontShowCheck->SetValue(true);
    Click(dlg->m_pAcceptButton);
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(LogHas("Calibration sanity check: user chose to ignore alert"));
    // Read with a default of true, so only a stored false passes. The other keys are read the same
    // way and have to stay true.
    EXPECT_FALSE(pAppConfig->GlobalBranch.GetBoolean(stepsKey, true));
    for (CalibrationIssue other : {CI_ANGLE, CI_RATES, CI_DIFFERENT})
        EXPECT_TRUE(pAppConfig->GlobalBranch.GetBoolean(Key(other), true));
    EXPECT_EQ(OpenWindows<CalSanityDialog>(), 0);
}

TEST_F(SanityTest, DiscardClearsOnlyTheTelescope) {
    // Replaces the set-up with the scope alone: the scope moves to the secondary place and the AO
    // becomes the main mount, so the discard has to pick the right one.
    UseAoAndScope();
    StoreScope(Cal(0.005, 0.010, 30), Details(12, 3));
    ao.Calibrate(0.0, kPi / 2, 0.5, 0.5);
    CalSanityDialog* dlg = Open(CI_STEPS, Cal(0.005, 0.010, 30), Details(10, 10));
    ASSERT_EQ(dlg->m_pNotebook->GetPageCount(), 2u);
    Click(dlg->m_pDiscardButton);
    EXPECT_FALSE(scope.IsCalibrated());
    EXPECT_TRUE(ao.IsCalibrated());
    EXPECT_TRUE(LogHas("Calibration sanity check: user discarded bad calibration"));
}

TEST_F(SanityTest, RestoreBringsThePreviousCalibrationBack) {
    StoreScope(Cal(0.005, 0.0075, 30), Details(12, 12));
    // Rate and step counts differ from the stored ones, 0.004 against 0.005 and 9 against 12, so
    // the checks can tell that both the calibration and its details were brought back.
    CalSanityDialog* dlg = Open(CI_DIFFERENT, Cal(0.004, 0.010, 30), Details(9, 8));
    Click(dlg->m_pRestoreButton);
    CalibrationData stored;
    ASSERT_TRUE(scope.ReadLastCalibration(&stored));
    EXPECT_DOUBLE_EQ(stored.xRate, 0.004);
    CalibrationDetailRecord details;
    scope.ReadCalibrationDetails(&details);
    EXPECT_EQ(details.raStepCount, 9);
    EXPECT_TRUE(scope.IsCalibrated());
    EXPECT_EQ(Status(), "Previous calibration restored");
}

TEST_F(SanityTest, AButtonOnlyClosesAfterTheMountWasReplaced) {
    StoreScope(Cal(0.005, 0.010, 30), Details(12, 3));
    CalSanityDialog* dlg = Open(CI_STEPS, Cal(0.005, 0.010, 30), Details(10, 10));
    dlg->m_pDontShowCheck->SetValue(true);
    PlainScope other;
    // The window was opened for scope. Once the mount in use is another one, its buttons must not
    // act on either, so Discard leaves the calibration and the ticked box isn't stored.
    pMount = &other;
    Click(dlg->m_pDiscardButton);
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(scope.IsCalibrated());
    EXPECT_TRUE(Unwritten(Key(CI_STEPS)));
    EXPECT_EQ(OpenWindows<CalSanityDialog>(), 0);
    // other ends with this test body, before TearDown closes the frame, so the global must not
    // point at it any longer.
    pMount = &scope;
}
