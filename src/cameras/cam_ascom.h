// Cameras with an ASCOM driver, reached late-bound through COM automation.
// The driver object is made on the GUI thread and kept in the global
// interface table; the connect task, captures and guide pulses (on the
// worker) and the GUI thread each take their own pointer from the table for
// every operation.
#pragma once

#include <cstdint>
#include <memory>
#include <wx/arrstr.h>

#include "cameras/camera.h"

class ComDispatch;
class usImage;
class DispidCache;
class InterfaceTableEntry;

class Camera_ASCOMLateClass : public GuideCamera {
public:
    explicit Camera_ASCOMLateClass(const wxString& choice);
    // Revokes the driver's registration; does not disconnect.
    ~Camera_ASCOMLateClass() override;

    bool ST4NonGuiMoveAvailable() override { return true; }
    bool ST4PulseGuideScope(int direction, int durationMs) override;
    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    // The driver's own setup dialog (for the chooser entry, after the chooser).
    void OpenSettingsDialog() override;

    // "ASCOM Camera Chooser" and the display names of the registered cameras;
    // empty without a device profile.
    static wxArrayString EnumAscomCameras();
    static wxString DisplayName(const wxString& description);
    static bool IsChooser(const wxString& choice);

private:
    // The caller's wrapper on the driver, created (and registered) when this
    // is the first use. False when there is no driver.
    bool CreateDriver(ComDispatch& driver, DispidCache* cache);
    // Ends the exposure in progress when the driver can; true when it did.
    bool AbortExposure(ComDispatch& driver);

    std::shared_ptr<InterfaceTableEntry> m_gitEntry;
    int m_driverVersion = 1;
    wxString m_choice;
    wxRect m_roi;
    bool m_canAbortExposure = false;
    bool m_canStopExposure = false;
    bool m_colorSensor = false;
};

// Copies a driver's image (32-bit elements along x, then row by row) into a
// frame, each pixel the element's low 16 bits. With a subframe the frame is
// zeroed and only the subframe filled (the elements cover exactly it), else
// the elements cover the whole frame. The caller has checked the sizes.
void CopyAscomImage(const int32_t* elements, usImage& img, bool useSubframe, const wxRect& subframe);
