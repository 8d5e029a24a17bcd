// The "Camera Settings" page of the advanced settings dialog: the rows the
// connected camera supports (subframes, gain, read delay) and the two every
// camera has (pixel size, time-out). Nothing reaches the camera before
// StoreSettings; the camera validates what it is given.
#pragma once

#include "core/configdialog.h"

class GuideCamera;
class wxCheckBox;
class wxSpinCtrl;
class wxSpinCtrlDouble;

// What the advanced dialog reads and writes in the camera pane beyond its
// settings: the pixel size (micrometres, not yet stored).
class PixelSizeField {
public:
    virtual ~PixelSizeField() = default;
    virtual double GetPixelSizeValue() const = 0;
    virtual void SetPixelSizeValue(double um) = 0;
};

class CameraConfigDialogPane : public ConfigDialogPane, public PixelSizeField {
public:
    CameraConfigDialogPane(wxWindow* pParent, GuideCamera* pCamera);
    ~CameraConfigDialogPane() override = default;

    void LoadSettings() override;
    void StoreSettings() override;

    double GetPixelSizeValue() const override;
    void SetPixelSizeValue(double um) override;

private:
    GuideCamera* m_pCamera;
    wxCheckBox* m_pUseSubframes = nullptr;  // only with HasSubFrames
    wxSpinCtrl* m_pCameraGain = nullptr;    // only with HasGainControl
    wxSpinCtrl* m_timeoutVal = nullptr;     // seconds
    wxSpinCtrl* m_pDelay = nullptr;         // only with HasReadDelay
    wxSpinCtrlDouble* m_pPixelSize = nullptr;
};
