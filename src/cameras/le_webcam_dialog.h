// The serial long-exposure webcam's dialog ("Serial LE Webcam"): the port,
// which of DTR and RTS carry the mask, exposure and amplifier signals, the
// active level and whether the amplifier is switched. It starts from the
// stored settings; the camera stores its result after OK.
#pragma once

#include <wx/dialog.h>

#include "cameras/cam_LESerialWebcam.h"
#include "vidcapture/vidcapture.h"

class wxButton;
class wxCheckBox;
class wxChoice;

class LEWebcamDialog : public wxDialog {
public:
    // capture: the connected camera's capture object, or null; with one the
    // dialog offers the device's own settings pages.
    LEWebcamDialog(wxWindow* parent, vidcapture::VidCapture* capture);

    // Back to the default lines and levels; the port is left as it is.
    void OnDefaults(wxCommandEvent& event);
    void OnWebcamSettings(wxCommandEvent& event);

    // False when no port could be listed (the dialog then has no port list).
    bool HasPortList() const { return m_pPort != nullptr; }
    // The settings the dialog shows.
    LESerialSettings Result() const;

    wxChoice* m_pPort = nullptr;
    wxCheckBox* m_pMaskDTR;
    wxCheckBox* m_pMaskRTS;
    wxCheckBox* m_pExpoDTR;
    wxCheckBox* m_pExpoRTS;
    wxCheckBox* m_pAmpDTR;
    wxCheckBox* m_pAmpRTS;
    wxCheckBox* m_pInvertedLogic;
    wxCheckBox* m_pUseAmp;
    wxButton* m_pDefaults;
    wxButton* m_pWebcamSettings = nullptr;

private:
    void ShowSignals(int signalConfig);

    vidcapture::VidCapture* m_pCapture;
    wxString m_storedPort;
};
