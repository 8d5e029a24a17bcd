/*
 * Holds what the guide algorithms share: default panes and summary, profile access, the choice of
 * lock and small helpers for controls and statistics. Settings are read and stored under a path
 * made from mount, axis and class name, so the same algorithm keeps separate values on each axis.
 * Without a configuration, reads give the caller's default and stores do nothing.
 */
#include "guiding/guide_algorithm.h"

#include <wx/intl.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "core/configuration.h"
#include "mount/mount.h"

GraphControlPane* GuideAlgorithm::CreateGraphControlPane(wxWindow*, const wxString&) {
    return nullptr;
}

wxString GuideAlgorithm::SettingsSummary() const {
    return wxEmptyString;
}

wxString GuideAlgorithm::GetConfigPath() const {
    wxString prefix = m_pMount ? m_pMount->ConfigPrefix() : wxString();
    // ClassName is part of the stored path, so changing what a class returns there cuts it off
    // from settings already saved.
    return "/" + prefix + "/GuideAlgorithm/" + (m_guideAxis == GUIDE_X ? "X/" : "Y/") + ClassName();
}

wxString GuideAlgorithm::AxisName() const {
    return m_guideAxis == GUIDE_X ? _("RA") : _("DEC");
}

std::recursive_mutex& GuideAlgorithm::Lock() const {
    // Both axes of a mount share its one lock, so work on one axis also holds off the other.
    return m_pMount ? m_pMount->AlgorithmLock() : m_ownLock;
}

wxString GuideAlgorithm::DisplayName(int kind) {
    switch (kind) {
        case GUIDE_ALGORITHM_IDENTITY:
            return _("None");
        case GUIDE_ALGORITHM_HYSTERESIS:
            return _("Hysteresis");
        case GUIDE_ALGORITHM_LOWPASS:
            return _("Lowpass");
        case GUIDE_ALGORITHM_LOWPASS2:
            return _("Lowpass2");
        case GUIDE_ALGORITHM_RESIST_SWITCH:
            return _("Resist Switch");
        // Also covers GUIDE_ALGORITHM_NONE, which is -1.
        default:
            return _("None");
    }
}

double GuideAlgorithm::ReadDouble(const wxString& key, double defaultVal) const {
    // The path has no slash at its end, so the key must bring its own at the start.
    return pAppConfig ? pAppConfig->ProfileBranch.GetDouble(GetConfigPath() + key, defaultVal) : defaultVal;
}

bool GuideAlgorithm::ReadBool(const wxString& key, bool defaultVal) const {
    return pAppConfig ? pAppConfig->ProfileBranch.GetBoolean(GetConfigPath() + key, defaultVal) : defaultVal;
}

void GuideAlgorithm::StoreDouble(const wxString& key, double value) const {
    if (pAppConfig) pAppConfig->ProfileBranch.PutDouble(GetConfigPath() + key, value);
}

void GuideAlgorithm::StoreBool(const wxString& key, bool value) const {
    if (pAppConfig) pAppConfig->ProfileBranch.PutBoolean(GetConfigPath() + key, value);
}

double GuideAlgorithmRegressionSlope(const double* values, size_t count) {
    double n = static_cast<double>(count);
    double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
    for (size_t i = 0; i < count; i++) {
        double x = static_cast<double>(i + 1);
        sumX += x;
        sumY += values[i];
        sumXY += x * values[i];
        sumXX += x * x;
    }
    double denom = n * sumXX - sumX * sumX;
    // For 1, 3, 5 this is (3 x 22 - 6 x 9) / (3 x 14 - 36) = 12 / 6 = 2. With no value or a single
    // one the denominator is 0 and the slope is given as 0.
    return denom != 0 ? (n * sumXY - sumX * sumY) / denom : 0.0;
}

wxSpinCtrlDouble* NewGuideAlgorithmSpin(wxWindow* pParent, int width, double minVal, double maxVal, double initial,
                                        double increment, int digits, const wxString& name, long extraStyle) {
    // The parent window owns the control and destroys it, so callers must not delete the pointer
    // they get.
    wxSpinCtrlDouble* spin =
        new wxSpinCtrlDouble(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1),
                             wxSP_ARROW_KEYS | extraStyle, minVal, maxVal, initial, increment, name);
    // Set separately because the constructor takes no number of decimals.
    spin->SetDigits(digits);
    return spin;
}

GuideAlgorithmEmptyConfigDialogPane::GuideAlgorithmEmptyConfigDialogPane(wxWindow* pParent, const wxString& heading)
    : ConfigDialogPane(heading, pParent) {
    AddControl(new wxStaticText(pParent, wxID_ANY, _("Nothing to Configure")));
}
