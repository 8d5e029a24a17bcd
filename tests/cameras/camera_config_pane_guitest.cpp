// The camera settings pane on a display: the rows a camera's capabilities
// call for, the conversions of the time-out, what the camera refuses, the
// control held while capturing and the keys written on OK.
#include "cameras/camera_config_pane.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "cameras/camera_host.h"
#include "core/configuration.h"
#include "support/gui_fixture.h"
#include "support/stub_camera.h"
#include "support/test_env.h"

namespace {

// Control() compares labels for equality, so this text has to match the pane's label to the
// character, line break and trailing space included. Otherwise Timeout() returns null and the
// tests that dereference it crash instead of failing an expectation.
const char kTimeoutLabel[] = "Disconnect nonresponsive\ncamera after (seconds): ";

// Stands in for the application while a test decides whether a capture is running. The constructor
// keeps what RegisterCameraHost() returned and the destructor registers that again, so instances
// have to be destroyed in reverse order of creation, as locals are.
class CapturingHost : public CameraHost {
public:
    CapturingHost() : m_prev(RegisterCameraHost(this)) {}
    ~CapturingHost() override { RegisterCameraHost(m_prev); }
    bool CaptureActive() override { return m_capturing; }
    bool m_capturing = false;

private:
    CameraHost* m_prev;
};

class CameraPaneTest : public vez::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The configuration has to exist before Build() runs, because a camera reads its settings
        // from the current profile when it is constructed. Tests that need other starting values
        // therefore write them to the profile first and call Build() afterwards.
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
    }
    void TearDown() override {
        // A test that has already deleted the camera must set the pointer to null, which makes
        // this delete do nothing.
        delete m_pCamera;
        GuiTest::TearDown();
    }
    // A pane for a camera with the given capabilities, loaded.
    void Build(bool subframes, bool gain, bool delay) {
        m_pCamera = new vez::test::StubCamera;
        // The capabilities are set before CreateConfigPane(), since they decide which rows the
        // pane gets.
        m_pCamera->HasSubFrames = subframes;
        m_pCamera->HasGainControl = gain;
        m_pCamera->HasReadDelay = delay;
        m_pPane = m_pCamera->CreateConfigPane(m_pPanel);
        // The panel owns its sizer from here on, so the fixture keeps m_pPane only to look at and
        // does not delete it.
        m_pPanel->SetSizer(m_pPane);
        m_pPane->LoadSettings();
    }
    // The rows of the pane's grid in order: label text and control.
    std::vector<std::pair<wxString, wxWindow*>> Rows() const {
        std::vector<std::pair<wxString, wxWindow*>> rows;
        // The grid is the last item of the pane.
        wxSizer* grid = m_pPane->GetItem(m_pPane->GetItemCount() - 1)->GetSizer();
        // Items are taken in pairs, label then control: four items give i = 0 and i = 2. Writing
        // the bound as i + 1 < count keeps an empty grid from wrapping the unsigned count and
        // leaves out an unpaired last item.
        for (size_t i = 0; i + 1 < grid->GetItemCount(); i += 2) {
            auto* label = dynamic_cast<wxStaticText*>(grid->GetItem(i)->GetWindow());
            rows.emplace_back(label ? label->GetLabel() : wxString(), grid->GetItem(i + 1)->GetWindow());
        }
        return rows;
    }
    // Null means either that no row has this label or that its control is not a T, so a wrong
    // control type shows up like a missing row.
    template <class T>
    T* Control(const wxString& label) const {
        for (auto& [text, window] : Rows())
            if (text == label) return dynamic_cast<T*>(window);
        return nullptr;
    }
    // The check box is not a labelled row of the grid, so it is looked up among the panel's
    // children instead. Null means that the pane has none.
    wxCheckBox* Subframes() const {
        for (wxWindow* w : m_pPanel->GetChildren())
            if (auto* c = dynamic_cast<wxCheckBox*>(w)) return c;
        return nullptr;
    }
    wxSpinCtrl* Timeout() const { return Control<wxSpinCtrl>(kTimeoutLabel); }
    wxSpinCtrlDouble* PixelSize() const { return Control<wxSpinCtrlDouble>("Pixel size: "); }

    vez::test::StubCamera* m_pCamera = nullptr;
    ConfigDialogPane* m_pPane = nullptr;
};

std::vector<wxString> Labels(const std::vector<std::pair<wxString, wxWindow*>>& rows) {
    std::vector<wxString> labels;
    for (auto& row : rows) labels.push_back(row.first);
    return labels;
}

}  // namespace

TEST_F(CameraPaneTest, RowsFollowTheCamerasCapabilities) {
    Build(false, false, false);
    EXPECT_EQ(Labels(Rows()), (std::vector<wxString>{"Pixel size: ", kTimeoutLabel}));
    EXPECT_EQ(Subframes(), nullptr);
    EXPECT_EQ(m_pPane->GetStaticBox()->GetLabel(), "Camera Settings");
    delete m_pCamera;
    m_pCamera = nullptr;
    // Replacing the sizer with null deletes the old pane, and DestroyChildren() then removes its
    // controls. Without that, Subframes() and the second pane would share the panel with leftovers
    // of the first. m_pPane is not usable until Build() sets it again.
    m_pPanel->SetSizer(nullptr);
    m_pPanel->DestroyChildren();

    Build(true, true, true);
    EXPECT_EQ(Labels(Rows()), (std::vector<wxString>{"Pixel size: ", "Camera gain: ", "Delay: ", kTimeoutLabel}));
    ASSERT_NE(Subframes(), nullptr);
    EXPECT_EQ(Subframes()->GetLabel(), "Use Subframes");
    EXPECT_EQ(Control<wxSpinCtrl>("Camera gain: ")->GetMax(), 100);
    EXPECT_EQ(Control<wxSpinCtrl>("Delay: ")->GetMax(), 250);
    EXPECT_DOUBLE_EQ(PixelSize()->GetMax(), 99.9);
    EXPECT_EQ(PixelSize()->GetDigits(), 2u);
}

TEST_F(CameraPaneTest, TimeoutIsShownInWholeSecondsAndNeverBelowFive) {
    // 7500 ms is shown as 7, the fraction being cut off and not rounded. Loading leaves the camera
    // at 7500; only StoreSettings() writes the shown value back, as 7 * 1000 = 7000.
    pAppConfig->ProfileBranch.PutInt("/camera/TimeoutMs", 7500);
    Build(false, false, false);
    EXPECT_EQ(m_pCamera->GetTimeoutMs(), 7500);
    EXPECT_EQ(Timeout()->GetValue(), 7);
    m_pPane->StoreSettings();
    EXPECT_EQ(m_pCamera->GetTimeoutMs(), 7000);
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/camera/TimeoutMs", 0), 7000);

    EXPECT_EQ(Timeout()->GetMin(), 5);
    Timeout()->SetValue(2);
    EXPECT_GE(Timeout()->GetValue(), 5);
}

TEST_F(CameraPaneTest, ValuesTheCameraRefusesAreNotKept) {
    pAppConfig->ProfileBranch.PutInt("/camera/gain", 60);
    pAppConfig->ProfileBranch.PutDouble("/camera/pixelsize", 5.2);
    Build(false, true, false);
    EXPECT_EQ(Control<wxSpinCtrl>("Camera gain: ")->GetValue(), 60);
    EXPECT_DOUBLE_EQ(PixelSize()->GetValue(), 5.2);

    // Zero is refused for both values, but with different results: the gain falls back to its
    // default of 95, while the pixel size becomes 0.0, meaning unspecified. The old 60 and 5.2
    // survive in neither the camera nor the profile.
    Control<wxSpinCtrl>("Camera gain: ")->SetValue(0);
    PixelSize()->SetValue(0.0);
    m_pPane->StoreSettings();
    EXPECT_EQ(m_pCamera->GetGuideCameraGain(), 95);
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/camera/gain", 0), 95);
    EXPECT_EQ(m_pCamera->GetSensorPixelSize(), 0.0);
    // The fallback of -1.0 differs from the expected 0.0, so a missing key would fail here.
    EXPECT_EQ(pAppConfig->ProfileBranch.GetDouble("/camera/pixelsize", -1.0), 0.0);
}

TEST_F(CameraPaneTest, OnlyThePixelSizeIsHeldWhileCapturing) {
    CapturingHost host;
    Build(true, true, true);
    EXPECT_TRUE(PixelSize()->IsEnabled());
    host.m_capturing = true;
    // The capture state is looked at when settings are loaded, so the pane has to be loaded again
    // after the flag changes.
    m_pPane->LoadSettings();
    EXPECT_FALSE(PixelSize()->IsEnabled());
    for (auto& [label, control] : Rows()) {
        if (control == PixelSize()) continue;
        EXPECT_TRUE(control->IsEnabled()) << label;
    }
    EXPECT_TRUE(Subframes()->IsEnabled());
}

TEST_F(CameraPaneTest, OkWritesSubframesAndReadDelay) {
    Build(true, false, true);
    EXPECT_FALSE(Subframes()->GetValue());
    EXPECT_EQ(Control<wxSpinCtrl>("Delay: ")->GetValue(), 150);
    Subframes()->SetValue(true);
    Control<wxSpinCtrl>("Delay: ")->SetValue(40);
    PixelSize()->SetValue(3.75);
    EXPECT_FALSE(m_pCamera->UseSubframes);  // nothing before OK
    m_pPane->StoreSettings();
    EXPECT_TRUE(m_pCamera->UseSubframes);
    EXPECT_EQ(m_pCamera->ReadDelay, 40);
    EXPECT_TRUE(pAppConfig->ProfileBranch.GetBoolean("/camera/UseSubframes", false));
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/camera/ReadDelay", 0), 40);
    EXPECT_DOUBLE_EQ(m_pCamera->GetSensorPixelSize(), 3.75);

    // The pane also implements PixelSizeField, which is reached by a cast across from the
    // ConfigDialogPane pointer. 6.45 fits the control's two decimals and so comes back unrounded.
    auto* field = dynamic_cast<PixelSizeField*>(m_pPane);
    ASSERT_NE(field, nullptr);
    field->SetPixelSizeValue(6.45);
    EXPECT_DOUBLE_EQ(field->GetPixelSizeValue(), 6.45);
}
