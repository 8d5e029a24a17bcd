// The long-exposure webcam switched by the DTR and RTS lines of a serial
// port. Which line carries the exposure and which the amplifier, the active
// level and whether the amplifier is switched on at all are settings of the
// profile, changed in the camera's own dialog.
#pragma once

#include <atomic>
#include <wx/string.h>

#include "cameras/cam_LEwebcam.h"

class SerialPort;

// Which lines carry which signal.
enum {
    LE_SIGNAL_MASK_DTR = 0x01,
    LE_SIGNAL_MASK_RTS = 0x02,
    LE_SIGNAL_EXPOSURE_DTR = 0x10,
    LE_SIGNAL_EXPOSURE_RTS = 0x20,
    LE_SIGNAL_AMP_DTR = 0x40,
    LE_SIGNAL_AMP_RTS = 0x80,
    // mask on both lines, exposure on RTS, amplifier on DTR
    LE_SIGNAL_DEFAULT = LE_SIGNAL_MASK_DTR | LE_SIGNAL_MASK_RTS | LE_SIGNAL_EXPOSURE_RTS | LE_SIGNAL_AMP_DTR,
};

// The serial variant's settings, as the profile holds them.
struct LESerialSettings {
    wxString port;
    int signalConfig = LE_SIGNAL_DEFAULT;
    // true: a line is raised to start or switch on, lowered to stop or switch off
    bool invertedLogic = true;
    bool useAmp = false;
};

// The stored settings, or their defaults.
LESerialSettings LoadLESerialSettings();
// Stores the settings; the port only with storePort.
void StoreLESerialSettings(const LESerialSettings& settings, bool storePort);

class Camera_LESerialWebcamClass : public Camera_LEWebcamClass {
public:
    explicit Camera_LESerialWebcamClass(int deviceNumber);
    ~Camera_LESerialWebcamClass() override;

    bool Connect() override;
    bool Disconnect() override;
    bool LEControl(int actions) override;
    // The camera's dialog; OK stores its settings.
    void OpenSettingsDialog() override;

    // Stores the dialog's settings (the port only when the dialog had a port
    // list) and switches the lines by them from now on.
    void ApplySettings(const LESerialSettings& settings, bool hasPortList);

private:
    SerialPort* m_pSerialPort = nullptr;  // owned while connected
    // Read by the capture on the worker, replaced by the dialog on the GUI thread.
    std::atomic<int> m_signalConfig{LE_SIGNAL_DEFAULT};
    std::atomic<bool> m_invertedLogic{true};
    std::atomic<bool> m_useAmp{false};
};
