// The simulator's settings dialog on a display: pier flip, the custom curve's
// checks with the dialog left open, what a running capture holds, Reset, and
// what OK applies to the parameters, the profile and the simulated sky.
#include "cameras/sim_cam_dialog.h"

#include <gtest/gtest.h>
#include <memory>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "cameras/cam_simulator.h"
#include "cameras/camera_host.h"
#include "core/app_services.h"
#include "core/configuration.h"
#include "support/gui_fixture.h"
#include "support/layout_check.h"
#include "support/wx_test_util.h"

namespace {

// Puts itself in as the camera host for its lifetime and gives the previous host back at the end.
// The two public fields are its answers: no capture unless a test sets it, and 2 arc-seconds per
// pixel, which makes 1 arc-second half a pixel in the conversions below.
class SimDialogHost : public CameraHost {
public:
    SimDialogHost() : m_prev(RegisterCameraHost(this)) {}
    ~SimDialogHost() override { RegisterCameraHost(m_prev); }
    bool CaptureActive() override { return capturing; }
    double CameraArcsecPerPixel() override { return arcsecPerPixel; }
    bool capturing = false;
    double arcsecPerPixel = 2.0;

private:
    CameraHost* m_prev;
};

// Stands in for the application services so that a message box is recorded instead of waiting for
// a click. RegisterServices returns the previous object, which the destructor puts back. Recorders
// that overlap, as in the custom curve test, must therefore end in the reverse order of their
// creation, as locals do.
class BoxRecorder : public AppServices {
public:
    BoxRecorder() : m_prev(RegisterServices(this)) {}
    ~BoxRecorder() override { RegisterServices(m_prev); }
    int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow*, int, int) override {
        boxes.push_back(message + "|" + caption);
        styles.push_back(style);
        return wxOK;
    }
    std::vector<wxString> boxes;
    std::vector<long> styles;

private:
    AppServices* m_prev;
};

class SimDialogTest : public vez::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        // The parameters outlive a test, so they are put at their defaults here and again in
        // TearDown.
        SimCamParameters::Set(SimCamParameters());
    }
    void TearDown() override {
        // A hook can hold references to locals of the test, so none may stay installed once the
        // test body has returned.
        SimCamDialog::SetModalHook(nullptr);
        SimCamParameters::Set(SimCamParameters());
        GuiTest::TearDown();
    }
    // Sends the event a user's click would cause and runs its handlers before returning. Setting a
    // radio button from code sends no event, and sending the event does not move the button, so
    // for radio buttons both are done, the value first because handlers may read it.
    static void Click(wxWindow* control, wxEventType type) {
        wxCommandEvent evt(type, control->GetId());
        evt.SetEventObject(control);
        if (type == wxEVT_RADIOBUTTON) {
            static_cast<wxRadioButton*>(control)->SetValue(true);
            evt.SetInt(1);
        }
        control->GetEventHandler()->ProcessEvent(evt);
    }
    SimDialogHost m_host;
};

}  // namespace

TEST_F(SimDialogTest, PierFlipTurnsTheCameraAndTheSide) {
    SimCamDialog dlg(m_pFrame);
    EXPECT_EQ(dlg.GetTitle(), "Camera Simulator");
    EXPECT_EQ(dlg.pPiersideLabel->GetLabel(), "Side of pier: East");
    // The new angle is the old one plus 180, brought below 360 and cut to whole degrees: 195.5
    // gives 375.5, then 15.5, then 15; 179.9 gives 359.9, then 359. The side changes with each
    // click, so the rows depend on their order, starting from East.
    const struct {
        double before, after;
        const char* side;
    } cases[] = {{195.5, 15.0, "West"}, {100.0, 280.0, "East"}, {179.9, 359.0, "West"}, {180.0, 0.0, "East"}};
    for (const auto& c : cases) {
        dlg.pCameraAngleSpin->SetValue(c.before);
        Click(dlg.pPierFlip, wxEVT_BUTTON);
        EXPECT_DOUBLE_EQ(dlg.pCameraAngleSpin->GetValue(), c.after) << c.before;
        EXPECT_EQ(dlg.pPiersideLabel->GetLabel(), wxString("Side of pier: ") + c.side) << c.before;
    }
    EXPECT_EQ(SimCamParameters::Get().pier_side, 0);  // nothing before OK
    EXPECT_EQ(SimCamParameters::Get().cam_angle, 15.0);
}

TEST_F(SimDialogTest, CustomCurveNeedsPositiveNumbersAndKeepsTheDialogOpen) {
    // An empty result means the pair is accepted. Text that is no number and a number that is not
    // positive get different messages.
    EXPECT_EQ(CheckCustomCurve("2.0", "240.0"), "");
    EXPECT_EQ(CheckCustomCurve("", "240"), "PE amplitude and period must be numbers > 0");
    EXPECT_EQ(CheckCustomCurve("2", "-1"), "PE amplitude and period must be > 0");

    BoxRecorder boxes;
    SimCamDialog dlg(m_pFrame);
    wxButton* ok = wxDynamicCast(dlg.FindWindow(wxID_OK), wxButton);
    ASSERT_NE(ok, nullptr);
    std::vector<bool> stillOpen;
    // ShowModal blocks, so the clicks are queued first and run inside its event loop. Two refused
    // OKs must leave the dialog modal; the third, with 3.5, ends the loop and lets ShowModal
    // return.
    dlg.CallAfter([&] {
        Click(dlg.pPECustomRb, wxEVT_RADIOBUTTON);
        dlg.pPECustomAmp->SetValue("abc");
        Click(ok, wxEVT_BUTTON);
        stillOpen.push_back(dlg.IsModal());
        dlg.pPECustomAmp->SetValue("0");
        Click(ok, wxEVT_BUTTON);
        stillOpen.push_back(dlg.IsModal());
        dlg.pPECustomAmp->SetValue("3.5");
        Click(ok, wxEVT_BUTTON);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_EQ(stillOpen, (std::vector<bool>{true, true}));
    EXPECT_EQ(boxes.boxes, (std::vector<wxString>{"PE amplitude and period must be numbers > 0|Error",
                                                  "PE amplitude and period must be > 0|Error"}));
    EXPECT_EQ(boxes.styles[0], wxOK | wxICON_ERROR);

    // With the built-in curve the custom fields are not looked at.
    BoxRecorder none;
    SimCamDialog dlg2(m_pFrame);
    dlg2.pPECustomAmp->SetValue("abc");
    // The amplitude is still not a number, yet OK has to close the dialog because the built-in
    // curve is selected.
    dlg2.CallAfter([&] { Click(wxDynamicCast(dlg2.FindWindow(wxID_OK), wxButton), wxEVT_BUTTON); });
    EXPECT_EQ(dlg2.ShowModal(), wxID_OK);
    EXPECT_TRUE(none.boxes.empty());
}

TEST_F(SimDialogTest, CaptureHoldsAllButWhatARunningSkyFollows) {
    // The order matters: the check during a capture goes by index, so a control added here must go
    // before or after the end of the first group according to its state, and kFree must follow.
    auto controls = [](SimCamDialog& d) {
        return std::vector<std::pair<const char*, wxWindow*>>{
            {"stars", d.pStarsSlider},     {"hot pixels", d.pHotpxSlider}, {"noise", d.pNoiseSlider},
            {"drift", d.pDriftSpin},       {"seeing", d.pSeeingSpin},      {"comet", d.showComet},
            {"clouds", d.pCloudsCbx},      {"backlash", d.pBacklashSpin},  {"guide rate", d.pGuideRateSpin},
            {"angle", d.pCameraAngleSpin}, {"default rb", d.pPEDefaultRb}, {"custom rb", d.pPECustomRb},
            {"pe amp", d.pPEDefScale},     {"cust amp", d.pPECustomAmp},   {"cust period", d.pPECustomPeriod},
            {"apply pe", d.pPEChkBox},     {"pier flip", d.pPierFlip},     {"reverse", d.pReverseDecPulseCbx},
            {"reset", d.pResetBtn}};
    };
    const size_t kFree = 7;  // the first seven stay editable

    m_host.capturing = true;
    {
        SimCamDialog dlg(m_pFrame);
        auto all = controls(dlg);
        for (size_t i = 0; i < all.size(); i++) EXPECT_EQ(all[i].second->IsEnabled(), i < kFree) << all[i].first;
    }

    // Not capturing: everything but the fields of the curve not chosen.
    m_host.capturing = false;
    SimCamDialog dlg(m_pFrame);
    for (auto& [name, w] : controls(dlg)) {
        // These two belong to the curve that is not selected and are checked separately below.
        if (w == dlg.pPECustomAmp || w == dlg.pPECustomPeriod) continue;
        EXPECT_TRUE(w->IsEnabled()) << name;
    }
    EXPECT_FALSE(dlg.pPECustomAmp->IsEnabled());
    EXPECT_FALSE(dlg.pPECustomPeriod->IsEnabled());
    Click(dlg.pPECustomRb, wxEVT_RADIOBUTTON);
    EXPECT_FALSE(dlg.pPEDefScale->IsEnabled());
    EXPECT_TRUE(dlg.pPECustomAmp->IsEnabled());
    EXPECT_TRUE(dlg.pPECustomPeriod->IsEnabled());
    Click(dlg.pPEDefaultRb, wxEVT_RADIOBUTTON);
    EXPECT_TRUE(dlg.pPEDefScale->IsEnabled());
    EXPECT_FALSE(dlg.pPECustomAmp->IsEnabled());
}

TEST_F(SimDialogTest, ResetShowsTheDefaults) {
    SimCamDialog dlg(m_pFrame);
    // Every control is moved off its default first, or Reset could pass without touching it. The
    // pier flip at the end also turns the angle, from 200 to 20, which is still not the default
    // 15.
    dlg.pStarsSlider->SetValue(3);
    dlg.pHotpxSlider->SetValue(0);
    dlg.pNoiseSlider->SetValue(99);
    dlg.pBacklashSpin->SetValue(12);
    dlg.pDriftSpin->SetValue(-7);
    dlg.pSeeingSpin->SetValue(4.5);
    dlg.pCameraAngleSpin->SetValue(200);
    dlg.pGuideRateSpin->SetValue(3);
    dlg.pPEDefScale->SetValue(11);
    dlg.pPEChkBox->SetValue(false);
    dlg.pReverseDecPulseCbx->SetValue(false);
    Click(dlg.pPECustomRb, wxEVT_RADIOBUTTON);
    dlg.pPECustomAmp->SetValue("7");
    dlg.pPECustomPeriod->SetValue("9");
    dlg.showComet->SetValue(true);
    dlg.pCloudsCbx->SetValue(true);
    Click(dlg.pPierFlip, wxEVT_BUTTON);

    Click(dlg.pResetBtn, wxEVT_BUTTON);
    EXPECT_EQ(dlg.pStarsSlider->GetValue(), 20);
    EXPECT_EQ(dlg.pHotpxSlider->GetValue(), 8);
    // 40 steps of 0.05 make the default noise multiplier of 2.0.
    EXPECT_EQ(dlg.pNoiseSlider->GetValue(), 40);
    EXPECT_DOUBLE_EQ(dlg.pBacklashSpin->GetValue(), 5);
    EXPECT_DOUBLE_EQ(dlg.pDriftSpin->GetValue(), 5);
    EXPECT_DOUBLE_EQ(dlg.pSeeingSpin->GetValue(), 2);
    EXPECT_DOUBLE_EQ(dlg.pCameraAngleSpin->GetValue(), 15);
    EXPECT_DOUBLE_EQ(dlg.pGuideRateSpin->GetValue(), 1);
    EXPECT_DOUBLE_EQ(dlg.pPEDefScale->GetValue(), 5);
    EXPECT_TRUE(dlg.pPEChkBox->GetValue());
    EXPECT_TRUE(dlg.pReverseDecPulseCbx->GetValue());
    EXPECT_TRUE(dlg.pPEDefaultRb->GetValue());
    EXPECT_FALSE(dlg.pPECustomRb->GetValue());
    EXPECT_EQ(dlg.pPECustomAmp->GetValue(), "2.0");
    EXPECT_EQ(dlg.pPECustomPeriod->GetValue(), "240.0");
    EXPECT_FALSE(dlg.showComet->GetValue());
    EXPECT_FALSE(dlg.pCloudsCbx->GetValue());
    EXPECT_EQ(dlg.pPiersideLabel->GetLabel(), "Side of pier: East");
    EXPECT_TRUE(dlg.pPEDefScale->IsEnabled());
    EXPECT_FALSE(dlg.pPECustomAmp->IsEnabled());
}

TEST_F(SimDialogTest, OkWithoutChangesKeepsTheParametersAndRestartsTheSky) {
    Camera_SimClass cam;
    ASSERT_FALSE(cam.Connect());  // loads the parameters at 2 arc-seconds per pixel
    SimCamParameters p = SimCamParameters::Get();
    p.nr_stars = 33;
    p.nr_hot_pixels = 4;
    // Lies between two slider steps: 2.03 / 0.05 is 40.6, the slider shows 40, and OK stores 2.0.
    // Accepting the dialog changes this value, hence its separate check below.
    p.noise_multiplier = 2.03;
    p.dec_backlash = 1.5;      // 3 arc-seconds
    p.dec_drift_rate = 0.025;  // 3 arc-seconds per minute
    p.guide_rate = 7.5;        // 0.5 x sidereal
    p.use_default_pe_params = false;
    p.custom_pe_amp = 1.5;
    p.custom_pe_period = 300.0;
    p.pe_scale = 6.5;
    p.cam_angle = 120.0;
    p.seeing_scale = 3.0;
    p.pier_side = 1;
    p.reverse_dec_pulse_on_west_side = false;
    p.show_comet = true;
    SimCamParameters::Set(p);
    // Leaves an offset behind in the sky, so that the zero found after OK shows a restart.
    cam.State().GuidePulse(2, 500);
    ASSERT_NE(cam.State().RaPulseOffset(), 0.0);

    int shown = 0;
    // The hook takes the place of the modal display: it gets the filled dialog, and what it
    // returns counts as the button pressed. The expected values are converted ones, such as a
    // backlash of 1.5 pixels / 0.5 pixels per arc-second = 3.
    SimCamDialog::SetModalHook([&](SimCamDialog& d) {
        shown++;
        EXPECT_DOUBLE_EQ(d.pBacklashSpin->GetValue(), 3.0);
        EXPECT_DOUBLE_EQ(d.pDriftSpin->GetValue(), 3.0);
        EXPECT_DOUBLE_EQ(d.pGuideRateSpin->GetValue(), 0.5);
        EXPECT_EQ(d.pNoiseSlider->GetValue(), 40);
        EXPECT_EQ(d.pPECustomAmp->GetValue(), "1.5");
        return wxID_OK;
    });
    cam.OpenSettingsDialog();
    EXPECT_EQ(shown, 1);

    SimCamParameters after = SimCamParameters::Get();
    EXPECT_DOUBLE_EQ(after.noise_multiplier, 2.0);
    after.noise_multiplier = p.noise_multiplier;
    // Counts and flags are turned into doubles so that one loop can compare all the fields listed.
    // The small tolerance allows for rounding in the conversions to dialog units and back.
    const struct {
        const char* name;
        double was, now;
    } fields[] = {{"stars", double(p.nr_stars), double(after.nr_stars)},
                  {"hot", double(p.nr_hot_pixels), double(after.nr_hot_pixels)},
                  {"backlash", p.dec_backlash, after.dec_backlash},
                  {"drift", p.dec_drift_rate, after.dec_drift_rate},
                  {"rate", p.guide_rate, after.guide_rate},
                  {"default pe", double(p.use_default_pe_params), double(after.use_default_pe_params)},
                  {"cust amp", p.custom_pe_amp, after.custom_pe_amp},
                  {"cust period", p.custom_pe_period, after.custom_pe_period},
                  {"pe scale", p.pe_scale, after.pe_scale},
                  {"angle", p.cam_angle, after.cam_angle},
                  {"seeing", p.seeing_scale, after.seeing_scale},
                  {"side", double(p.pier_side), double(after.pier_side)},
                  {"reverse", double(p.reverse_dec_pulse_on_west_side), double(after.reverse_dec_pulse_on_west_side)},
                  {"comet", double(p.show_comet), double(after.show_comet)},
                  {"clouds", double(p.clouds_inten), double(after.clouds_inten)}};
    for (const auto& f : fields) EXPECT_NEAR(f.now, f.was, 1e-9) << f.name;

    // Stored in the profile, and the sky started afresh.
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/SimCam/nr_stars", 0), 33);
    // The profile holds arc-seconds, not the 1.5 pixels of the parameters.
    EXPECT_NEAR(pAppConfig->ProfileBranch.GetDouble("/SimCam/dec_backlash", 0), 3.0, 1e-9);
    EXPECT_EQ(cam.State().Stars().size(), 33u);
    EXPECT_EQ(cam.State().RaPulseOffset(), 0.0);

    // Cancel changes nothing.
    SimCamDialog::SetModalHook([](SimCamDialog& d) {
        d.pStarsSlider->SetValue(2);
        return wxID_CANCEL;
    });
    cam.OpenSettingsDialog();
    EXPECT_EQ(SimCamParameters::Get().nr_stars, 33);
}

TEST_F(SimDialogTest, EveryNoiseStepSurvivesOpenAndOk) {
    // What OK stores from a slider value and what the next open shows of it.
    const SimCamParameters defaults = SimCamParameters::Get();
    // Slider positions are whole numbers, while the stored values are multiples of 0.05, most of
    // which binary fractions cannot hold exactly. If a stored value came back just under its step
    // and were cut off, each opening and OK would lower the noise by one step.
    for (int percent = 0; percent <= 100; percent++) {
        SimDialogValues v = SimDialogValuesFrom(defaults);
        v.noisePercent = percent;
        const SimCamParameters stored = SimParametersFrom(defaults, v);
        EXPECT_NEAR(stored.noise_multiplier, percent * 0.05, 1e-12) << percent;
        EXPECT_EQ(SimDialogValuesFrom(stored).noisePercent, percent) << percent;
        // Compared exactly: a second round trip must not change a single bit.
        EXPECT_EQ(SimParametersFrom(stored, SimDialogValuesFrom(stored)).noise_multiplier, stored.noise_multiplier)
            << percent;
    }

    // Through the dialog itself: 41 is set, then opened and accepted twice.
    Camera_SimClass cam;
    ASSERT_FALSE(cam.Connect());
    std::vector<int> shown;
    // Only the first opening changes the slider, from the default 40 to 41; the two others accept
    // what they show.
    SimCamDialog::SetModalHook([&](SimCamDialog& d) {
        shown.push_back(d.pNoiseSlider->GetValue());
        if (shown.size() == 1) d.pNoiseSlider->SetValue(41);
        return wxID_OK;
    });
    for (int k = 0; k < 3; k++) cam.OpenSettingsDialog();
    EXPECT_EQ(shown, (std::vector<int>{40, 41, 41}));
    EXPECT_NEAR(SimCamParameters::Get().noise_multiplier, 2.05, 1e-12);
}

TEST_F(SimDialogTest, CloudsAreForgottenAndFastGuideRatesSurviveAReconnect) {
    Camera_SimClass cam;
    ASSERT_FALSE(cam.Connect());
    SimCamDialog::SetModalHook([](SimCamDialog& d) {
        d.pCloudsCbx->SetValue(true);
        d.pGuideRateSpin->SetValue(2.0);
        return wxID_OK;
    });
    cam.OpenSettingsDialog();
    // A ticked box stands for an intensity of 10; a guide rate of 2 x sidereal becomes 2 * 15 =
    // 30.
    EXPECT_EQ(SimCamParameters::Get().clouds_inten, 10);
    EXPECT_DOUBLE_EQ(SimCamParameters::Get().guide_rate, 30.0);
    EXPECT_FALSE(pAppConfig->ProfileBranch.ContainsKey("/SimCam/clouds_inten"));

    // A restart: fresh parameters read from the profile.
    ASSERT_FALSE(cam.Disconnect());
    SimCamParameters::Set(SimCamParameters());
    ASSERT_FALSE(cam.Connect());
    EXPECT_EQ(SimCamParameters::Get().clouds_inten, 0);
    EXPECT_DOUBLE_EQ(SimCamParameters::Get().guide_rate, 30.0);
    SimCamDialog dlg(m_pFrame);
    EXPECT_FALSE(dlg.pCloudsCbx->GetValue());
    EXPECT_DOUBLE_EQ(dlg.pGuideRateSpin->GetValue(), 2.0);
}

TEST_F(SimDialogTest, TheReverseBoxDecidesWhetherNorthPulsesGoSouthOnTheWestSide) {
    Camera_SimClass cam;
    ASSERT_FALSE(cam.Connect());
    SimCamParameters p = SimCamParameters::Get();
    p.pier_side = 1;
    p.reverse_dec_pulse_on_west_side = false;
    p.dec_backlash = 0.0;  // the axis follows every pulse at once
    SimCamParameters::Set(p);
    // Restarts the sky under the new parameters, so that the measured pulse starts from zero.
    cam.State().Initialize();
    // Direction 0 is north; GuidePulse returns false on success.
    ASSERT_FALSE(cam.State().GuidePulse(0, 400));
    const double northward = cam.State().DecBacklashOutput();
    ASSERT_GT(northward, 0.0);

    // True comes first because the box starts unticked. Each round then finds the opposite of what
    // it sets, so both OKs make a real change.
    for (bool reverse : {true, false}) {
        SimCamDialog::SetModalHook([&](SimCamDialog& d) {
            EXPECT_EQ(d.pReverseDecPulseCbx->GetValue(), !reverse);
            d.pReverseDecPulseCbx->SetValue(reverse);
            return wxID_OK;
        });
        cam.OpenSettingsDialog();
        EXPECT_EQ(SimCamParameters::Get().reverse_dec_pulse_on_west_side, reverse);
        // The fallback is the opposite of the expected value, so a missing key fails too.
        EXPECT_EQ(pAppConfig->ProfileBranch.GetBoolean("/SimCam/reverse_dec_pulse_on_west_side", !reverse), reverse);
        // the sky started afresh: the north pulse moves the axis by the same
        // amount, reversed while the box is ticked
        ASSERT_EQ(cam.State().DecBacklashOutput(), 0.0);
        ASSERT_FALSE(cam.State().GuidePulse(0, 400));
        EXPECT_DOUBLE_EQ(cam.State().DecBacklashOutput(), reverse ? -northward : northward) << reverse;
    }
}

// Every control shows whole, in English and in German, once the dialog is on
// the screen.
TEST_F(SimDialogTest, ShowsEveryControlWhole) {
    // An empty text means there is nothing to report. The dialog is handed over as a function, so
    // that the helper can build one itself when it needs it.
    EXPECT_EQ(vez::test::LayoutInEachLanguage(
                  "SimCamDialog", [&] { return std::unique_ptr<wxTopLevelWindow>(new SimCamDialog(m_pFrame)); }),
              "");
}
