/*
 * Drives the exposure and amplifier signals over the DTR and RTS lines of a serial port, with the
 * line assignment and active level taken from the profile. Connect copies the stored settings into
 * atomic members, opens the port and then connects the base class, whose idle word already needs
 * both. LEControl reads those members for every word, so settings accepted in the dialog apply
 * from the next word on without reconnecting. No data bytes are sent through the port here.
 */
#include "cameras/cam_LESerialWebcam.h"

#include <wx/defs.h>

#include "cameras/camera_host.h"
#include "cameras/le_webcam_dialog.h"
#include "core/configuration.h"
#include "core/serial_port.h"
#include "core/vez_error.h"

namespace {

const char* const kPortKey = "/camera/serialLEWebcam/serialport";
const char* const kSignalConfigKey = "/camera/serialLEWebcam/SignalConfig";
const char* const kInvertedLogicKey = "/camera/serialLEWebcam/InvertedLogic";
const char* const kUseAmpKey = "/camera/serialLEWebcam/UseAmp";

ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}

}  // namespace

LESerialSettings LoadLESerialSettings() {
    // Each default-initialised field serves as the fallback for its own key, so a missing key or a
    // missing configuration yields the defaults of the struct.
    LESerialSettings s;
    if (ConfigBranch* profile = Profile()) {
        s.port = profile->GetString(kPortKey, s.port);
        s.signalConfig = profile->GetInt(kSignalConfigKey, s.signalConfig);
        s.invertedLogic = profile->GetBoolean(kInvertedLogicKey, s.invertedLogic);
        s.useAmp = profile->GetBoolean(kUseAmpKey, s.useAmp);
    }
    return s;
}

void StoreLESerialSettings(const LESerialSettings& s, bool storePort) {
    ConfigBranch* profile = Profile();
    if (!profile) return;
    // Without storePort the stored name survives, which matters when the dialog had no port list
    // to choose from.
    if (storePort) profile->PutString(kPortKey, s.port);
    profile->PutInt(kSignalConfigKey, s.signalConfig);
    profile->PutBoolean(kInvertedLogicKey, s.invertedLogic);
    profile->PutBoolean(kUseAmpKey, s.useAmp);
}

Camera_LESerialWebcamClass::Camera_LESerialWebcamClass(int deviceNumber) : Camera_LEWebcamClass(deviceNumber) {
    CameraName = "Serial LE Webcam";
    PropertyDialogMode = 3;
}

Camera_LESerialWebcamClass::~Camera_LESerialWebcamClass() {
    Camera_LESerialWebcamClass::Disconnect();
}

bool Camera_LESerialWebcamClass::Connect() {
    try {
        const LESerialSettings s = LoadLESerialSettings();
        m_invertedLogic = s.invertedLogic;
        m_useAmp = s.useAmp;
        m_signalConfig = s.signalConfig;

        m_pSerialPort = CreateSerialPort();
        if (!m_pSerialPort) throw ERROR_INFO("LESerialWebcamClass::Connect: serial port is NULL");
        if (m_pSerialPort->Connect(s.port, 2400, 8, 1, 0, false, false))
            throw ERROR_INFO("LESerialWebcamClass::Connect: serial port connect failed");

        if (Camera_LEWebcamClass::Connect()) throw ERROR_INFO("Unable to open base class camera");
        return false;
    } catch (const VezError&) {
        Camera_LESerialWebcamClass::Disconnect();
        return true;
    }
}

bool Camera_LESerialWebcamClass::Disconnect() {
    // The port goes first; the base class sends no control word while disconnecting, so nothing
    // needs it afterwards.
    delete m_pSerialPort;
    m_pSerialPort = nullptr;
    try {
        if (Camera_LEWebcamClass::Disconnect()) throw ERROR_INFO("Base class Disconnect() failed");
        return false;
    } catch (const VezError&) {
        return true;
    }
}

bool Camera_LESerialWebcamClass::LEControl(int actions) {
    // Each setting is read once, so both signals of one word follow the same values even if the
    // dialog replaces them meanwhile.
    const int config = m_signalConfig;
    const bool active = m_invertedLogic;
    const bool useAmp = m_useAmp;
    SerialPort* port = m_pSerialPort;

    // Drives the line that the configuration's DTR or RTS bit names, if any.
    auto drive = [port](int config, int dtrBit, int rtsBit, bool level, const char* step) {
        // A signal with no line assigned is skipped and counts as success, even without a port. If
        // both bits are set, DTR is used. The default configuration 0x63 contains 0x40 and 0x20,
        // so the amplifier goes to DTR and the exposure to RTS.
        if (!(config & (dtrBit | rtsBit))) return;
        const bool dtr = (config & dtrBit) != 0;
        if (!port || (dtr ? port->SetDTR(level) : port->SetRTS(level)))
            throw ERROR_INFO(
                wxString::Format("LESerialWebcamClass::LEControl: %s, %s failed", step, dtr ? "SetDTR" : "SetRTS"));
    };

    try {
        // Switching off ignores useAmp; only switching on depends on it. With invertedLogic true,
        // off lowers the line and on raises it. A failure here throws before the exposure line is
        // touched.
        if (actions & LE_AMP_OFF)
            drive(config, LE_SIGNAL_AMP_DTR, LE_SIGNAL_AMP_RTS, !active, "Exposure Amp OFF");
        else if ((actions & LE_AMP_ON) && useAmp)
            drive(config, LE_SIGNAL_AMP_DTR, LE_SIGNAL_AMP_RTS, active, "Exposure Amp ON");

        if (actions & LE_EXPOSURE_STOP)
            drive(config, LE_SIGNAL_EXPOSURE_DTR, LE_SIGNAL_EXPOSURE_RTS, !active, "Exposure stop");
        else if (actions & (LE_EXPOSURE_START_1 | LE_EXPOSURE_START_2))
            drive(config, LE_SIGNAL_EXPOSURE_DTR, LE_SIGNAL_EXPOSURE_RTS, active, "Exposure start");
        return false;
    } catch (const VezError&) {
        return true;
    }
}

void Camera_LESerialWebcamClass::ApplySettings(const LESerialSettings& settings, bool hasPortList) {
    // A new port name is only stored; an open port stays in use until the next Connect. The other
    // three settings take effect at once, even when there is no profile to store them in.
    StoreLESerialSettings(settings, hasPortList);
    m_signalConfig = settings.signalConfig;
    m_invertedLogic = settings.invertedLogic;
    m_useAmp = settings.useAmp;
}

void Camera_LESerialWebcamClass::OpenSettingsDialog() {
    LEWebcamDialog dlg(TheCameraHost().ConnectParent(), VideoCapture());
    if (dlg.ShowModal() != wxID_OK) return;
    ApplySettings(dlg.Result(), dlg.HasPortList());
}
