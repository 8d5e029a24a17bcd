/*
 * Builds a modal-style form from the stored serial settings and turns its controls back into a
 * settings value. The constructor loads the settings, lists the serial ports and creates the
 * controls; ShowSignals spreads the signal bit mask over six check boxes, and Result gathers them
 * again. Nothing is saved here: the caller reads Result while the dialog still exists. The port
 * list may be missing, so the code that reads it checks for null.
 */
#include "cameras/le_webcam_dialog.h"

#include <memory>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "cameras/camera_host.h"
#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/serial_port.h"

LEWebcamDialog::LEWebcamDialog(wxWindow* parent, vidcapture::VidCapture* capture)
    : wxDialog(parent, wxID_ANY, _("Serial LE Webcam")), m_pCapture(capture) {
    const LESerialSettings stored = LoadLESerialSettings();
    // Kept apart from the controls so that Result still has a port to return when no list can be
    // built.
    m_storedPort = stored.port;
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    // Needed only to enumerate the ports; it is released when the constructor ends, and no port is
    // opened here.
    std::unique_ptr<SerialPort> lister(CreateSerialPort());
    if (!lister) {
        gDebugLog.LogLine("LESerialWebcamClass::Connect: serial port is NULL");
    } else {
        const wxArrayString ports = lister->GetSerialPortList();
        if (ports.IsEmpty()) {
            // Construction goes on after this message, leaving m_pPort null, which callers detect
            // through HasPortList.
            Services().ShowMessageBox(_("No serial ports found"), _("Error"), wxOK | wxICON_ERROR, parent, -1, -1);
            gDebugLog.LogLine("No Serial port found");
        } else {
            wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(new wxStaticText(this, wxID_ANY, _("LE Port")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
            m_pPort = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, ports);
            // The comparison is case-sensitive; a stored port that is not in the list leaves the
            // selection unset.
            const int at = ports.Index(stored.port, true);
            if (at != wxNOT_FOUND) m_pPort->SetSelection(at);
            row->Add(m_pPort, 1, wxALL, 5);
            top->Add(row, 0, wxEXPAND);
        }
    }

    // Three columns filled left to right: a heading row, then one row per signal, so the order of
    // the Add calls decides which box lands under DTR or RTS.
    wxFlexGridSizer* grid = new wxFlexGridSizer(4, 3, 5, 15);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Port pins")));
    grid->Add(new wxStaticText(this, wxID_ANY, _("DTR")));
    grid->Add(new wxStaticText(this, wxID_ANY, _("RTS")));
    // Takes the addresses of the member pointers because it creates the boxes and stores them
    // there.
    auto signalRow = [this, grid](const wxString& label, wxCheckBox** dtr, wxCheckBox** rts) {
        grid->Add(new wxStaticText(this, wxID_ANY, label));
        *dtr = new wxCheckBox(this, wxID_ANY, wxEmptyString);
        *rts = new wxCheckBox(this, wxID_ANY, wxEmptyString);
        grid->Add(*dtr);
        grid->Add(*rts);
    };
    signalRow(_("LE Mask"), &m_pMaskDTR, &m_pMaskRTS);
    signalRow(_("LE Expo"), &m_pExpoDTR, &m_pExpoRTS);
    signalRow(_("LE Amp"), &m_pAmpDTR, &m_pAmpRTS);
    top->Add(grid, 0, wxALL, 10);
    // Must follow the three signalRow calls, which set the pointers that ShowSignals dereferences.
    ShowSignals(stored.signalConfig);

    m_pInvertedLogic = new wxCheckBox(this, wxID_ANY, _("Inverted logic"));
    m_pInvertedLogic->SetValue(stored.invertedLogic);
    top->Add(m_pInvertedLogic, 0, wxALL, 5);
    m_pUseAmp = new wxCheckBox(this, wxID_ANY, _("Use Amp"));
    m_pUseAmp->SetValue(stored.useAmp);
    top->Add(m_pUseAmp, 0, wxALL, 5);

    m_pDefaults = new wxButton(this, wxID_ANY, _("Defaults"));
    m_pDefaults->Bind(wxEVT_BUTTON, &LEWebcamDialog::OnDefaults, this);
    top->Add(m_pDefaults, 0, wxALL, 5);
    // Without a capture object the button is not created and its pointer stays null. The dialog
    // keeps the raw pointer without deleting it, so the object has to outlive the dialog.
    if (m_pCapture) {
        m_pWebcamSettings = new wxButton(this, wxID_ANY, _("Webcam settings"));
        m_pWebcamSettings->Bind(wxEVT_BUTTON, &LEWebcamDialog::OnWebcamSettings, this);
        top->Add(m_pWebcamSettings, 0, wxALL, 5);
    }

    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(top);
}

// Each box reflects its own mask bit, so a signal can use DTR, RTS, both or neither.
void LEWebcamDialog::ShowSignals(int c) {
    m_pMaskDTR->SetValue((c & LE_SIGNAL_MASK_DTR) != 0);
    m_pMaskRTS->SetValue((c & LE_SIGNAL_MASK_RTS) != 0);
    m_pExpoDTR->SetValue((c & LE_SIGNAL_EXPOSURE_DTR) != 0);
    m_pExpoRTS->SetValue((c & LE_SIGNAL_EXPOSURE_RTS) != 0);
    m_pAmpDTR->SetValue((c & LE_SIGNAL_AMP_DTR) != 0);
    m_pAmpRTS->SetValue((c & LE_SIGNAL_AMP_RTS) != 0);
}

void LEWebcamDialog::OnDefaults(wxCommandEvent&) {
    // A default-constructed settings object supplies the defaults; only the controls change, so
    // cancelling afterwards leaves the stored settings alone.
    const LESerialSettings defaults;
    ShowSignals(defaults.signalConfig);
    m_pInvertedLogic->SetValue(defaults.invertedLogic);
    m_pUseAmp->SetValue(defaults.useAmp);
}

void LEWebcamDialog::OnWebcamSettings(wxCommandEvent&) {
    if (!m_pCapture) return;
    // The property pages are parented to the host's connect window, not to this dialog; a null
    // handle is passed when there is none.
    wxWindow* parent = TheCameraHost().ConnectParent();
    m_pCapture->ShowPropertyDialog(parent ? parent->GetHandle() : nullptr);
}

LESerialSettings LEWebcamDialog::Result() const {
    LESerialSettings s;
    // Falling back to the stored port keeps it from being lost when the other settings are saved
    // without a port list.
    s.port = m_pPort ? m_pPort->GetStringSelection() : m_storedPort;
    // The inverse of ShowSignals: both must use the same box for each bit, or a signal would move
    // to another line on every save.
    s.signalConfig =
        (m_pMaskDTR->GetValue() ? LE_SIGNAL_MASK_DTR : 0) | (m_pMaskRTS->GetValue() ? LE_SIGNAL_MASK_RTS : 0) |
        (m_pExpoDTR->GetValue() ? LE_SIGNAL_EXPOSURE_DTR : 0) | (m_pExpoRTS->GetValue() ? LE_SIGNAL_EXPOSURE_RTS : 0) |
        (m_pAmpDTR->GetValue() ? LE_SIGNAL_AMP_DTR : 0) | (m_pAmpRTS->GetValue() ? LE_SIGNAL_AMP_RTS : 0);
    s.invertedLogic = m_pInvertedLogic->GetValue();
    s.useAmp = m_pUseAmp->GetValue();
    return s;
}
