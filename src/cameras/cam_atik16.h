// Atik cameras through the Artemis library, loaded by name at connect (the
// Gen3 models' library, or the older models'): subframes, a mechanical
// shutter where the camera has one, guide pulses that the library times, and
// on Gen3 models the cooler's set-up. Library calls from a capture and a
// pulse on another thread never meet inside the library.
#pragma once

#include <mutex>

#include "artemis/artemis.h"
#include "cameras/camera.h"
#include "dynlib/dynlib.h"

class Camera_Atik16Class : public GuideCamera {
public:
    Camera_Atik16Class();
    ~Camera_Atik16Class() override;

    bool ST4NonGuiMoveAvailable() override { return true; }
    // Hands the pulse to the library and returns at once; true only for a
    // direction other than 0..3 (or without a camera).
    bool ST4PulseGuideScope(int direction, int durationMs) override;
    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;

    // Set by the factory: a colour sensor (2 x 2 mean filter on every
    // corrected frame), and a Gen3 model.
    bool Color = false;
    bool Gen3 = false;

private:
    struct Entries {
        artemis::APIVersionFn apiVersion;
        artemis::DeviceIsCameraFn deviceIsCamera;
        artemis::DeviceNameFn deviceName;
        artemis::ConnectFn connect;
        artemis::IsConnectedFn isConnected;
        artemis::DisconnectFn disconnect;
        artemis::PropertiesFn properties;
        artemis::BinFn bin;
        artemis::SubframeFn subframe;
        artemis::SetFlagFn setDarkMode;
        artemis::SetFlagFn setAmplifierSwitched;
        artemis::StartExposureFn startExposure;
        artemis::CameraStateFn cameraState;
        artemis::GetImageDataFn getImageData;
        artemis::ImageBufferFn imageBuffer;
        artemis::AbortExposureFn abortExposure;
        artemis::PulseGuideFn pulseGuide;
        artemis::TemperatureSensorInfoFn temperatureSensorInfo;
        artemis::CoolingInfoFn coolingInfo;
        artemis::SetCoolingFn setCooling;
        artemis::SetFlagFn setPreview;
    };

    // Loads the library and takes every entry point; false when it cannot.
    bool LoadLibrary();
    void UnloadLibrary();
    // Aborts the exposure; true when the library took the abort.
    bool StopExposure();
    void SetUpCooler();

    std::mutex m_libraryLock;
    dynlib::Handle m_library = nullptr;
    Entries m_fn{};
    artemis::Handle m_handle = nullptr;
};
