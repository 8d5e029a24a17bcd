// Every calibration, darks and tool window as a user opens it, in English and
// in German, on the real main window: the layout check finds nothing in it
// (every control whole, nothing cut or overlapping, the window on the
// display), and Escape closes it as its Cancel or close box would. With
// VEZ_LAYOUT_SHOTS set to a folder, each window is also saved there as a
// screenshot of the whole screen, for looking at.
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/anybutton.h>
#include <wx/msgdlg.h>
// after the toolkit's own message box, which it builds on
#include <wx/generic/msgdlgg.h>
#include <wx/timer.h>
#include <wx/tooltip.h>

#include "app/command_message.h"
#include "app/myframe_ids.h"
#include "dialogs/confirm_dialog.h"
#include "mount/scope.h"
#include "support/layout_check.h"
#include "support/stub_camera.h"
#include "support/test_catalog.h"
#include "tools/scripted_dark_camera.h"
#include "tools/cal_review_dialog.h"
#include "tools/calstep_dialog.h"
#include "tools/comet_tool.h"
#include "tools/darks_dialog.h"
#include "tools/defect_files.h"
#include "tools/drift_tool.h"
#include "tools/manual_cal_dialog.h"
#include "tools/manual_guide_dialog.h"
#include "tools/nudge_lock_dialog.h"
#include "tools/refine_defmap.h"
#include "tools/tool_window_fixture.h"

namespace {

using vez::test::PumpFor;
using vez::test::PumpUntil;

// Runs one parameterized test over a table of window openers, once in each language, and adds
// separate tests for grid cursors and for the message boxes of a darks run. An opener receives the
// fixture, prepares the calibration, mounts or files its window needs, and returns the window, or
// null if none came up. The test then waits for the window, collects layout findings over its
// notebook pages and sends Escape. Program globals such as pFrame, pCamera and pMount are shared
// state: the fixture points them at its own objects, and this must happen before a window is
// opened.
class LayoutFixture;
using Opener = std::function<wxTopLevelWindow*(LayoutFixture&)>;

struct WindowCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    Opener open;
};

// Takes the declination in degrees and stores it in radians, so 30 becomes about 0.524. The two
// axis angles are exactly a right angle apart.
CalibrationData StoredCal(double decDeg) {
    CalibrationData cal;
    cal.xRate = 0.0051;
    cal.yRate = 0.0102;
    cal.xAngle = 0.3;
    cal.yAngle = 0.3 + M_PI / 2;
    cal.declination = decDeg * M_PI / 180;
    cal.pierSide = SIDE_EAST;
    cal.rotatorAngle = 123.4;
    return cal;
}

CalibrationDetailRecord StoredDetails() {
    CalibrationDetailRecord d;
    d.focalLength = 1200;
    d.imageScale = 1.29;
    d.raGuideRate = d.decGuideRate = 7.5 / 3600;
    d.orthoError = 2.3;
    // Both step lists are straight lines from the origin: the twelfth RA point is (22, -5.5) and
    // the eighth declination point (2.1, 17.5). The step counts are separate fields and have to be
    // changed together with these loops.
    for (int i = 0; i < 12; ++i) d.raSteps.emplace_back(2.0 * i, -0.5 * i);
    for (int i = 0; i < 8; ++i) d.decSteps.emplace_back(0.3 * i, 2.5 * i);
    d.raStepCount = 12;
    d.decStepCount = 8;
    return d;
}

// Adds a connected camera and an optional AO unit to the tool window fixture. The using lines make
// base members public, because the openers are free lambdas and could not reach them otherwise.
class LayoutFixture : public vez::test::ToolWindowTest {
public:
    using ToolWindowTest::Command;
    using ToolWindowTest::mount;
    using ToolWindowTest::StartGuiding;

    void SetUp() override {
        // The base set-up has to come first, since pFrame is used further down.
        vez::test::ToolWindowTest::SetUp();
        camera.CameraName = "Test Camera";
        camera.DeviceConnected = true;
        camera.SetSensorPixelSize(3.75);
        pCamera = &camera;
        pPointingMount = &mount;
        // The drift tool's question about the image scale is not asked.
        pFrame->SetFocalLengthMm(400);
    }
    void TearDown() override {
        // The camera is a member of this fixture, so the global pointer to it is cleared before
        // the rest is taken down.
        pCamera = nullptr;
        vez::test::ToolWindowTest::TearDown();
    }

    // The mount's calibration, and with details as a finished calibration
    // leaves them in the profile.
    void StoreCalibration(double decDeg = 30.0) {
        const CalibrationData cal = StoredCal(decDeg);
        mount.SetCalibration(cal);
        // The qualified call bypasses virtual dispatch, so Mount's own version runs even where
        // TestMount overrides it.
        mount.Mount::StoreCalibrationDetails(StoredDetails(), cal.xAngle, cal.yAngle);
    }
    // An AO unit in front of the mount.
    void UseAo() {
        // The AO takes the first place and the fixture's mount moves to the second. Call this
        // before opening a window, so that the window finds both mounts when it is built.
        ao.m_isAo = true;
        ao.Connect();
        ao.Calibrate(0.1, 0.1 + M_PI / 2, 0.9, 1.1);
        pMount = &ao;
        pSecondaryMount = &mount;
    }

    vez::test::StubCamera camera;
    vez::test::TestMount ao{"stepguider"};
};

// The shown, enabled buttons, toggles and check boxes in a window.
std::vector<wxAnyButton*> Pressable(wxWindow* w, std::vector<wxAnyButton*> found = {}) {
    // Walks depth first. A hidden child is skipped with everything inside it, while a disabled one
    // is left out but its own children are still searched. The list is moved through the
    // recursion, so the buttons come out in tree order.
    for (wxWindow* child : w->GetChildren()) {
        if (!child->IsShown()) continue;
        if (wxAnyButton* b = dynamic_cast<wxAnyButton*>(child); b && b->IsEnabled()) found.push_back(b);
        found = Pressable(child, std::move(found));
    }
    return found;
}

// Unlike Pressable, this also goes into hidden children, so it finds controls on unselected pages
// and in windows that were never shown.
template <class T>
std::vector<T*> Descendants(wxWindow* w, std::vector<T*> found = {}) {
    for (wxWindow* child : w->GetChildren()) {
        if (T* t = dynamic_cast<T*>(child)) found.push_back(t);
        found = Descendants<T>(child, std::move(found));
    }
    return found;
}

// The windows their openers run modally.
bool IsModalKind(wxWindow* w) {
    // A window added to the table that its opener runs modally must be listed here too, otherwise
    // the test sends it Escape outside a modal loop.
    return dynamic_cast<CalRestoreDialog*>(w) || dynamic_cast<ManualCalDialog*>(w) || dynamic_cast<CalstepDialog*>(w) ||
           dynamic_cast<DarksDialog*>(w);
}

// Must differ from wxID_CANCEL: a modal window that ignores Escape is ended with this value, so
// the test fails instead of hanging.
constexpr int kEscapeDidNothing = -12345;

// Escape as the window gets it from the keyboard, before any control does.
void SendEscape(wxWindow* win) {
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(win);
    win->GetEventHandler()->ProcessEvent(escape);
}

// Hands its argument back, so an opener can create, show and return a window in one expression.
// Null passes through unchanged.
template <class T>
T* Shown(T* w) {
    if (w) w->Show();
    return w;
}

void SelectPage(wxWindow* w, size_t page) {
    // Looks at direct children only, and the page index has to exist in the notebook.
    for (wxWindow* child : w->GetChildren())
        if (wxNotebook* nb = dynamic_cast<wxNotebook*>(child)) nb->SetSelection(page);
}

// Openers that send a menu command return the pointer the main window keeps, so a command that
// opens nothing yields null and fails the test. The others construct their window and show it
// without a modal loop, which leaves the test free to inspect it.
const WindowCase kWindows[] = {
    {"CalibrationReview",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         f.StoreCalibration();
         f.Command(MENU_CAL_REVIEW);
         return pFrame->pCalibrationReviewDlg;
     }},
    {"CalibrationReviewAoPage",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         f.StoreCalibration();
         f.UseAo();
         f.Command(MENU_CAL_REVIEW);
         // Index 1 is the second page. It stays selected, so the layout check begins with it and
         // visits the other pages afterwards.
         if (pFrame->pCalibrationReviewDlg) SelectPage(pFrame->pCalibrationReviewDlg, 1);
         return pFrame->pCalibrationReviewDlg;
     }},
    {"CalibrationRestore",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         f.StoreCalibration();
         return Shown(new CalRestoreDialog(pFrame, _("Restore Calibration")));
     }},
    {"CalibrationSanityRates",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         f.StoreCalibration();
         // The new calibration has declination 20 while the stored one has 30, so the window has
         // two different calibrations to compare.
         return Shown(new CalSanityDialog(pFrame, StoredCal(20.0), StoredDetails(), CI_RATES));
     }},
    {"CalibrationSanityDifference",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         f.StoreCalibration();
         return Shown(new CalSanityDialog(pFrame, StoredCal(20.0), StoredDetails(), CI_DIFFERENT));
     }},
    {"ManualCalibration",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         // Values as wide as the fields must show.
         f.mount.Calibrate(-2.2, 1.1, 0.101308, 0.0123456, 1.2);
         return Shown(new ManualCalDialog(StoredCal(-45.0)));
     }},
    {"CalibrationStepCalculator",
     [](LayoutFixture&) -> wxTopLevelWindow* { return Shown(new CalstepDialog(pFrame, 1200, 3.75)); }},
    {"CalibrationStepCalculatorMessage",
     [](LayoutFixture&) -> wxTopLevelWindow* { return Shown(new CalstepDialog(pFrame, 40, 3.75)); }},
    {"DarkLibrary", [](LayoutFixture&) -> wxTopLevelWindow* { return Shown(new DarksDialog(pFrame, true)); }},
    {"MasterDarks", [](LayoutFixture&) -> wxTopLevelWindow* { return Shown(new DarksDialog(pFrame, false)); }},
    {"RefineBadPixelMap",
     [](LayoutFixture&) -> wxTopLevelWindow* {
         // The files are written before Prepare is called, and a false from Prepare becomes null,
         // which fails the test. No menu command runs here, so the main window's pointer is set by
         // hand.
         vez::test::WriteDefectFiles(64, 48);
         RefineDefMap* win = new RefineDefMap(pFrame);
         pFrame->pRefineDefMap = win;
         if (!win->Prepare()) return nullptr;
         return Shown(win);
     }},
    {"AdjustLockPosition",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         f.StartGuiding();
         f.Command(MENU_ADJUST_LOCK);
         return pFrame->m_pNudgeLockWindow;
     }},
    {"ManualGuide",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         f.Command(MENU_MANGUIDE);
         return pFrame->m_pManualGuideWindow;
     }},
    {"ManualGuideAo",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         f.UseAo();
         f.Command(MENU_MANGUIDE);
         return pFrame->m_pManualGuideWindow;
     }},
    {"CometTracking",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         f.Command(MENU_COMETTOOL);
         return pFrame->m_pCometToolWindow;
     }},
    {"DriftAlignAzimuth",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         f.Command(MENU_DRIFTTOOL);
         return pFrame->m_pDriftToolWindow;
     }},
    {"DriftAlignAltitude",
     [](LayoutFixture& f) -> wxTopLevelWindow* {
         f.Command(MENU_DRIFTTOOL);
         DriftToolWin* win = pFrame->m_pDriftToolWindow;
         if (win) {
             // The altitude phase is reached by pressing the button through its id, which must
             // stay the one the drift window uses. The event is handled before the call returns.
             wxCommandEvent evt(wxEVT_BUTTON, 10005);  // the phase button
             win->GetEventHandler()->ProcessEvent(evt);
         }
         return win;
     }},
};

struct LayoutParam {
    // An index into kWindows, so reordering that table changes which window a parameter means but
    // not the test names, which are taken from the table.
    int window;
    bool german;
};

std::string ParamName(const testing::TestParamInfo<LayoutParam>& info) {
    // The comet window in German gives "CometTracking_de".
    return std::string(kWindows[info.param.window].name) + (info.param.german ? "_de" : "_en");
}

std::vector<LayoutParam> AllParams() {
    std::vector<LayoutParam> all;
    // Puts all windows in English first, then all in German. A new row in the table gets both runs
    // without a change here.
    for (bool german : {false, true})
        for (int i = 0; i < static_cast<int>(std::size(kWindows)); ++i) all.push_back({i, german});
    return all;
}

class ToolLayoutTest : public LayoutFixture, public testing::WithParamInterface<LayoutParam> {
protected:
    void SetUp() override {
        if (GetParam().german) {
            // The language is switched before the base set-up, so the windows built there already
            // use it. If the catalog did not load, the German run would only repeat the English
            // one, so the test stops.
            m_language = std::make_unique<vez::test::ScopedProgramLanguage>("de");
            ASSERT_TRUE(m_language->Loaded());
        }
        LayoutFixture::SetUp();
    }
    void TearDown() override {
        // The reverse of SetUp: the windows are taken down while the language still holds. In an
        // English run the pointer is null and resetting it does nothing.
        LayoutFixture::TearDown();
        m_language.reset();
    }

    wxTopLevelWindow* Open() {
        wxTopLevelWindow* win = kWindows[GetParam().window].open(*this);
        if (!win) return nullptr;
        // The result of the wait is not checked, so a window that stays hidden is still returned.
        // The further 150 ms let late layout and paint events arrive.
        PumpUntil([win] { return win->IsShownOnScreen(); }, 3000);
        PumpFor(150);
        return win;
    }
    // The whole screen, when VEZ_LAYOUT_SHOTS asks for it. Without a user's
    // click the window manager may stack the new window below the main
    // window, which is hidden meanwhile.
    void Shot(const std::string& suffix = "") {
        if (!getenv("VEZ_LAYOUT_SHOTS")) return;
        pFrame->Hide();
        PumpFor(200);
        // ParamName does not read the index of the parameter info, so 0 serves here.
        vez::test::SaveScreenshotIfAsked(ParamName({GetParam(), 0}) + suffix);
        pFrame->Show();
        PumpFor(100);
    }
    // The findings of the window, of every page of its notebooks.
    std::string Findings(wxTopLevelWindow* win) {
        // This first check covers the page already selected, which the loop below therefore skips.
        // The other pages are selected in turn, each with time to settle, and the first selection
        // is put back so that Escape meets the window as it was opened.
        std::string text = vez::test::FormatFindings(win->GetTitle(), vez::test::CheckLayoutSettled(win));
        Shot();
        for (wxWindow* child : win->GetChildren()) {
            wxNotebook* book = dynamic_cast<wxNotebook*>(child);
            if (!book) continue;
            const int shown = book->GetSelection();
            for (size_t page = 0; page < book->GetPageCount(); ++page) {
                if (static_cast<int>(page) == shown) continue;
                book->SetSelection(page);
                PumpFor(150);
                text += vez::test::FormatFindings(win->GetTitle() + " - " + book->GetPageText(page),
                                                  vez::test::CheckLayoutSettled(win));
                Shot("_page" + std::to_string(page));
            }
            book->SetSelection(shown);
        }
        return text;
    }

    std::unique_ptr<vez::test::ScopedProgramLanguage> m_language;
};

TEST_P(ToolLayoutTest, ShowsEveryControlWholeAndClosesOnEscape) {
    wxTopLevelWindow* win = Open();
    ASSERT_NE(win, nullptr);
    const std::string findings = Findings(win);
    EXPECT_TRUE(findings.empty()) << findings;

    // Whatever can be pressed says what it does.
    for (wxAnyButton* b : Pressable(win))
        EXPECT_TRUE(!b->GetLabel().empty() || b->GetToolTip()) << win->GetTitle() << ": a button without label";

    // Escape does what the window's Cancel or close box does: a modal one
    // ends as cancelled, any other goes away.
    if (IsModalKind(win)) {
        // The cast holds because each kind accepted by IsModalKind is a dialog.
        wxDialog* dlg = static_cast<wxDialog*>(win);
        // The opener has shown the dialog without a modal loop, so it is hidden before ShowModal
        // shows it again. ShowModal blocks, so the Escape is queued beforehand and runs inside its
        // loop. If the dialog is still modal afterwards, the fallback value ends it.
        dlg->Hide();
        dlg->CallAfter([dlg] {
            PumpFor(100);
            SendEscape(dlg);
            if (dlg->IsModal()) dlg->EndModal(kEscapeDidNothing);
        });
        EXPECT_EQ(dlg->ShowModal(), wxID_CANCEL) << win->GetTitle();
        // The end of a modal loop only hides the dialog, so it still has to be destroyed.
        dlg->Destroy();
    } else {
        SendEscape(win);
        // Delivers what the Escape handler may have posted. After that a window counts as closed
        // if it is hidden or waits in the list of pending deletions.
        wxTheApp->ProcessPendingEvents();
        EXPECT_TRUE(!win->IsShown() || wxPendingDelete.Member(win)) << win->GetTitle();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ToolLayoutTest, testing::ValuesIn(AllParams()), ParamName);

using ToolGridTest = LayoutFixture;

TEST_F(ToolGridTest, ReadOnlyGridsDrawNoCellCursor) {
    StoreCalibration();
    UseAo();
    Command(MENU_CAL_REVIEW);
    ASSERT_NE(pFrame->pCalibrationReviewDlg, nullptr);
    vez::test::WriteDefectFiles(64, 48);
    RefineDefMap* refine = new RefineDefMap(pFrame);
    pFrame->pRefineDefMap = refine;
    // None of these windows is shown here; their grids exist from construction. The two dialogs
    // created in the list have the main window as parent and are destroyed with it.
    for (wxTopLevelWindow* win : std::initializer_list<wxTopLevelWindow*>{
             pFrame->pCalibrationReviewDlg, new CalRestoreDialog(pFrame, "Restore Calibration"),
             new CalSanityDialog(pFrame, StoredCal(20.0), StoredDetails(), CI_RATES), refine}) {
        const std::vector<wxGrid*> grids = Descendants<wxGrid>(win);
        // Without this check a window in which no grid was found would pass the loop below
        // unnoticed.
        EXPECT_FALSE(grids.empty());
        for (wxGrid* grid : grids) {
            // The grid keeps one pen width for the current editable cell and another for a
            // read-only one. Both must be 0 for no frame to be drawn.
            EXPECT_EQ(grid->GetCellHighlightPenWidth(), 0) << win->GetTitle();
            EXPECT_EQ(grid->GetCellHighlightROPenWidth(), 0) << win->GetTitle();
        }
    }
}

}  // namespace

namespace {

// Answers each message box a run shows, as a user would, noting its title,
// the window it belongs to and its size.
class BoxAnswerer : public wxTimer {
public:
    // Title and size are copied because the box may be gone when the test looks at them. The
    // parent is kept only to be compared.
    struct Box {
        wxString title;
        wxWindow* parent;
        wxSize size;
    };
    // A modal box runs its own event loop, which still delivers timer events, so this runs while
    // the code that opened the box is blocked. A window of another kind, or a box not yet modal,
    // is passed over and looked at again on the next tick.
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            wxDialog* box = dynamic_cast<wxGenericMessageDialog*>(w);
            if (!box || !box->IsModal()) continue;
            boxes.push_back({box->GetTitle(), box->GetParent(), box->GetSize()});
            // This only ends the box's loop, so the list of windows being walked is not changed by
            // it.
            box->EndModal(wxID_OK);
        }
    }
    std::vector<Box> boxes;
};

using DarksBoxTest = LayoutFixture;

TEST_F(DarksBoxTest, TheBoxesOfARunHaveATitleAndBelongToTheBuilder) {
    vez::test::ScriptedCamera cam;
    cam.DeviceConnected = true;
    pCamera = &cam;
    // With the hook removed, messages come up as real boxes for the timer to answer. The previous
    // hook is put back after the run.
    const CommandMessageHook prev = SetCommandMessageHook(nullptr);
    DarksDialog dlg(pFrame, false);
    dlg.DefectCountCtrl()->SetValue(5);
    BoxAnswerer answerer;
    answerer.Start(100);
    // OnStart has to run while the dialog is modal, and ShowModal blocks, so the call is queued
    // for its loop. The finished run then ends the dialog with RESULT_BUILT.
    dlg.CallAfter([&dlg] {
        wxCommandEvent evt;
        dlg.OnStart(evt);
    });
    EXPECT_EQ(dlg.ShowModal(), DarksDialog::RESULT_BUILT);
    answerer.Stop();
    SetCommandMessageHook(prev);
    // The scripted camera is local to this test, so the global pointer is cleared before it goes
    // out of scope.
    pCamera = nullptr;
    // "Cover guide scope", then the completion box.
    ASSERT_EQ(answerer.boxes.size(), 2u);
    for (const BoxAnswerer::Box& box : answerer.boxes) {
        EXPECT_EQ(box.title, "Message");
        EXPECT_EQ(box.parent, &dlg);
    }
}

}  // namespace
