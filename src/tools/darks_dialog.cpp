/*
 * Collects the settings for a series of dark exposures, has DarksRun carry it out and shows the
 * progress. Start saves the settings, then makes a blocking call into the run, which reports back
 * through the nested Host and can yield to the event loop through it. That is how Stop, Escape and
 * the close box still work during a run: they ask it to stop, and close the dialog only when there
 * is nothing to stop. The mode fixed at construction decides which input controls exist, so code
 * that reads or fills them must branch on it.
 */
#include "tools/darks_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "core/escape_key.h"
#include "core/control_size.h"
#include "app/command_message.h"
#include "app/myframe.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "dialogs/confirm_dialog.h"
#include "mount/mount.h"

// Adapter through which the run reaches the dialog's widgets and the main window without knowing
// either class. Being nested, it may use the dialog's private members. It holds a plain reference
// and is owned by that same dialog, so it cannot outlive it. Calls meant for the main window do
// nothing when there is none.
class DarksDialog::Host : public DarksRunHost {
public:
    explicit Host(DarksDialog& dlg) : m_dlg(dlg) {}
    void ShowStatus(const wxString& text) override { m_dlg.m_pStatusBar->SetStatusText(text); }
    void SetGaugeRange(int range) override { m_dlg.m_pProgress->SetRange(range); }
    void SetGaugeValue(int value) override { m_dlg.m_pProgress->SetValue(value); }
    // Lets waiting events, such as a click on Stop, be handled while OnStart is still on the call
    // stack.
    void Yield() override { wxYield(); }
    void AskCoverScope() override { ShowCommandMessage(_("Cover guide scope"), _("Message"), &m_dlg); }
    void ShowCompletion(const wxString& text) override { ShowCommandMessage(text, _("Message"), &m_dlg); }
    void RunEnded(bool completed) override { m_dlg.ShowRunEnded(completed); }
    void WriteDarkLibrary(const wxString& note) override {
        if (pFrame) pFrame->WriteDarkLibrary(note);
    }
    void EnableDarkLibrary() override {
        if (pFrame) pFrame->EnableDarkLibrary(true);
    }
    void RefreshDarksMenu() override {
        if (pFrame) pFrame->RefreshDarksMenu();
    }
    void ReserveCamera(bool reserved) override {
        if (pFrame) pFrame->DarksRunActive = reserved;
    }

private:
    DarksDialog& m_dlg;
};

namespace {

// Fills two cells of the grid, label then control. With four columns, two pairs share a row, so
// the three dark-library pairs take two rows and the two defect-map pairs take one.
void AddPair(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label, wxWindow* control,
             const wxString& tooltip) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label + _(": ")), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    control->SetToolTip(tooltip);
    grid->Add(control, 1, wxALL, 5);
}

}  // namespace

// The host is created before the run because the run is given a reference to it; their declaration
// order in the class ensures this and also destroys the run first. The host only stores the
// dialog's reference at this point, so it does not matter that the controls do not exist yet.
DarksDialog::DarksDialog(wxWindow* parent, bool darkLibMode)
    : wxDialog(parent, wxID_ANY,
               darkLibMode ? _("Build Dark Library") : _("Acquire Master Dark Frames for Bad Pixel Map Calculation"),
               wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX),
      m_darkLibMode(darkLibMode),
      m_aoMount(pMount && pMount->IsAoDevice()),
      m_host(new Host(*this)),
      m_run(new DarksRun(*m_host, pCamera)) {
    wxBoxSizer* vSizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* box =
        new wxStaticBoxSizer(wxVERTICAL, this, darkLibMode ? _("Dark Library") : _("Dark Frame Settings"));
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 4, 5, 15);
    // Only the controls of the chosen mode are created; the pointers of the other mode stay null
    // for the dialog's whole life.
    if (darkLibMode) {
        const wxArrayString labels = DarkExposureLabels();
        m_pDarkMinExpTime =
            new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, labels, wxCB_READONLY);
        m_pDarkMaxExpTime =
            new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, labels, wxCB_READONLY);
        m_pDarkCount =
            new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(72, -1), wxSP_ARROW_KEYS, 1, 20, 5);
        vez::AtLeastBestSize(m_pDarkCount);
        AddPair(this, grid, _("Min Exposure Time"), m_pDarkMinExpTime,
                _("Minimum exposure time for darks. Choose a value corresponding to the shortest camera exposure you "
                  "will use for guiding."));
        AddPair(this, grid, _("Max Exposure Time"), m_pDarkMaxExpTime,
                _("Maximum exposure time for darks. Choose a value corresponding to the longest camera exposure you "
                  "will use for guiding."));
        AddPair(this, grid, _("Frames to take for each \n exposure time"), m_pDarkCount,
                _("Number of dark frames for each exposure time"));
    } else {
        m_pDefectExpTime = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(72, -1),
                                          wxSP_ARROW_KEYS, 5, 15, 15);
        m_pNumDefExposures = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(72, -1),
                                            wxSP_ARROW_KEYS, 5, 25, 25);
        vez::AtLeastBestSize(m_pDefectExpTime);
        vez::AtLeastBestSize(m_pNumDefExposures);
        AddPair(this, grid, _("Exposure Time"), m_pDefectExpTime, _("Exposure time for building defect map"));
        AddPair(this, grid, _("Number of Exposures"), m_pNumDefExposures,
                _("Number of exposures for building defect map"));
    }
    box->Add(grid, 0, wxALL, 10);
    vSizer->Add(box, 0, wxALL, 10);

    // Shared by the note field and the gauge, so both grow with the dialog's font.
    const int noteWidth = 38 * StringPixelWidth(this, "M");
    wxBoxSizer* noteRow = new wxBoxSizer(wxHORIZONTAL);
    noteRow->Add(new wxStaticText(this, wxID_ANY, _("Notes: ")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_pNotes = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(noteWidth, -1));
    m_pNotes->SetMaxLength(DarksNoteMaxLength);
    // Its height is fixed once measured, so the relayout at every run's start
    // and end cannot grow it past the fitted window.
    vez::AtLeastBestSize(m_pNotes);
    m_pNotes->SetToolTip(_("Free-form note, included in FITs header for each dark frame; max length=65"));
    noteRow->Add(m_pNotes, 0, wxALL, 5);
    vSizer->Add(noteRow, 0, wxALL, 5);
    // An empty row whose border only adds space above the gauge.
    vSizer->Add(new wxBoxSizer(wxHORIZONTAL), 0, wxALL, 5);

    m_pProgress = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(noteWidth, -1));
    m_pProgress->Enable(false);
    vSizer->Add(m_pProgress, 0, wxLEFT, 60);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_pResetBtn = new wxButton(this, wxID_ANY, _("Reset"));
    m_pResetBtn->SetToolTip(_("Reset all parameters to application defaults"));
    m_pStartBtn = new wxButton(this, wxID_ANY, _("Start"));
    m_pStopBtn = new wxButton(this, wxID_ANY, _("Stop"));
    // Wide enough for both of its labels, so relabelling never leaves it too small.
    const wxSize stopSize = m_pStopBtn->GetBestSize();
    m_pStopBtn->SetLabel(_("Cancel"));
    wxSize both = m_pStopBtn->GetBestSize();
    // Takes the larger value in each dimension: 75x26 for one label and 88x26 for the other give
    // 88x26.
    both.IncTo(stopSize);
    m_pStopBtn->SetMinSize(both);
    buttons->Add(m_pResetBtn, 0, wxALL, 10);
    buttons->Add(m_pStartBtn, 0, wxALL, 10);
    buttons->Add(m_pStopBtn, 0, wxALL, 10);
    vSizer->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    m_pResetBtn->Bind(wxEVT_BUTTON, &DarksDialog::OnReset, this);
    m_pStartBtn->Bind(wxEVT_BUTTON, &DarksDialog::OnStart, this);
    m_pStopBtn->Bind(wxEVT_BUTTON, &DarksDialog::OnCancel, this);
    Bind(wxEVT_CLOSE_WINDOW, &DarksDialog::OnCloseWindow, this);
    // Escape is Cancel, or Stop during a run.
    vez::CloseOnEscape(this, m_pStopBtn->GetId());

    // Unlike a frame, a dialog does not position a status bar by itself, so it goes in as the last
    // row of the sizer.
    m_pStatusBar = new wxStatusBar(this, wxID_ANY);
    m_pStatusBar->SetFieldsCount(1);
    // Its best width is the window's size at creation: the contents decide it.
    m_pStatusBar->SetMinSize(wxSize(1, m_pStatusBar->GetBestSize().y));
    vSizer->Add(m_pStatusBar, 0, wxEXPAND);

    if (pAppConfig)
        ShowSettings(DarksSettings::Load(pAppConfig->ProfileBranch, m_aoMount));
    else
        ShowSettings(DarksSettings::Defaults(m_aoMount));
    SetStatusMessage(_("Set your parameters, click 'Start' to begin"));
    SetSizerAndFit(vSizer);
    // Measured again once on screen, where its controls need more room.
    vez::FitWhenShown(this);
}

// Defined here rather than in the header because the unique_ptr to Host needs the complete class
// to delete it.
DarksDialog::~DarksDialog() = default;

void DarksDialog::ShowSettings(const DarksSettings& s) {
    if (m_darkLibMode) {
        // A read-only combo box takes only texts from its own list, so the stored exposure must
        // match one of the labels.
        m_pDarkMinExpTime->SetValue(s.minExposure);
        m_pDarkMaxExpTime->SetValue(s.maxExposure);
        m_pDarkCount->SetValue(s.numFrames);
    } else {
        m_pDefectExpTime->SetValue(s.dmapExposureSec);
        m_pNumDefExposures->SetValue(s.dmapNumFrames);
    }
    // ChangeValue, unlike SetValue, sends no text event.
    m_pNotes->ChangeValue(s.note);
}

DarksSettings DarksDialog::ControlValues() const {
    // Starting from the defaults gives the fields of the other mode, which have no controls here,
    // usable values. They are not the stored ones, so SaveSettings passes the mode along to Save.
    DarksSettings s = DarksSettings::Defaults(m_aoMount);
    if (m_darkLibMode) {
        s.minExposure = m_pDarkMinExpTime->GetValue();
        s.maxExposure = m_pDarkMaxExpTime->GetValue();
        s.numFrames = m_pDarkCount->GetValue();
    } else {
        s.dmapExposureSec = m_pDefectExpTime->GetValue();
        s.dmapNumFrames = m_pNumDefExposures->GetValue();
    }
    s.note = m_pNotes->GetValue();
    return s;
}

void DarksDialog::SaveSettings() {
    if (pAppConfig) ControlValues().Save(pAppConfig->ProfileBranch, m_darkLibMode);
}

// Hands the text to the run, whose way to the status bar is Host::ShowStatus. The bar must
// therefore exist before the first message is set in the constructor.
void DarksDialog::SetStatusMessage(const wxString& text, bool append) {
    m_run->SetStatusMessage(text, append);
}

void DarksDialog::SetRunning(bool running) {
    m_pStartBtn->Enable(!running);
    m_pResetBtn->Enable(!running);
    // Enabled in both states, since the same button stops a run and cancels the idle dialog.
    m_pStopBtn->Enable(true);
    m_pStopBtn->SetLabel(running ? _("Stop") : _("Cancel"));
    // The new label is laid out and painted before the run takes the event loop.
    Layout();
    m_pStopBtn->Update();
}

// Called by the run through the host, while OnStart is still waiting for the run to return. A run
// that did not complete leaves the dialog ready for another start.
void DarksDialog::ShowRunEnded(bool completed) {
    if (!completed) {
        SetRunning(false);
        return;
    }
    // The window closes once the completion box is answered: nothing is left
    // to start, reset or stop.
    for (wxButton* b : {m_pStartBtn, m_pResetBtn, m_pStopBtn}) b->Enable(false);
}

void DarksDialog::OnStart(wxCommandEvent&) {
    // Events are handled while a run yields, so this keeps a second run from being started inside
    // the first.
    if (m_run->Started()) return;
    // Saved before the run, so the choices are kept even if it is stopped or fails.
    SaveSettings();
    SetRunning(true);
    // The run works from this copy, so edits made to the controls while it yields do not affect
    // it.
    const DarksSettings s = ControlValues();
    DarksRun::Outcome outcome;
    if (m_darkLibMode) {
        // The run takes positions in the label list, not texts, so this must be the same list that
        // filled the combo boxes: the third label becomes index 2.
        const wxArrayString labels = DarkExposureLabels();
        outcome = m_run->RunDarkLibrary(labels.Index(s.minExposure), labels.Index(s.maxExposure), s.numFrames, s.note);
    } else {
        outcome = m_run->RunDefectMap(s.dmapExposureSec, s.dmapNumFrames, s.note);
    }
    // Only a completed run closes the dialog, with a result the caller can tell from a cancel. Any
    // other outcome brings the buttons back; doing so again after ShowRunEnded changes nothing.
    if (outcome == DarksRun::COMPLETED)
        EndModal(RESULT_BUILT);
    else
        SetRunning(false);
}

void DarksDialog::OnCancel(wxCommandEvent&) {
    // True means there was a run to stop. The dialog must then stay open, because OnStart is still
    // inside that run and restores the buttons once it returns.
    if (m_run->Stop()) return;
    EndModal(wxID_CANCEL);
}

void DarksDialog::OnCloseWindow(wxCloseEvent& event) {
    if (m_run->Stop()) {
        // Closing is refused for the same reason as in OnCancel: the run is still using the
        // dialog. The user can close it once the run has ended.
        if (event.CanVeto()) event.Veto();
        return;
    }
    // With no run to stop, the default handling closes the dialog.
    event.Skip();
}

void DarksDialog::OnReset(wxCommandEvent&) {
    // Starts from the current values, so whatever Reset does not change for this mode stays as the
    // user left it. The result is only shown; storing it waits for SaveSettings.
    DarksSettings s = ControlValues();
    s.Reset(m_darkLibMode, m_aoMount);
    ShowSettings(s);
}
