// The single-star guider's settings (search region, star-mass check), its
// settings summary and its settings pane.
#include <wx/checkbox.h>
#include <wx/spinctrl.h>

#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_error.h"
#include "guiding/guider_onestar.h"

// A macro and not a function, so that __LINE__ gives the line of the throw.
#define ONESTAR_ERROR(reason) VezError::Make("Error thrown from ", "guider_onestar.cpp", __LINE__, (reason))

namespace {
// Null while there is no application configuration; the setters then change just the member, and
// loading falls back to the defaults.
ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}
constexpr int kDefaultSearchRegion = 15;
constexpr double kDefaultMassChangeThreshold = 0.5;
// Ties the check box to its handler; the constructor and destructor of the pane must use the same
// id.
constexpr int kStarMassEnableId = 253;
}  // namespace

void GuiderOneStar::SetMassChangeThresholdEnabled(bool enable) {
    m_massChangeThresholdEnabled = enable;
    if (ConfigBranch* p = Profile()) p->PutBoolean("/guider/onestar/MassChangeThresholdEnabled", enable);
}

bool GuiderOneStar::SetMassChangeThreshold(double threshold) {
    bool error = false;
    try {
        // written to reject NaN as well
        if (!(threshold >= 0.0)) {
            threshold = kDefaultMassChangeThreshold;
            // Caught a few lines below, so the exception never leaves the method; callers see just
            // the returned flag.
            throw ONESTAR_ERROR("massChangeThreshold < 0");
        }
    } catch (const VezError&) {
        error = true;
    }
    m_massChangeThreshold = threshold;
    if (ConfigBranch* p = Profile()) p->PutDouble("/guider/onestar/MassChangeThreshold", m_massChangeThreshold);
    return error;
}

// Follows the same pattern as the mass threshold: true means rejected, and 0 or a negative size is
// replaced by 15 and saved as such.
bool GuiderOneStar::SetSearchRegion(int searchRegion) {
    bool error = false;
    try {
        if (searchRegion <= 0) {
            searchRegion = kDefaultSearchRegion;
            throw ONESTAR_ERROR("searchRegion <= 0");
        }
    } catch (const VezError&) {
        error = true;
    }
    m_searchRegion = searchRegion;
    if (ConfigBranch* p = Profile()) p->PutInt("/guider/onestar/SearchRegion", m_searchRegion);
    return error;
}

// Reads the profile and passes the values through the setters, so bad stored values are corrected.
// The setters write back, which means that loading also stores the defaults of settings that had
// no entry yet.
void GuiderOneStar::ApplyProfileSettings() {
    Guider::ApplyProfileSettings();
    ConfigBranch* p = Profile();
    double t = p ? p->GetDouble("/guider/onestar/MassChangeThreshold", kDefaultMassChangeThreshold)
                 : kDefaultMassChangeThreshold;
    SetMassChangeThreshold(t);
    // Without a stored switch, the threshold decides: 1.0, a tolerance of 100 %, means the check
    // is off, and another value turns it on. The test uses the value as read, before the setter
    // may have replaced it.
    SetMassChangeThresholdEnabled(p ? p->GetBoolean("/guider/onestar/MassChangeThresholdEnabled", t != 1.0) : t != 1.0);
    SetSearchRegion(p ? p->GetInt("/guider/onestar/SearchRegion", kDefaultSearchRegion) : kDefaultSearchRegion);
}

wxString GuiderOneStar::SettingsSummary() const {
    wxString s = wxString::Format("Search region = %d px, Star mass tolerance ", m_searchRegion);
    if (m_massChangeThresholdEnabled)
        s += wxString::Format("= %.1f%%\n", m_massChangeThreshold * 100.0);
    else
        s += "disabled\n";
    return s;
}

GuiderOneStar::GuiderOneStarConfigDialogPane::GuiderOneStarConfigDialogPane(wxWindow* pParent, GuiderOneStar* pGuider)
    : GuiderConfigDialogPane(pParent, pGuider), m_pGuiderOneStar(pGuider) {
    int width = TextWidth("0000") + 30;
    // The initial values given to this control and to the tolerance control are placeholders until
    // LoadSettings fills in those of the guider.
    m_pSearchRegion = new wxSpinCtrl(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1),
                                     wxSP_ARROW_KEYS, 5, 50, 15, "Search");
    AddLabeledRow(_("Search region (pixels)"), m_pSearchRegion,
                  _("How many pixels (up/down/left/right) do we examine to find the star? Default = 15"));

    m_pEnableStarMassChangeThresh = new wxCheckBox(pParent, kStarMassEnableId, _("Star mass change detection"),
                                                   wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    AddControl(m_pEnableStarMassChangeThresh,
               _("Check to enable star mass change detection. When enabled, VEZ skips frames when the guide star "
                 "mass changes by an amount greater than the Star mass tolerance setting."));
    // The check box event travels up to the parent window, so it is bound there; the id keeps out
    // events of other controls.
    pParent->Bind(wxEVT_CHECKBOX, &GuiderOneStarConfigDialogPane::OnStarMassEnableChecked, this, kStarMassEnableId);

    width = TextWidth("100.0") + 30;
    m_pMassChangeThreshold =
        new wxSpinCtrlDouble(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1), wxSP_ARROW_KEYS,
                             0.1, 100.0, 0.0, 1.0, "MassChangeThreshold");
    m_pMassChangeThreshold->SetDigits(1);
    AddLabeledRow(_("Star mass tolerance"), m_pMassChangeThreshold,
                  _("When star mass change detection is enabled, this is the tolerance for star mass changes between "
                    "frames, in percent. Larger values are more tolerant (less sensitive) to star mass changes. Valid "
                    "range is 10-100, default is 50. If star mass change detection is not enabled then this setting "
                    "is ignored."));
}

GuiderOneStar::GuiderOneStarConfigDialogPane::~GuiderOneStarConfigDialogPane() {
    // Must repeat the arguments of the Bind call, or the binding is not found and the parent could
    // still call a pane that is gone.
    m_pParent->Unbind(wxEVT_CHECKBOX, &GuiderOneStarConfigDialogPane::OnStarMassEnableChecked, this, kStarMassEnableId);
}

void GuiderOneStar::GuiderOneStarConfigDialogPane::OnStarMassEnableChecked(wxCommandEvent& evt) {
    m_pMassChangeThreshold->Enable(evt.IsChecked());
}

void GuiderOneStar::GuiderOneStarConfigDialogPane::LoadSettings() {
    GuiderConfigDialogPane::LoadSettings();
    bool enabled = m_pGuiderOneStar->MassChangeThresholdEnabled();
    m_pEnableStarMassChangeThresh->SetValue(enabled);
    // SetValue on a check box sends no event, so OnStarMassEnableChecked does not run here and the
    // tolerance field has to be switched explicitly.
    m_pMassChangeThreshold->Enable(enabled);
    m_pMassChangeThreshold->SetValue(m_pGuiderOneStar->MassChangeThreshold() * 100.0);
    m_pSearchRegion->SetValue(m_pGuiderOneStar->SearchRegion());
}

// The results of the setters can be ignored because the ranges of the controls, 5 to 50 and 0.1 to
// 100, already exclude values they would reject. The percentage goes back to a fraction, 50 to
// 0.5, the reverse of LoadSettings.
void GuiderOneStar::GuiderOneStarConfigDialogPane::StoreSettings() {
    m_pGuiderOneStar->SetMassChangeThresholdEnabled(m_pEnableStarMassChangeThresh->GetValue());
    m_pGuiderOneStar->SetMassChangeThreshold(m_pMassChangeThreshold->GetValue() / 100.0);
    m_pGuiderOneStar->SetSearchRegion(m_pSearchRegion->GetValue());
    GuiderConfigDialogPane::StoreSettings();
}
