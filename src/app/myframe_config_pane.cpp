/*
 * Builds the pane of global settings, fills it from the main window, the configuration and the
 * guiding log, and writes the user's choices back. The constructor only makes the controls, so
 * LoadSettings must run before StoreSettings: it records the language line that the store step
 * compares with. Most edits stay in the controls until StoreSettings applies them from top to
 * bottom. A confirmed reset ends that run early, and so does a VezError, which leaves the settings
 * before it stored and those after it untouched.
 */
#include "app/myframe_config_pane.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/command_message.h"
#include "app/exposure_durations.h"
#include "app/myframe.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/guidinglog.h"
#include "core/vez_error.h"
#include "dialogs/confirm_dialog.h"
#include "version.h"

namespace {

enum { ID_BROWSE_LOG_FOLDER = 5100 };

// One picker is shared by all panes and is made on first use. While it is empty, the standard
// folder dialog is used.
MyFrameConfigDialogPane::FolderPicker& Picker() {
    static MyFrameConfigDialogPane::FolderPicker picker;
    return picker;
}

// The exposure captions of the pane: the table without its automatic entry.
wxArrayString ExposureCaptions() {
    wxArrayString captions;
    for (int i = 1; i < ExposureDurations::Count; i++) captions.Add(ExposureDurations::Label(i));
    return captions;
}

// The caption of a duration, or of the fallback when the table does not hold it.
wxString CaptionOf(int durationMs, int fallbackMs) {
    int index = ExposureDurationIndex(durationMs);
    // Below 1 covers both a duration that is not in the table and entry 0, the automatic one,
    // which the boxes do not list. The fallback's own index is not checked, so it must be a
    // duration the table holds.
    if (index < 1) index = ExposureDurationIndex(fallbackMs);
    return ExposureDurations::Label(index);
}

// Remote access is off unless it was stored as on; without a configuration it is off too.
bool AllowRemote() {
    return pAppConfig && pAppConfig->GlobalBranch.GetBoolean("/ServerAllowRemote", false);
}

}  // namespace

// Hands back the previous picker so that a caller can restore it later. Passing an empty one
// brings back the standard dialog.
MyFrameConfigDialogPane::FolderPicker MyFrameConfigDialogPane::SetFolderPicker(FolderPicker picker) {
    FolderPicker previous = std::move(Picker());
    Picker() = std::move(picker);
    return previous;
}

// The controls are children of pParent, which destroys them. The frame is only borrowed and must
// outlive the pane's loading and storing.
MyFrameConfigDialogPane::MyFrameConfigDialogPane(wxWindow* pParent, MyFrame* pFrame, const wxString& catalogFolder)
    : ConfigDialogPane(_("Global Settings"), pParent), m_pFrame(pFrame) {
    m_pResetConfiguration = new wxCheckBox(pParent, wxID_ANY, _("Reset Configuration"));
    AddControl(m_pResetConfiguration, _("Reset all configuration to fresh install status -- Note: this closes VEZ2"));
    m_pResetDontAskAgain = new wxCheckBox(pParent, wxID_ANY, _("Reset \"Don't Ask Again\" messages"));
    AddControl(m_pResetDontAskAgain, _("Restore any messages that were hidden when you checked \"Don't Ask Again\"."));

    // The line's position is the value exchanged with the frame (0, 1 or 2), so reordering these
    // labels would change the meaning of stored settings. The same holds for the noise reduction
    // lines below.
    const wxString formats[] = {_("Low Q JPEG"), _("High Q JPEG"), _("Raw FITS")};
    m_pLoggedImageFormat =
        new wxChoice(pParent, wxID_ANY, wxDefaultPosition, wxSize(MaxTextWidth(formats, 3) + 35, -1), 3, formats);
    AddLabeledRow(_("Image logging format"), m_pLoggedImageFormat, _("File format of logged images"));

    m_pDitherRaOnly = new wxCheckBox(pParent, wxID_ANY, _("Dither RA only"));
    AddControl(m_pDitherRaOnly, _("Constrain dither to RA only?"));

    m_pDitherScaleFactor =
        new wxSpinCtrlDouble(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(TextWidth("000.00") + 30, -1),
                             wxSP_ARROW_KEYS, 0.1, 100.0, 1.0, 1.0);
    m_pDitherScaleFactor->SetDigits(1);
    AddLabeledRow(_("Dither scale"), m_pDitherScaleFactor,
                  _("Scaling for dither commands. Default = 1.0 (0.01-100.0)"));

    const wxString noise[] = {_("None"), _("2x2 mean"), _("3x3 median")};
    m_pNoiseReduction =
        new wxChoice(pParent, wxID_ANY, wxDefaultPosition, wxSize(MaxTextWidth(noise, 3) + 35, -1), 3, noise);
    AddLabeledRow(_("Noise Reduction"), m_pNoiseReduction, _("Technique to reduce noise in images"));

    m_pTimeLapse = new wxSpinCtrl(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                  wxSize(TextWidth("00000") + 30, -1), wxSP_ARROW_KEYS, 0, 10000, 0);
    AddLabeledRow(_("Time Lapse (ms)"), m_pTimeLapse,
                  _("How long should VEZ wait between guide frames? Default = 0ms, useful when using very short "
                    "exposures (e.g., using a video camera) but wanting to send guide commands less frequently"));

    m_pFocalLength =
        new wxTextCtrl(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(TextWidth("00000") + 30, -1));
    AddLabeledRow(_("Focal length (mm)"), m_pFocalLength,
                  _("Guider telescope focal length, used with the camera pixel size to display guiding error in "
                    "arc-sec."));

    // The choice gets one line for each entry in the same order, so a selected line is also an
    // index into m_languages. The list must not be reordered after this.
    m_languages = BuildLanguageList(catalogFolder);
    wxArrayString languageNames;
    for (const LanguageChoice& l : m_languages) languageNames.Add(l.label);
    m_pLanguage = new wxChoice(pParent, wxID_ANY, wxDefaultPosition, wxSize(TextWidth(_("System default")) + 35, -1),
                               languageNames);
    AddLabeledRow(_("Language"), m_pLanguage,
                  wxString::Format(_("%s Language. You'll have to restart VEZ to take effect."), VEZ_APPNAME));

    wxStaticBoxSizer* logBox = new wxStaticBoxSizer(wxVERTICAL, pParent, _("Log File Location"));
    m_pLogDir = new wxTextCtrl(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(250, -1));
    m_pLogDir->SetToolTip(_("Folder for guide and debug logs; empty string to restore the default location"));
    m_pSelectDir = new wxButton(pParent, ID_BROWSE_LOG_FOLDER, _("Browse..."));
    m_pSelectDir->Bind(wxEVT_BUTTON, &MyFrameConfigDialogPane::OnBrowseLogFolder, this);
    logBox->Add(m_pLogDir, wxSizerFlags().Expand());
    logBox->Add(m_pSelectDir, wxSizerFlags().Center());
    AddSizer(logBox);

    m_pAutoLoadCalibration = new wxCheckBox(pParent, wxID_ANY, _("Auto restore calibration"));
    AddControl(m_pAutoLoadCalibration, _("Automatically restore calibration data from last successful calibration "
                                         "when connecting equipment."));

    wxStaticBoxSizer* autoExp = new wxStaticBoxSizer(wxVERTICAL, pParent, _("Auto Exposure"));
    const wxArrayString captions = ExposureCaptions();
    // Both boxes are read-only and take just the listed captions, so LoadSettings has to give them
    // a caption from the table.
    m_pAutoExpDurationMin =
        new wxComboBox(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, captions, wxCB_READONLY);
    m_pAutoExpDurationMax =
        new wxComboBox(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, captions, wxCB_READONLY);
    wxSizer* limits = BuildLabeledRow(_("Min"), m_pAutoExpDurationMin, _("Auto exposure minimum duration"));
    limits->AddSpacer(10);
    limits->Add(BuildLabeledRow(_("Max"), m_pAutoExpDurationMax, _("Auto exposure maximum duration")));
    autoExp->Add(limits);
    m_pAutoExpTargetSNR =
        new wxSpinCtrlDouble(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(TextWidth("00.0") + 30, -1),
                             wxSP_ARROW_KEYS, 3.5, 99.9, 6.0, 1.0);
    m_pAutoExpTargetSNR->SetDigits(1);
    autoExp->AddSpacer(10);
    autoExp->Add(BuildLabeledRow(_("Target SNR"), m_pAutoExpTargetSNR, _("Auto exposure target SNR value")));
    AddSizer(autoExp);

    m_pAllowRemote = new wxCheckBox(pParent, wxID_ANY, _("Allow connections from other computers"));
    AddControl(m_pAllowRemote, _("Let capture programs on other computers reach the servers: they then listen on "
                                 "every network interface, not only on this computer"));
}

void MyFrameConfigDialogPane::LoadSettings() {
    // The reset, focal length, language and log folder controls are locked during capture. They
    // still show the present values, and StoreSettings reads them like the others.
    const bool idle = !m_pFrame->CaptureActive;
    m_resetConfirmed = false;
    m_pResetConfiguration->SetValue(false);
    m_pResetConfiguration->Enable(idle);
    m_pResetDontAskAgain->SetValue(false);
    m_pLoggedImageFormat->SetSelection(m_pFrame->LoggedImageFormat());
    m_pNoiseReduction->SetSelection(m_pFrame->NoiseReductionMethod());
    m_pDitherRaOnly->SetValue(m_pFrame->IsDitherRaOnly());
    m_pDitherScaleFactor->SetValue(m_pFrame->DitherScale());
    m_pTimeLapse->SetValue(m_pFrame->TimeLapseMs());
    ShowFocalLength(m_pFrame->FocalLengthMm());
    m_pFocalLength->Enable(idle);

    // If the stored code is not in the list, this stays wxNOT_FOUND and the choice shows no
    // selection. StoreSettings then sees an equal value and does not ask for a restart.
    m_oldLanguageChoice = wxNOT_FOUND;
    const int stored = m_pFrame->StoredLanguage();
    for (size_t i = 0; i < m_languages.size(); i++)
        if (m_languages[i].code == stored) {
            m_oldLanguageChoice = static_cast<int>(i);
            break;
        }
    m_pLanguage->SetSelection(m_oldLanguageChoice);
    m_pLanguage->Enable(idle);

    m_pLogDir->SetValue(gGuidingLog.LogFolder());
    m_pLogDir->Enable(idle);
    m_pSelectDir->Enable(idle);
    m_pAutoLoadCalibration->SetValue(m_pFrame->AutoLoadsCalibration());

    const AutoExposureConfig& exp = m_pFrame->AutoExposureSettings();
    // A stored limit that is not in the table shows as 1000 ms here and as 5000 ms for the
    // maximum. Storing the pane then saves that replacement.
    m_pAutoExpDurationMin->SetValue(CaptionOf(exp.minExposure, 1000));
    m_pAutoExpDurationMax->SetValue(CaptionOf(exp.maxExposure, 5000));
    m_pAutoExpTargetSNR->SetValue(exp.targetSNR);
    m_pAllowRemote->SetValue(AllowRemote());
}

void MyFrameConfigDialogPane::StoreSettings() {
    try {
        // The question comes up only if the box is ticked. Answering no skips the reset, and the
        // other settings are stored as usual.
        if (m_pResetConfiguration->GetValue() &&
            AskCommandQuestion(_("This will reset all VEZ2 configuration values and exit the program.  Are you sure?"),
                               _("Confirmation"))) {
            if (pAppConfig) pAppConfig->EraseAll();
            // Nothing more is stored: the old values would fill the erased store again.
            m_resetConfirmed = true;
            // Queued and not called directly, so the program closes after this method has
            // returned. The event is the same as the Exit menu item's and ends in
            // MyFrame::OnQuitMenu.
            wxQueueEvent(m_pFrame, new wxCommandEvent(wxEVT_MENU, wxID_EXIT));
            return;
        }
        if (m_pResetDontAskAgain->GetValue()) ConfirmDialog::ClearAllSuppressions();

        m_pFrame->ChangeLoggedImageFormat(m_pLoggedImageFormat->GetSelection());
        m_pFrame->SetNoiseReduction(m_pNoiseReduction->GetSelection());
        m_pFrame->SetRaOnlyDither(m_pDitherRaOnly->GetValue());
        m_pFrame->SetDitherScale(m_pDitherScaleFactor->GetValue());
        m_pFrame->SetTimeLapseMs(m_pTimeLapse->GetValue());
        m_pFrame->SetFocalLengthMm(FocalLengthFromControl());

        const int choice = m_pLanguage->GetSelection();
        // No line selected (the stored code is not listed): the stored code stays.
        const bool listed = choice >= 0 && choice < static_cast<int>(m_languages.size());
        m_pFrame->StoreLanguage(listed ? m_languages[choice].code : m_pFrame->StoredLanguage());
        // Compared with the line selected at loading, so the notice appears only when the user has
        // picked another language.
        if (choice != m_oldLanguageChoice)
            ShowCommandMessage(_("You must restart VEZ for the language change to take effect."), _("Info"));

        const wxString folder = m_pLogDir->GetValue();
        // Both logs move together, and the guiding log's folder stands for both in the comparison.
        // An unchanged folder leaves them alone.
        if (folder != gGuidingLog.LogFolder()) {
            gGuidingLog.ChangeFolder(folder);
            gDebugLog.ChangeFolder(folder);
        }

        m_pFrame->SetAutoLoadsCalibration(m_pAutoLoadCalibration->GetValue());

        // The boxes hold captions, so the pair is turned into milliseconds before the frame gets
        // it.
        const ExposureLimits limits =
            AutoExposureLimits(m_pAutoExpDurationMin->GetValue(), m_pAutoExpDurationMax->GetValue());
        m_pFrame->ConfigureAutoExposure(limits.minMs, limits.maxMs, m_pAutoExpTargetSNR->GetValue());

        // The servers listen on the new address at once.
        const bool remote = m_pAllowRemote->GetValue();
        // Only a real change is stored and restarts the servers. Without a configuration the tick
        // is dropped.
        if (remote != AllowRemote() && pAppConfig) {
            pAppConfig->GlobalBranch.PutBoolean("/ServerAllowRemote", remote);
            // Servers that are not running are not started by this setting. Running ones are
            // turned off and on again, since they would otherwise keep listening on the old
            // address.
            if (m_pFrame->SocketServer) {
                m_pFrame->SetServersEnabled(false);
                m_pFrame->SetServersEnabled(true);
            }
        }
    } catch (const VezError&) {
        // Already in the debug log; the remaining settings are not stored.
    }
}

int MyFrameConfigDialogPane::FocalLengthFromControl() const {
    return FocalLengthFromText(m_pFocalLength->GetValue());
}

void MyFrameConfigDialogPane::ShowFocalLength(int mm) {
    m_pFocalLength->SetValue(wxString::Format("%d", mm));
}

// Only fills in the text field; the logs change folder when StoreSettings runs. The field's
// present text is where the browsing starts.
void MyFrameConfigDialogPane::OnBrowseLogFolder(wxCommandEvent&) {
    const wxString title = _("Choose a location");
    const wxString start = m_pLogDir->GetValue();
    const wxString picked =
        Picker() ? Picker()(title, start) : wxDirSelector(title, start, 0, wxDefaultPosition, m_pParent);
    // An empty result means the user cancelled, and the folder already entered is kept.
    if (!picked.empty()) m_pLogDir->SetValue(picked);
}
