// The advanced settings dialog on a display: its pages for the devices in
// use, the rebuilt device pages, the page remembered between runs and the
// settings command's store or undo.
#include "dialogs/advanced_dialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "cameras/cam_simulator.h"
#include "core/configdialog.h"
#include "core/configuration.h"
#include "mount/mount.h"
#include "mount/rotator.h"
#include "support/gui_fixture.h"
#include "support/layout_check.h"
#include "support/test_env.h"
#include "support/test_mount.h"

namespace {

// A global pane with only the focal-length field, kept under a profile key.
class FocalPane : public ConfigDialogPane, public FocalLengthField {
public:
    explicit FocalPane(wxWindow* parent) : ConfigDialogPane("Global Settings", parent) {
        // Created with the page as its parent, so wxWidgets destroys the control along with the
        // page and the pane holds just a plain pointer to it.
        m_pText = new wxTextCtrl(parent, wxID_ANY);
        AddLabeledRow("Focal length (mm)", m_pText, "");
    }
    void LoadSettings() override { ShowFocalLength(pAppConfig->ProfileBranch.GetInt("/frame/focalLength", 0)); }
    void StoreSettings() override { pAppConfig->ProfileBranch.PutInt("/frame/focalLength", FocalLengthFromControl()); }
    // Lays nothing out. It counts calls, because the settings command makes this call when the
    // dialog is cancelled and the test has no other sign that the pane was asked to undo.
    void UpdateLayout() override { undone++; }
    // Text that is not a whole number reads as 0: ToLong fails on an empty field or on "12a", and
    // the partial value is dropped.
    int FocalLengthFromControl() const override {
        long v = 0;
        return m_pText->GetValue().ToLong(&v) ? static_cast<int>(v) : 0;
    }
    void ShowFocalLength(int mm) override { m_pText->SetValue(wxString::Format("%d", mm)); }
    // Static because the maker builds the pane inside the dialog and the test keeps no pointer to
    // it. The count therefore carries over between tests and has to be set to 0 before it is read.
    static int undone;

private:
    wxTextCtrl* m_pText;
};
int FocalPane::undone = 0;

// Keeps the pixel size in memory and leaves the profile alone, so a value read through the dialog
// can have come from nowhere but this pane.
class PixelPane : public ConfigDialogPane, public PixelSizeField {
public:
    explicit PixelPane(wxWindow* parent) : ConfigDialogPane("Camera Settings", parent) {}
    void LoadSettings() override {}
    void StoreSettings() override { stored++; }
    static int stored;
    double GetPixelSizeValue() const override { return m_value; }
    void SetPixelSizeValue(double um) override { m_value = um; }
    double m_value = 3.75;
};

int PixelPane::stored = 0;

// A global pane whose store ends the dialog's store when told to.
class StoppingPane : public FocalPane, public StoreStopper {
public:
    using FocalPane::FocalPane;
    // Read from a static flag, so a test can change the answer between two stores of a dialog that
    // is already built.
    bool StopsStoring() const override { return stops; }
    static bool stops;
};
bool StoppingPane::stops = false;

// A constant angle is enough here, since the page tests need no more than a rotator for
// pRotatorDevice to point at.
class TestRotator : public Rotator {
public:
    wxString DeviceName() const override { return "rot"; }
    double ReadAngle() override { return 0.0; }
};

class AdvancedDialogTest : public vez::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        // The remembered page belongs to the class and not to one dialog, so without this a page
        // left open by an earlier test would be selected first in the next one.
        AdvancedDialog::ForgetLastPage();
        // The makers must be in place before a test builds its dialog. Guiding is given no maker
        // here, so that page is filled in the dialog's default way.
        AdvancedDialog::Makers().global = [](wxWindow* p) { return new FocalPane(p); };
        AdvancedDialog::Makers().camera = [](wxWindow* p) { return new PixelPane(p); };
        m_ao.m_isAo = true;
    }
    void TearDown() override {
        GuiTest::TearDown();
        // Drops the makers a test installed. One of them captures a local variable by reference
        // and must not be called once that test has returned.
        AdvancedDialog::Makers() = AdvancedDialog::PaneMakers();
        // These globals point at fixture members or at a test's locals, which are gone before the
        // next test runs, so each test starts with no device in use.
        pCamera = nullptr;
        pMount = pSecondaryMount = nullptr;
        pRotatorDevice = nullptr;
    }
    static std::vector<wxString> Tabs(const AdvancedDialog& dlg) {
        std::vector<wxString> tabs;
        for (size_t i = 0; i < dlg.Notebook()->GetPageCount(); i++) tabs.push_back(dlg.Notebook()->GetPageText(i));
        return tabs;
    }
    // The placeholder text of a page, or empty.
    static wxString PlaceholderOf(wxWindow* page) {
        // Looks exactly two levels down: static boxes that are direct children of the page, then
        // static texts whose parent is such a box. The first match wins, and a text placed
        // straight on the page is not found.
        for (wxWindow* child : page->GetChildren())
            if (wxStaticBox* box = wxDynamicCast(child, wxStaticBox))
                for (wxWindow* inner : box->GetChildren())
                    if (wxStaticText* t = wxDynamicCast(inner, wxStaticText)) return t->GetLabel();
        return wxString();
    }
    Camera_SimClass m_camera;
    vez::test::TestMount m_scope;
    vez::test::TestMount m_ao{"stepguider"};
    TestRotator m_rotator;
};

using TabList = std::vector<wxString>;

TEST_F(AdvancedDialogTest, PagesFollowTheDevicesInUse) {
    pCamera = &m_camera;
    pMount = &m_scope;
    AdvancedDialog dlg(m_pFrame);
    EXPECT_EQ(dlg.GetTitle(), "Advanced setup");
    EXPECT_EQ(Tabs(dlg), (TabList{"Global", "Guiding", "Camera", "Mount"}));
    EXPECT_EQ(dlg.Notebook()->GetSelection(), 0);
    EXPECT_DOUBLE_EQ(dlg.GetPixelSize(), 3.75);

    // An AO in front of the mount, and a rotator.
    pMount = &m_ao;
    pSecondaryMount = &m_scope;
    pRotatorDevice = &m_rotator;
    // Each update call rebuilds its own page alone. pMount is already the AO here, yet no AO tab
    // appears until UpdateAoPage runs.
    dlg.UpdateRotatorPage();
    EXPECT_EQ(Tabs(dlg), (TabList{"Global", "Guiding", "Camera", "Mount", "Rotator"}));
    // The AO page is created after the Rotator page but has to be placed in front of it, so the
    // tab order does not depend on the order of the update calls.
    dlg.UpdateAoPage();
    dlg.UpdateMountPage();
    EXPECT_EQ(Tabs(dlg), (TabList{"Global", "Guiding", "Camera", "Mount", "AO", "Rotator"}));
    // With the AO as pMount, the mount page has to follow pSecondaryMount, so it shows no
    // placeholder.
    EXPECT_EQ(PlaceholderOf(dlg.Notebook()->GetPage(3)), "");

    // The camera goes: a placeholder, and no pixel size.
    pCamera = nullptr;
    dlg.UpdateCameraPage();
    EXPECT_EQ(PlaceholderOf(dlg.Notebook()->GetPage(2)), "No Camera Selected");
    EXPECT_EQ(dlg.GetPixelSize(), 0.0);
    // Without a camera pane there is nothing to hold the value, so setting it has no effect and
    // the size still reads 0.
    dlg.SetPixelSize(5.0);
    EXPECT_EQ(dlg.GetPixelSize(), 0.0);
    // The placeholder takes the place of the old camera page. An added page would make the count 7
    // and shift the tabs behind it.
    EXPECT_EQ(dlg.Notebook()->GetPageCount(), 6u);
}

TEST_F(AdvancedDialogTest, TheCameraPageHoldsTheCamerasOwnPane) {
    // With no maker the dialog asks the camera in use for its pane, which is the path this test is
    // about.
    AdvancedDialog::Makers().camera = nullptr;
    pAppConfig->ProfileBranch.PutDouble("/camera/pixelsize", 4.8);
    // Declared before the dialog, so the dialog and the pane the camera made for it are destroyed
    // while the camera still exists.
    Camera_SimClass sim;
    pCamera = &sim;
    AdvancedDialog dlg(m_pFrame);
    dlg.LoadAllSettings();
    wxWindow* page = dlg.Notebook()->GetPage(2);
    // A pane is a sizer and not a window, so it is reached as the first item of the page's sizer
    // and not through the page's children.
    auto* pane = dynamic_cast<CameraConfigDialogPane*>(page->GetSizer()->GetItem(size_t{0})->GetSizer());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetStaticBox()->GetLabel(), "Camera Settings");
    EXPECT_DOUBLE_EQ(dlg.GetPixelSize(), 4.8);
    pane->SetPixelSizeValue(2.9);
    EXPECT_DOUBLE_EQ(dlg.GetPixelSize(), 2.9);
    dlg.SetPixelSize(7.4);
    EXPECT_DOUBLE_EQ(pane->GetPixelSizeValue(), 7.4);
}

TEST_F(AdvancedDialogTest, AoWithoutMountShowsNoMountSelected) {
    pMount = &m_ao;
    AdvancedDialog dlg(m_pFrame);
    EXPECT_EQ(Tabs(dlg), (TabList{"Global", "Guiding", "Camera", "Mount", "AO"}));
    EXPECT_EQ(PlaceholderOf(dlg.Notebook()->GetPage(3)), "No Mount Selected");
}

TEST_F(AdvancedDialogTest, TheLastPageShownOpensNextTime) {
    pCamera = &m_camera;
    pMount = &m_scope;
    AdvancedDialog dlg(m_pFrame);
    auto endOn = [](int page, int code) {
        return [page, code](wxDialog& d) {
            AdvancedDialog& a = static_cast<AdvancedDialog&>(d);
            // ShowModal blocks until the dialog ends, so the page change and the EndModal are
            // queued first and run once the modal loop handles events.
            a.CallAfter([&a, page, code] {
                if (page >= 0) a.Notebook()->SetSelection(page);
                a.EndModal(code);
            });
            return d.ShowModal();
        };
    };
    int shownAtOpen = -1;
    auto recordThenEnd = [&](int page, int code) {
        return [&, page, code](wxDialog& d) {
            // Read before ShowModal, when the settings command has already chosen the page to open
            // on but nothing has been clicked yet.
            shownAtOpen = static_cast<AdvancedDialog&>(d).Notebook()->GetSelection();
            return endOn(page, code)(d);
        };
    };
    // The first run opens on page 0 and is cancelled on page 3. The second opens on 3, so a
    // cancelled run is remembered too, and it ends on 2. The third opens on 2 and passes -1 to
    // leave the page alone.
    EXPECT_EQ(RunAdvancedSetup(dlg, recordThenEnd(3, wxID_CANCEL)), wxID_CANCEL);
    EXPECT_EQ(shownAtOpen, 0);
    EXPECT_EQ(RunAdvancedSetup(dlg, recordThenEnd(2, wxID_OK)), wxID_OK);
    EXPECT_EQ(shownAtOpen, 3);
    EXPECT_EQ(RunAdvancedSetup(dlg, recordThenEnd(-1, wxID_OK)), wxID_OK);
    EXPECT_EQ(shownAtOpen, 2);
    const std::string log = vez::test::DebugLogText();
    EXPECT_NE(log.find("User exited setup dialog with 'cancel'"), std::string::npos);
    EXPECT_NE(log.find("User exited setup dialog with 'ok'"), std::string::npos);
}

TEST_F(AdvancedDialogTest, FocalLengthSetThenCancelledIsNotStored) {
    pAppConfig->ProfileBranch.PutInt("/frame/focalLength", 500);
    AdvancedDialog dlg(m_pFrame);
    // Reset after the dialog is built, so layout calls made during construction do not count as an
    // undo.
    FocalPane::undone = 0;
    auto setAndEnd = [&dlg](int code) {
        return [&dlg, code](wxDialog&) {
            dlg.SetFocalLength(1234);
            EXPECT_EQ(dlg.GetFocalLength(), 1234);
            dlg.EndModal(code);
            return code;
        };
    };
    RunAdvancedSetup(dlg, setAndEnd(wxID_CANCEL));
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/frame/focalLength", 0), 500);
    EXPECT_EQ(FocalPane::undone, 1);
    RunAdvancedSetup(dlg, setAndEnd(wxID_OK));
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/frame/focalLength", 0), 1234);
}

}  // namespace

TEST_F(AdvancedDialogTest, APaneThatStopsStoringEndsTheStore) {
    AdvancedDialog::Makers().global = [](wxWindow* p) { return new StoppingPane(p); };
    pCamera = &m_camera;
    AdvancedDialog dlg(m_pFrame);
    for (bool stops : {false, true}) {
        StoppingPane::stops = stops;
        // The count is cleared for each round. The camera pane is stored once when the global pane
        // lets the store go on and not at all when it stops it, which also shows that the global
        // pane is stored first.
        PixelPane::stored = 0;
        dlg.StoreAllSettings();
        EXPECT_EQ(PixelPane::stored, stops ? 0 : 1) << stops;
    }
}

// A pane taller than the display: the dialog fits the display's client area,
// its buttons stay inside, and the page scrolls over the whole pane.
class TallPane : public ConfigDialogPane {
public:
    explicit TallPane(wxWindow* parent) : ConfigDialogPane("Global Settings", parent) {
        for (int i = 0; i < 40; i++) {
            // The boxes are added from top to bottom, so last ends up as the lowest control of the
            // pane.
            last = new wxCheckBox(parent, wxID_ANY, wxString::Format("Setting number %d", i));
            AddControl(last, "");
        }
    }
    void LoadSettings() override {}
    void StoreSettings() override {}
    wxCheckBox* last = nullptr;
};

TEST_F(AdvancedDialogTest, APageTallerThanTheDisplayScrolls) {
    TallPane* tall = nullptr;
    AdvancedDialog::Makers().global = [&tall](wxWindow* p) { return tall = new TallPane(p); };
    AdvancedDialog dlg(m_pFrame);
    dlg.LoadAllSettings();
    dlg.Show();
    // Lets the pending size and paint events run, since the sizes checked below are final only
    // after the window has been laid out on the display.
    vez::test::PumpFor(400);
    const wxRect area = wxDisplay(&dlg).GetClientArea();
    EXPECT_TRUE(area.Contains(dlg.GetScreenRect())) << dlg.GetScreenRect().height << " > " << area.height;
    wxWindow* ok = dlg.FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(area.Contains(ok->GetScreenRect()));
    wxScrolledWindow* page = dynamic_cast<wxScrolledWindow*>(dlg.Notebook()->GetPage(0));
    ASSERT_NE(page, nullptr);
    // A virtual height greater than the visible height is what gives the page something to scroll.
    EXPECT_GT(page->GetVirtualSize().y, page->GetClientSize().y);
    EXPECT_GE(page->GetVirtualSize().y, tall->last->GetPosition().y + page->GetViewStart().y);
    const std::vector<vez::test::LayoutFinding> found = vez::test::CheckLayoutSettled(&dlg);
    EXPECT_TRUE(found.empty()) << vez::test::FormatFindings(dlg.GetTitle(), found);
}
