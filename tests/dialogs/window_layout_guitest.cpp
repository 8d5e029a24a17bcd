// Every settings and equipment window as a user sees it on this display, in
// English and in German: each page of Advanced setup (with the simulator
// camera, mount, AO unit and rotator connected), the equipment dialog with and
// without its extra rows, each page of the profile wizard, the new-profile,
// confirmation and About dialogs show every control whole, inside its window,
// on top of none other, and the windows fit the display. Escape closes each
// dialog as its Cancel or Close would.
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include "app/main_window_fixture.h"
#include "cameras/sim_params.h"
#include "dialogs/about_dialog.h"
#include "dialogs/advanced_dialog.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/gear_dialog.h"
#include "dialogs/new_profile_dialog.h"
#include "dialogs/profile_wizard.h"
#include "support/layout_check.h"
#include "support/test_catalog.h"

namespace {

using namespace vez::test;

class WindowLayoutTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) != "en") {
            m_language = std::make_unique<ScopedProgramLanguage>(GetParam());
            ASSERT_TRUE(m_language->Loaded());
        }
        FreshStore();
        ConfigBranch& profile = pAppConfig->ProfileBranch;
        profile.PutString("/camera/LastMenuChoice", "Simulator");
        profile.PutString("/scope/LastMenuChoice", "On-camera");
        profile.PutString("/stepguider/LastMenuChoice", "Simulator");
        profile.PutString("/rotator/LastMenuChoice", "Simulator");
        SimCamParameters::Set(SimCamParameters());
        ShowMainWindow();
        wxString error;
        ASSERT_FALSE(pFrame->pGearDialog->ConnectEverything(&error)) << error;
    }
    void TearDown() override {
        ProfileWizard::SetModalHook(nullptr);
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
        SimCamParameters::Set(SimCamParameters());
        m_language.reset();
    }

    // Lays the window out, checks it and keeps what was found; with
    // VEZ_LAYOUT_SHOTS set, saves a screenshot there as well.
    void Check(wxWindow* window, const std::string& what) {
        window->Raise();
        // Windows look again at their controls' sizes for a while after being shown.
        PumpFor(400);
        const std::vector<LayoutFinding> found = CheckLayoutSettled(window);
        m_count += static_cast<int>(found.size());
        m_report += FormatFindings(wxString::FromUTF8(what), found);
        SaveScreenshotIfAsked(std::string(GetParam()) + "_" + what);
    }
    void ExpectNothingFound() {
        EXPECT_EQ(m_count, 0) << m_report;
        if (getenv("VEZ_LAYOUT_SHOTS")) printf("%s: %d findings\n%s", GetParam(), m_count, m_report.c_str());
    }

    std::unique_ptr<ScopedProgramLanguage> m_language;
    int m_count = 0;
    std::string m_report;
};

void Press(wxWindow* window, int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(window->FindWindow(id));
    window->GetEventHandler()->ProcessEvent(click);
}

TEST_P(WindowLayoutTest, AdvancedSetupAndEquipmentDialogShowEveryControlWhole) {
    AdvancedDialog* advanced = pFrame->pAdvancedDialog;
    advanced->LoadAllSettings();
    advanced->Show();
    wxNotebook* book = advanced->Notebook();
    ASSERT_EQ(book->GetPageCount(), 6u);
    for (size_t i = 0; i < book->GetPageCount(); i++) {
        book->SetSelection(i);
        Check(advanced, "Advanced setup, page " + std::to_string(i) + " " + book->GetPageText(i).utf8_string());
    }
    advanced->Hide();
    advanced->UpdateAllLayouts();

    GearDialog* gear = pFrame->pGearDialog;
    gear->Show();
    Check(gear, "Equipment");
    if (!gear->MoreEquipmentShown()) Press(gear, GearDialog::GEAR_BUTTON_MORE);
    ASSERT_TRUE(gear->MoreEquipmentShown());
    Check(gear, "Equipment, more equipment");
    // Hiding the extra rows again gives the dialog its smaller content's
    // size, with no blank space left below.
    Press(gear, GearDialog::GEAR_BUTTON_MORE);
    ASSERT_FALSE(gear->MoreEquipmentShown());
    Check(gear, "Equipment, more equipment hidden again");
    const wxSize size = gear->GetSize(), fit = gear->GetSizer()->ComputeFittingWindowSize(gear);
    EXPECT_EQ(size, fit) << size.x << " x " << size.y << " for " << fit.x << " x " << fit.y;
    gear->Hide();
    ExpectNothingFound();
}

TEST_P(WindowLayoutTest, WizardAndSmallDialogsShowEveryControlWhole) {
    {
        ProfileWizard wizard(pFrame, true);
        wizard.Show();
        const char* choices[] = {nullptr, "Simulator", "On-camera", nullptr, nullptr, nullptr};
        for (int page = PAGE_INTRODUCTION; page <= PAGE_FINISH; page++) {
            ASSERT_EQ(wizard.CurrentPage(), page);
            if (choices[page]) {
                ASSERT_TRUE(wizard.DeviceChoice()->SetStringSelection(choices[page])) << choices[page];
                wxCommandEvent ev(wxEVT_CHOICE, ProfileWizard::ID_COMBO);
                wizard.OnGearChoice(ev);
            }
            Check(&wizard, "Profile wizard, page " + std::to_string(page));
            // No blank space: each page is the size of its own content.
            const wxSize size = wizard.GetSize(), fit = wizard.GetSizer()->ComputeFittingWindowSize(&wizard);
            EXPECT_EQ(size, fit) << "page " << page << ": " << size.x << " x " << size.y << " for " << fit.x << " x "
                                 << fit.y;
            if (page == PAGE_FINISH) break;
            wxCommandEvent next(wxEVT_BUTTON, ProfileWizard::ID_NEXT);
            wizard.OnNextPage(next);
        }
        wizard.Hide();
    }
    {
        NewProfileDialog dialog(pFrame);
        dialog.Show();
        Check(&dialog, "New profile");
        dialog.Hide();
    }
    {
        ConfirmDialog dialog(_("The calibration data will be cleared. Do you want to continue?"), _("Confirm"));
        dialog.Show();
        Check(&dialog, "Confirm");
        dialog.Hide();
    }
    {
        AboutDialog dialog;
        dialog.Show();
        Check(&dialog, "About");
        dialog.Hide();
    }
    ExpectNothingFound();
}

TEST_P(WindowLayoutTest, EscapeClosesEveryDialogAsItsCancelOrCloseWould) {
    EXPECT_EQ(EscapeFromModal(*pFrame->pAdvancedDialog), wxID_CANCEL);
    EXPECT_NE(EscapeFromModal(*pFrame->pGearDialog), kStillOpen);
    {
        ProfileWizard wizard(pFrame, true);
        EXPECT_EQ(EscapeFromModal(wizard), wxID_CANCEL);
    }
    {
        NewProfileDialog dialog(pFrame);
        EXPECT_EQ(EscapeFromModal(dialog), wxID_CANCEL);
    }
    {
        ConfirmDialog dialog(_("The calibration data will be cleared. Do you want to continue?"), _("Confirm"));
        EXPECT_EQ(EscapeFromModal(dialog), wxID_CANCEL);
    }
    {
        // Its only button is OK, which closes it.
        AboutDialog dialog;
        EXPECT_EQ(EscapeFromModal(dialog), wxID_OK);
    }
}

// Advanced setup, built when the program starts, opens over the main window
// wherever that is, not in a corner of the display.
TEST_P(WindowLayoutTest, AdvancedSetupOpensOverTheMainWindow) {
    const wxRect area = wxDisplay(pFrame).GetClientArea();
    for (const wxPoint& at : {wxPoint(area.GetRight() - 700, area.GetBottom() - 500), wxPoint(area.x, area.y)}) {
        pFrame->SetSize(wxRect(at, wxSize(700, 500)));
        PumpUntil([&] { return pFrame->GetScreenRect().GetTopLeft() == at; }, 2000);
        const wxRect frame = pFrame->GetScreenRect();
        wxRect shown;
        RunAdvancedSetup(*pFrame->pAdvancedDialog, [&](wxDialog& dialog) {
            dialog.Show();
            // The window manager places it first; the dialog moves back within a second.
            PumpUntil(
                [&] {
                    const wxRect r = dialog.GetScreenRect();
                    return frame.Contains(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
                },
                2000);
            shown = dialog.GetScreenRect();
            dialog.Hide();
            return wxID_CANCEL;
        });
        const wxPoint middle(shown.x + shown.width / 2, shown.y + shown.height / 2);
        EXPECT_TRUE(frame.Contains(middle)) << "frame at " << frame.x << "," << frame.y << ": dialog at " << shown.x
                                            << "," << shown.y << " " << shown.width << "x" << shown.height;
        EXPECT_TRUE(area.Contains(shown)) << shown.x << "," << shown.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowLayoutTest, ::testing::Values("en", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
