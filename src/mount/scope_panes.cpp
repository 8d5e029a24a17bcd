// The two settings panes of a telescope mount: its page of the advanced
// settings dialog and its strip under the history graph.
#include <algorithm>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "core/guidinglog.h"
#include "mount/mount_services.h"
#include "mount/scope.h"

namespace {

// Must match the modes Scope::DecModeText knows, since both Dec mode lists are built by counting
// up to it.
const int kDecModeCount = 4;
// The longest pulse the maximum-duration controls offer, unless the setting
// in force is longer still.
const int kMaxDurationRange = 5000;
// Upper end of the calibration step control, in milliseconds.
const int kCalibrationStepRange = 10000;

// Entries are added in the order of the mode numbers, so a list position is the mode itself. Both
// panes pass selections straight to and from the scope, which a sorted or shortened list would
// break.
wxArrayString DecModeChoices() {
    wxArrayString choices;
    for (int i = 0; i < kDecModeCount; i++) choices.Add(Scope::DecModeText(i));
    return choices;
}

// The lowest value is always 0. The parent window owns the control, so nothing here deletes it.
wxSpinCtrl* NewDurationSpin(wxWindow* parent, int width, int maxValue, int initial) {
    return new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1), wxSP_ARROW_KEYS, 0,
                          maxValue, initial);
}

// Shows value, widening the range first so that a stored value above the
// usual range reads back unchanged.
void ShowDuration(wxSpinCtrl* spin, int value) {
    // wxSpinCtrl keeps values within its range, so a stored 8000 would otherwise show as 5000 and
    // the dialog would save that. The range grows to 0-8000 and does not shrink again when a
    // smaller value is shown later.
    if (value > spin->GetMax()) spin->SetRange(spin->GetMin(), value);
    spin->SetValue(value);
}

}  // namespace

// Builds the controls as children of pParent, the dialog page, and lays them out in rows. The
// starting numbers given here are placeholders that LoadSettings replaces with the scope's own
// settings.
Scope::ScopeConfigDialogPane::ScopeConfigDialogPane(wxWindow* pParent, Scope* pScope)
    : MountConfigDialogPane(pParent, _("Mount Settings"), pScope), m_pScope(pScope) {
    // Room for five digits, enough for 10000, plus 30 pixels for the arrows and border.
    int width = TextWidth("00000") + 30;

    m_pCalibrationDuration = NewDurationSpin(pParent, width, kCalibrationStepRange, 1000);
    m_pCalcButton = new wxButton(pParent, wxID_ANY, _("Calculate..."));
    m_pCalcButton->SetToolTip(
        _("Click to open the Calibration Step Calculator to help find a good calibration step size"));
    m_pCalcButton->Bind(wxEVT_BUTTON, &ScopeConfigDialogPane::OnCalcCalibrationStep, this);
    AddLabeledRow(_("Calibration step (ms)"), m_pCalibrationDuration,
                  _("How long a guide pulse should be used during calibration? Click \"Calculate\" to compute a "
                    "suitable value."),
                  m_pCalcButton);

    wxBoxSizer* durations = new wxBoxSizer(wxHORIZONTAL);
    durations->Add(new wxStaticText(pParent, wxID_ANY, _("Max Duration")),
                   wxSizerFlags(1).Border(wxALL, 3).Align(wxALIGN_CENTER_VERTICAL));
    m_pMaxRaDuration = NewDurationSpin(pParent, width, kMaxDurationRange, 150);
    durations->Add(BuildLabeledRow(_("RA"), m_pMaxRaDuration,
                                   _("Longest length of pulse to send in RA\nDefault = "
                                     "2500 ms.")),
                   wxSizerFlags(1).Border(wxALL, 3));
    m_pMaxDecDuration = NewDurationSpin(pParent, width, kMaxDurationRange, 150);
    durations->Add(BuildLabeledRow(_("Dec"), m_pMaxDecDuration,
                                   _("Longest length of pulse to send in declination\nDefault = 2500 ms.  Increase if "
                                     "drift is fast.")),
                   wxSizerFlags(1).Border(wxALL, 3));
    AddSizer(durations);

    m_pNeedFlipDec = new wxCheckBox(pParent, wxID_ANY, _("Reverse Dec output after meridian flip"));
    AddControl(m_pNeedFlipDec, _("Check if your mount needs Dec output reversed after doing Flip Calibration Data"));

    // A null pointer marks the missing checkbox for mounts that cannot detect slewing.
    // LoadSettings and StoreSettings test it, so the setting is left untouched for those mounts.
    m_pStopGuidingWhenSlewing = nullptr;
    if (pScope->CanDetectSlewing()) {
        m_pStopGuidingWhenSlewing = new wxCheckBox(pParent, wxID_ANY, _("Stop guiding when mount slews"));
        AddControl(m_pStopGuidingWhenSlewing, _("When checked, VEZ will stop guiding if the mount starts slewing"));
    }

    m_pAssumeOrthogonal = new wxCheckBox(pParent, wxID_ANY, _("Assume Dec orthogonal to RA"));
    AddControl(m_pAssumeOrthogonal,
               _("Assume Dec axis is perpendicular to RA axis, regardless of calibration. Prevents RA periodic error "
                 "from affecting Dec calibration. Option takes effect when calibrating DEC."));

    wxArrayString modes = DecModeChoices();
    // The width is that of the longest mode text plus 35 pixels, so translated texts fit too.
    int choiceWidth = MaxTextWidth(&modes[0], kDecModeCount) + 35;
    m_pDecMode = new wxChoice(pParent, wxID_ANY, wxDefaultPosition, wxSize(choiceWidth, -1), modes);
    AddLabeledRow(_("Dec guide mode"), m_pDecMode, _("Guide in declination as well?"));
}

// Copies the scope's settings into the controls. Nothing flows back until StoreSettings runs, so
// edits in the dialog have no effect on guiding before then.
void Scope::ScopeConfigDialogPane::LoadSettings() {
    MountConfigDialogPane::LoadSettings();
    m_pCalibrationDuration->SetValue(m_pScope->GetCalibrationDuration());
    ShowDuration(m_pMaxRaDuration, m_pScope->GetMaxRaDuration());
    ShowDuration(m_pMaxDecDuration, m_pScope->GetMaxDecDuration());
    // Paused Dec guiding shows (and stores) the mode it resumes with.
    m_pDecMode->SetSelection(m_pScope->ChosenDecGuideMode());
    m_pNeedFlipDec->SetValue(m_pScope->CalFlipRequiresDecFlip());
    if (m_pStopGuidingWhenSlewing) m_pStopGuidingWhenSlewing->SetValue(m_pScope->StopsGuidingWhenSlewing());
    m_pAssumeOrthogonal->SetValue(m_pScope->AssumeOrthogonal());
}

// Writes the controls back to the scope, the counterpart of LoadSettings; a control added to one
// needs its line in the other. The part common to all mounts is stored last.
void Scope::ScopeConfigDialogPane::StoreSettings() {
    m_pScope->SetCalibrationDuration(m_pCalibrationDuration->GetValue());
    m_pScope->SetMaxRaDuration(m_pMaxRaDuration->GetValue());
    m_pScope->SetMaxDecDuration(m_pMaxDecDuration->GetValue());
    // The selection is the mode number. While Dec guiding is paused it is the mode chosen for
    // later, not the "Off" in force.
    m_pScope->SetDecGuideMode(m_pDecMode->GetSelection());
    m_pScope->SetCalFlipRequiresDecFlip(m_pNeedFlipDec->GetValue());
    if (m_pStopGuidingWhenSlewing) m_pScope->SetStopGuidingWhenSlewing(m_pStopGuidingWhenSlewing->GetValue());
    m_pScope->SetAssumeOrthogonal(m_pAssumeOrthogonal->GetValue());
    MountConfigDialogPane::StoreSettings();
}

// Takes focal length and pixel size from the advanced dialog's controls rather than from stored
// settings, so the calculator starts with values the user has typed but not yet saved.
void Scope::ScopeConfigDialogPane::OnCalcCalibrationStep(wxCommandEvent&) {
    int focalLength = 0;
    double pixelSize = 0.0;
    TheMountServices().GetAdvancedDialogOptics(&focalLength, &pixelSize);

    int stepSize = 0;
    // The calculator may change the optics as well as find a step. All of it is written back only
    // when the call returns true; otherwise the dialog stays as it was.
    if (TheMountServices().CalculateCalibrationStep(m_pParent, &focalLength, &pixelSize, &stepSize)) {
        TheMountServices().SetAdvancedDialogOptics(focalLength, pixelSize);
        // Fills in the control only; the scope gets the new step through StoreSettings.
        m_pCalibrationDuration->SetValue(stepSize);
    }
}

// The new pane registers itself with the scope in its constructor, so this call also takes the
// place of an earlier strip.
GraphControlPane* Scope::CreateGraphControlPane(wxWindow* pParent, const wxString& label) {
    return new ScopeGraphControlPane(pParent, this, label);
}

ConfigDialogPane* Scope::CreateConfigPane(wxWindow* pParent) {
    return new ScopeConfigDialogPane(pParent, this);
}

// Builds the strip and links it to the scope in both directions: the pane edits the scope, and the
// scope updates the pane through m_graphControlPane when Dec guiding is paused or resumed. Only
// the newest strip is linked.
Scope::ScopeGraphControlPane::ScopeGraphControlPane(wxWindow* pParent, Scope* pScope, const wxString& label)
    : GraphControlPane(pParent, label), m_pScope(pScope) {
    // A pane the mount made before stops editing it.
    if (pScope->m_graphControlPane) pScope->m_graphControlPane->m_pScope = nullptr;
    // Must follow the unlinking above, which still needs the old pointer to reach the earlier
    // pane.
    pScope->m_graphControlPane = this;

    int width = TextWidth("0000") + 30;
    // The 0 is a placeholder; ShowDuration puts in the real value once the controls exist.
    m_pMaxRaDuration = NewDurationSpin(this, width, kMaxDurationRange, 0);
    m_pMaxRaDuration->Bind(wxEVT_SPINCTRL, &ScopeGraphControlPane::OnMaxRaDurationSpin, this);
    AddLabeledControl(m_pMaxRaDuration, _("Mx RA"));

    m_pMaxDecDuration = NewDurationSpin(this, width, kMaxDurationRange, 0);
    m_pMaxDecDuration->Bind(wxEVT_SPINCTRL, &ScopeGraphControlPane::OnMaxDecDurationSpin, this);
    AddLabeledControl(m_pMaxDecDuration, _("Mx DEC"));

    m_pDecMode = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, DecModeChoices());
    m_pDecMode->Bind(wxEVT_CHOICE, &ScopeGraphControlPane::OnDecModeChoice, this);
    m_pControlSizer->Add(m_pDecMode, wxSizerFlags(0).Align(wxALIGN_CENTER_VERTICAL));

    // Filling the controls from code sends no spin or choice events, so the handlers bound above
    // do not run and nothing is logged as a change.
    ShowDuration(m_pMaxRaDuration, pScope->GetMaxRaDuration());
    ShowDuration(m_pMaxDecDuration, pScope->GetMaxDecDuration());
    // Shows the mode in force, unlike the settings dialog, which shows the chosen one. The two
    // differ while Dec guiding is paused.
    m_pDecMode->SetSelection(pScope->GetDecGuideMode());
    // A strip built while Dec guiding is paused stays locked at "Off" too.
    m_pDecMode->Enable(!pScope->m_decGuidingPaused);
}

Scope::ScopeGraphControlPane::~ScopeGraphControlPane() {
    // A newer strip may have taken over the link, so it is cleared only if it still points here.
    // Without this the scope would go on updating a destroyed window when Dec guiding is paused or
    // resumed.
    if (m_pScope && m_pScope->m_graphControlPane == this) m_pScope->m_graphControlPane = nullptr;
}

// Unlike the dialog, the strip applies each change at once and records it in the guiding log, so
// the log shows which limit was in force from that point on.
void Scope::ScopeGraphControlPane::OnMaxRaDurationSpin(wxSpinEvent& evt) {
    // The pointer is null once a newer strip has replaced this one; its controls may still be on
    // screen but no longer change the mount.
    if (!m_pScope) return;
    m_pScope->SetMaxRaDuration(evt.GetPosition());
    gGuidingLog.LogParamChange("Max RA duration", evt.GetPosition());
}

void Scope::ScopeGraphControlPane::OnMaxDecDurationSpin(wxSpinEvent& evt) {
    // A replaced strip neither changes the Dec limit nor logs anything.
    if (!m_pScope) return;
    m_pScope->SetMaxDecDuration(evt.GetPosition());
    gGuidingLog.LogParamChange("Max DEC duration", evt.GetPosition());
}

// Works only on the linked strip. During a pause the control is disabled, so the user cannot
// change the mode from here until guiding resumes.
void Scope::ScopeGraphControlPane::OnDecModeChoice(wxCommandEvent& evt) {
    if (!m_pScope) return;
    m_pScope->SetDecGuideMode(evt.GetSelection());
    // The log gets the text shown in the list, while the scope gets the position, which equals the
    // mode number.
    gGuidingLog.LogParamChange("DEC guide mode", evt.GetString());
}
