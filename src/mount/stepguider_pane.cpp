// The adaptive-optics unit's page of the advanced settings dialog: the mount
// rows, then the calibration and bump settings.
#include <wx/intl.h>
#include <wx/spinctrl.h>

#include "mount/stepguider.h"

namespace {

// The field accepts 0 to maxValue and starts at 0 until LoadSettings fills it.
wxSpinCtrl* NewIntSpin(wxWindow* parent, int width, int maxValue, const char* name) {
    return new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1), wxSP_ARROW_KEYS, 0,
                          maxValue, 0, name);
}

}  // namespace

// Only the controls and their rows are built here; the unit's current values come with
// LoadSettings. The pane keeps its own StepGuider pointer because loading and storing need that
// type's getters and setters, so the unit must still exist whenever either of them runs.
StepGuider::StepGuiderConfigDialogPane::StepGuiderConfigDialogPane(wxWindow* pParent, StepGuider* pStepGuider)
    : MountConfigDialogPane(pParent, _("AO Settings"), pStepGuider), m_pStepGuider(pStepGuider) {
    // The widths are measured from sample text, so they follow the font, and the added 30 leaves
    // space beside the digits for the arrows.
    const int intWidth = TextWidth("000") + 30;
    const int realWidth = TextWidth("00.00") + 30;

    m_pCalibrationStepsPerIteration = NewIntSpin(pParent, intWidth, 10, "Cal_Steps");
    AddLabeledRow(_("Calibration Steps"), m_pCalibrationStepsPerIteration,
                  wxString::Format(_("How many steps should be issued per calibration cycle. Default = %d, increase "
                                     "for short f/l scopes and decrease for longer f/l scopes"),
                                   kDefaultCalibrationStepsPerIteration));

    m_pSamplesToAverage = NewIntSpin(pParent, intWidth, 9, "Samples_To_Average");
    AddLabeledRow(_("Samples to Average"), m_pSamplesToAverage,
                  wxString::Format(_("When calibrating, how many samples should be averaged. Default = %d, increase "
                                     "for worse seeing and small imaging scales"),
                                   kDefaultSamplesToAverage));

    // The cap of 99 keeps the first bump threshold, which InitBumpPositions takes as this
    // percentage of the travel, below the travel limit itself.
    m_pBumpPercentage = NewIntSpin(pParent, intWidth, 99, "Bump_Percentage");
    AddLabeledRow(_("Bump Percentage"), m_pBumpPercentage,
                  wxString::Format(_("What percentage of the AO travel can be used before bumping the mount. Default "
                                     "= %d"),
                                   kDefaultBumpPercentage));

    // The minimum is above zero because QueueBumpIncrement multiplies by this setting: at zero
    // each increment would have no length, and the mount would not move during a bump.
    m_pBumpMaxStepsPerCycle =
        new wxSpinCtrlDouble(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(realWidth, -1),
                             wxSP_ARROW_KEYS, 0.01, 99.99, 0.0, 0.25, "Bump_steps");
    // The range starts at 0.01: show (and keep) two decimals, not the one the step would give.
    m_pBumpMaxStepsPerCycle->SetDigits(2);
    AddLabeledRow(_("Bump Step"), m_pBumpMaxStepsPerCycle,
                  wxString::Format(_("How far should a mount bump move the mount between images (in AO steps). "
                                     "Default = %.2f, decrease if mount bumps cause spikes on the graph"),
                                   kDefaultBumpMaxStepsPerCycle));
}

// This must run before StoreSettings, or the starting values of the controls would be written over
// the unit's settings.
void StepGuider::StepGuiderConfigDialogPane::LoadSettings() {
    MountConfigDialogPane::LoadSettings();
    m_pCalibrationStepsPerIteration->SetValue(m_pStepGuider->GetCalibrationStepsPerIteration());
    m_pSamplesToAverage->SetValue(m_pStepGuider->GetSamplesToAverage());
    m_pBumpPercentage->SetValue(m_pStepGuider->GetBumpPercentage());
    m_pBumpMaxStepsPerCycle->SetValue(m_pStepGuider->GetBumpMaxStepsPerCycle());
}

// The AO values go to the unit first and the base class rows follow, the reverse of the order in
// LoadSettings.
void StepGuider::StepGuiderConfigDialogPane::StoreSettings() {
    m_pStepGuider->SetCalibrationStepsPerIteration(m_pCalibrationStepsPerIteration->GetValue());
    m_pStepGuider->SetSamplesToAverage(m_pSamplesToAverage->GetValue());
    m_pStepGuider->SetBumpPercentage(m_pBumpPercentage->GetValue(), true);
    m_pStepGuider->SetBumpMaxStepsPerCycle(m_pBumpMaxStepsPerCycle->GetValue());
    MountConfigDialogPane::StoreSettings();
}
