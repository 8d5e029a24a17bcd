// The serial long-exposure webcam's dialog: the port list and the stored
// lines, the defaults, and what OK stores and the camera then follows.
#include <gtest/gtest.h>
#include <memory>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>

#include "cameras/cam_LESerialWebcam.h"
#include "cameras/le_port_fakes.h"
#include "cameras/le_webcam_dialog.h"
#include "cameras/webcam_fixture.h"
#include "core/configuration.h"
#include "support/gui_fixture.h"
#include "support/layout_check.h"

namespace {

using Strings = std::vector<std::string>;

// Tests wrap this in wxString before adding a key name, as two plain character pointers cannot be
// added.
const char* const kKeys = "/camera/serialLEWebcam/";

class LEDialogTest : public vez::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The bench comes after the base fixture and the port makers come last; TearDown undoes
        // them in the opposite order.
        bench = std::make_unique<vez::test::WebcamBench>();
        makers = std::make_unique<vez::test::ScopedPortMakers>(parallel, serial);
        serial.ports.Add("ttyS0");
        serial.ports.Add("ttyUSB0");
    }
    void TearDown() override {
        makers.reset();
        bench.reset();
        GuiTest::TearDown();
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
    static void Click(wxWindow* control) {
        // The event is handled before ProcessEvent returns, so a test can check the effect on the
        // next line. As a command event it also travels up from the button to its dialog.
        wxCommandEvent evt(wxEVT_BUTTON, control->GetId());
        evt.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(evt);
    }
    // Runs the camera's dialog; act changes it, then OK (or Cancel) ends it.
    void RunDialog(Camera_LESerialWebcamClass& cam, std::function<void(LEWebcamDialog&)> act, int button) {
        bool seen = false;
        // Queued before the dialog opens, because OpenSettingsDialog does not return until the
        // dialog ends; the dialog's own event loop then runs this. Capturing locals by reference
        // works since they live until that call is over.
        wxTheApp->CallAfter([&] {
            for (wxWindow* w : wxTopLevelWindows) {
                LEWebcamDialog* dlg = dynamic_cast<LEWebcamDialog*>(w);
                if (!dlg || !dlg->IsModal()) continue;
                seen = true;
                // A failed ASSERT inside act leaves only act, so the click below still closes the
                // dialog and the test does not hang.
                act(*dlg);
                Click(dlg->FindWindow(button));
            }
        });
        cam.OpenSettingsDialog();
        // Catches the case where no modal dialog was found, in which act and all its checks would
        // have been skipped silently.
        EXPECT_TRUE(seen);
    }

    std::unique_ptr<vez::test::WebcamBench> bench;
    // Declared before makers, so the records are still there when the makers and their references
    // go.
    vez::test::ParallelPortRecord parallel;
    vez::test::SerialPortRecord serial;
    std::unique_ptr<vez::test::ScopedPortMakers> makers;
};

// The six signal boxes as the configuration bits they stand for.
int Boxes(const LEWebcamDialog& d) {
    // Bits 0x04 and 0x08 have no box and can never appear in the result. Exposure on DTR with
    // amplifier on RTS gives 0x10 + 0x80 = 0x90.
    return (d.m_pMaskDTR->GetValue() ? 0x01 : 0) | (d.m_pMaskRTS->GetValue() ? 0x02 : 0) |
           (d.m_pExpoDTR->GetValue() ? 0x10 : 0) | (d.m_pExpoRTS->GetValue() ? 0x20 : 0) |
           (d.m_pAmpDTR->GetValue() ? 0x40 : 0) | (d.m_pAmpRTS->GetValue() ? 0x80 : 0);
}

}  // namespace

TEST_F(LEDialogTest, TheDialogShowsThePortsAndTheStoredLinesAndDefaultsResetAllButThePort) {
    Profile().PutString(wxString(kKeys) + "serialport", "ttyUSB0");
    // 0x90 differs from the default 0x63 in every one of the six boxes but one pair's worth of
    // none set alike, so stored and default values cannot be confused.
    Profile().PutInt(wxString(kKeys) + "SignalConfig", 0x90);
    Profile().PutBoolean(wxString(kKeys) + "InvertedLogic", false);
    Profile().PutBoolean(wxString(kKeys) + "UseAmp", true);

    LEWebcamDialog dlg(m_pFrame, nullptr);
    EXPECT_EQ(dlg.GetTitle(), "Serial LE Webcam");
    ASSERT_TRUE(dlg.HasPortList());
    EXPECT_EQ(dlg.m_pPort->GetCount(), 2u);
    EXPECT_EQ(dlg.m_pPort->GetStringSelection(), "ttyUSB0");
    EXPECT_EQ(Boxes(dlg), 0x90);
    EXPECT_FALSE(dlg.m_pInvertedLogic->GetValue());
    EXPECT_TRUE(dlg.m_pUseAmp->GetValue());
    EXPECT_EQ(dlg.m_pWebcamSettings, nullptr);  // no capture object
    EXPECT_EQ(serial.alive, 0);                 // the port that listed is gone

    dlg.m_pPort->SetStringSelection("ttyS0");
    Click(dlg.m_pDefaults);
    // 0x63 is 0x01 + 0x02 + 0x20 + 0x40: both mask boxes, exposure on RTS and amplifier on DTR.
    EXPECT_EQ(Boxes(dlg), 0x63);
    EXPECT_TRUE(dlg.m_pInvertedLogic->GetValue());
    EXPECT_FALSE(dlg.m_pUseAmp->GetValue());
    const LESerialSettings result = dlg.Result();
    EXPECT_EQ(result.port, "ttyS0");
    EXPECT_EQ(result.signalConfig, 0x63);

    // a stored port that is not listed is not chosen
    Profile().PutString(wxString(kKeys) + "serialport", "ttyACM3");
    LEWebcamDialog other(m_pFrame, nullptr);
    EXPECT_EQ(other.m_pPort->GetSelection(), wxNOT_FOUND);
    // Still the stored 0x90: pressing Defaults in the first dialog changed its controls but wrote
    // nothing to the profile.
    EXPECT_EQ(Boxes(other), 0x90);
}

// Every control shows whole, in English and in German, once the dialog is on
// the screen.
TEST_F(LEDialogTest, ShowsEveryControlWhole) {
    EXPECT_EQ(
        vez::test::LayoutInEachLanguage(
            "LEWebcamDialog", [&] { return std::unique_ptr<wxTopLevelWindow>(new LEWebcamDialog(m_pFrame, nullptr)); }),
        "");
}

TEST_F(LEDialogTest, OkStoresTheSettingsAndTheCameraFollowsThemAtOnce) {
    Profile().PutString(wxString(kKeys) + "serialport", "ttyUSB0");
    Camera_LESerialWebcamClass cam(0);
    bench->h.prompts.AnswerChoices({0, 0});
    ASSERT_FALSE(cam.Connect());

    RunDialog(
        cam,
        [](LEWebcamDialog& d) {
            // A connected camera passes its capture object on, so the button exists here, unlike
            // in a dialog built with a null one.
            ASSERT_NE(d.m_pWebcamSettings, nullptr);
            d.m_pPort->SetStringSelection("ttyS0");
            // No SignalConfig was stored, so the boxes start at 0x63. Moving exposure from RTS to
            // DTR takes off 0x20 and adds 0x10, which makes 0x53.
            d.m_pExpoDTR->SetValue(true);
            d.m_pExpoRTS->SetValue(false);
            d.m_pInvertedLogic->SetValue(false);
        },
        wxID_OK);
    EXPECT_EQ(Profile().GetString(wxString(kKeys) + "serialport", ""), "ttyS0");
    EXPECT_EQ(Profile().GetInt(wxString(kKeys) + "SignalConfig", 0), 0x53);
    // The fallback is the opposite of the expected value, so a key that was never stored fails the
    // check as well.
    EXPECT_FALSE(Profile().GetBoolean(wxString(kKeys) + "InvertedLogic", true));
    EXPECT_FALSE(Profile().GetBoolean(wxString(kKeys) + "UseAmp", true));

    // Drops the line changes recorded so far, so that the comparison covers this one call.
    serial.calls.clear();
    EXPECT_FALSE(cam.LEControl(0x354));
    // The whole list is compared, so an additional change on RTS would fail too.
    EXPECT_EQ(serial.calls, Strings{"DTR 0"});  // exposure on DTR, normal logic

    // Cancel changes nothing
    RunDialog(
        cam, [](LEWebcamDialog& d) { d.m_pUseAmp->SetValue(true); }, wxID_CANCEL);
    EXPECT_FALSE(Profile().GetBoolean(wxString(kKeys) + "UseAmp", true));
    serial.calls.clear();
    EXPECT_FALSE(cam.LEControl(0x354));
    EXPECT_EQ(serial.calls, Strings{"DTR 0"});
}

TEST_F(LEDialogTest, WebcamSettingsOpenTheDevicesOwnPages) {
    Camera_LESerialWebcamClass cam(0);
    bench->h.prompts.AnswerChoices({0, 0});
    ASSERT_FALSE(cam.Connect());
    RunDialog(
        cam, [](LEWebcamDialog& d) { Click(d.m_pWebcamSettings); }, wxID_CANCEL);
    // The click happened while the settings dialog was still open, and the Cancel that followed
    // did not open the pages again.
    EXPECT_EQ(bench->kit.log.Count("ShowPropertyDialog"), 1);
}

TEST_F(LEDialogTest, WithoutSerialPortsOkKeepsTheStoredPort) {
    serial.ports.Clear();
    Profile().PutString(wxString(kKeys) + "serialport", "ttyUSB0");
    Camera_LESerialWebcamClass cam(0);
    // The camera was never connected; its settings can be opened and stored all the same.
    RunDialog(
        cam,
        [](LEWebcamDialog& d) {
            EXPECT_FALSE(d.HasPortList());
            EXPECT_EQ(d.m_pPort, nullptr);
            d.m_pUseAmp->SetValue(true);
        },
        wxID_OK);
    EXPECT_EQ(bench->h.services.BoxMessages(), Strings{"No serial ports found"});
    EXPECT_EQ(bench->h.services.Boxes()[0].caption, "Error");
    EXPECT_EQ(Profile().GetString(wxString(kKeys) + "serialport", ""), "ttyUSB0");
    // Only the port is left out when there is no list: the other settings are stored by the same
    // OK.
    EXPECT_TRUE(Profile().GetBoolean(wxString(kKeys) + "UseAmp", false));

    // The maker reads this flag on each request, so the next dialog gets no port object at all,
    // rather than one with an empty list.
    serial.makeNone = true;
    RunDialog(
        cam, [](LEWebcamDialog& d) { EXPECT_FALSE(d.HasPortList()); }, wxID_OK);
    // Still the one box from the first run: a missing port object gives no message, whereas an
    // empty list does.
    EXPECT_EQ(bench->h.services.Boxes().size(), 1u);
    EXPECT_EQ(Profile().GetString(wxString(kKeys) + "serialport", ""), "ttyUSB0");
}
