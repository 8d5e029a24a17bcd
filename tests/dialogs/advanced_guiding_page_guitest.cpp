// Advanced setup's Guiding page in the main window: the guider's own pane,
// showing the guider's stored settings, and storing what is changed in it.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>

#include "app/main_window_fixture.h"
#include "dialogs/advanced_dialog.h"

namespace {

using namespace vez::test;

// Returns the first direct child of type T whose label or name matches, or null. The cast passes
// over a static text that carries the same label, and the name is needed for spin controls, which
// have no label of their own.
template <class T>
T* FindOn(wxWindow* page, const wxString& labelOrName) {
    for (wxWindow* child : page->GetChildren()) {
        T* control = dynamic_cast<T*>(child);
        if (control && (control->GetLabel() == labelOrName || control->GetName() == labelOrName)) return control;
    }
    return nullptr;
}

class GuidingPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the profile is touched, since the values below are written into the
        // store it sets up.
        FreshStore();
        ConfigBranch& profile = pAppConfig->ProfileBranch;
        // Every value differs from its default.
        profile.PutBoolean("/guider/ScaleImage", true);
        profile.PutBoolean("/guider/FastRecenter", false);
        profile.PutInt("/guider/onestar/SearchRegion", 22);
        profile.PutBoolean("/guider/onestar/MassChangeThresholdEnabled", true);
        profile.PutDouble("/guider/onestar/MassChangeThreshold", 0.35);
        // Shown after the values are written, so whatever reads settings while the window is being
        // built already finds them.
        ShowMainWindow();
    }
    void TearDown() override {
        // Destruction of a top-level window is deferred, so events are pumped for up to 5000 ms
        // until none is left to leak into the next test.
        if (pFrame) pFrame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
    }
};

TEST_F(GuidingPageTest, ShowsTheGuidersSettingsAndStoresThem) {
    AdvancedDialog* dialog = pFrame->pAdvancedDialog;
    ASSERT_NE(dialog, nullptr);
    dialog->LoadAllSettings();
    wxNotebook* book = dialog->Notebook();
    ASSERT_EQ(book->GetPageText(1), "Guiding");
    wxWindow* page = book->GetPage(1);

    wxCheckBox* scale = FindOn<wxCheckBox>(page, "Always Scale Images");
    wxCheckBox* recenter = FindOn<wxCheckBox>(page, "Fast recenter after calibration or dither");
    wxCheckBox* massCheck = FindOn<wxCheckBox>(page, "Star mass change detection");
    wxSpinCtrl* search = FindOn<wxSpinCtrl>(page, "Search");
    wxSpinCtrlDouble* tolerance = FindOn<wxSpinCtrlDouble>(page, "MassChangeThreshold");
    ASSERT_TRUE(scale && recenter && massCheck && search && tolerance);
    EXPECT_TRUE(scale->GetValue());
    EXPECT_FALSE(recenter->GetValue());
    EXPECT_TRUE(massCheck->GetValue());
    EXPECT_EQ(search->GetValue(), 22);
    // The store holds a fraction and the control shows a percentage: 0.35 appears as 35.0, and the
    // 60.0 entered below is stored as 0.60.
    EXPECT_DOUBLE_EQ(tolerance->GetValue(), 35.0);
    // The tolerance can be edited because the mass change box is ticked.
    EXPECT_TRUE(tolerance->IsEnabled());

    scale->SetValue(false);
    recenter->SetValue(true);
    search->SetValue(31);
    tolerance->SetValue(60.0);
    dialog->StoreAllSettings();
    ConfigBranch& profile = pAppConfig->ProfileBranch;
    // Each default passed here differs from the value expected, so a key that was not written
    // would fail the check.
    EXPECT_FALSE(profile.GetBoolean("/guider/ScaleImage", true));
    EXPECT_TRUE(profile.GetBoolean("/guider/FastRecenter", false));
    EXPECT_EQ(profile.GetInt("/guider/onestar/SearchRegion", 0), 31);
    EXPECT_DOUBLE_EQ(profile.GetDouble("/guider/onestar/MassChangeThreshold", 0.0), 0.60);
}

}  // namespace
