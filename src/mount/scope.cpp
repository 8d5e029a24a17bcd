// Scope: construction, the validated settings, the summaries, the factory and
// the mount choice lists.
#include "mount/scope.h"

#include <atomic>
#include <cmath>
#include <wx/intl.h>

#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_error.h"
#include "mount/mount_services.h"
#include "mount/scope_ascom.h"
#include "mount/scope_onboard_st4.h"
#include "mount/scope_gp.h"

namespace {

// These defaults serve twice: when the profile has no value, and when a setter rejects the one it
// is given.
const int kDefaultCalibrationDuration = 750;
const int kDefaultMaxRaDuration = 2500;
const int kDefaultMaxDecDuration = 2500;
const int kDefaultDecGuideMode = DEC_MODE_AUTO;

// Atomic, so that each construction draws a different number; the first mount gets 1.
std::atomic<long> s_nextSerial{1};

// Null while there is no configuration. The four helpers below then drop writes and return the
// caller's default, so a Scope can be built without a profile.
ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}

void PutProfileInt(const wxString& key, int value) {
    if (ConfigBranch* profile = Profile()) profile->PutInt(key, value);
}

void PutProfileBool(const wxString& key, bool value) {
    if (ConfigBranch* profile = Profile()) profile->PutBoolean(key, value);
}

int GetProfileInt(const wxString& key, int defaultVal) {
    ConfigBranch* profile = Profile();
    return profile ? profile->GetInt(key, defaultVal) : defaultVal;
}

bool GetProfileBool(const wxString& key, bool defaultVal) {
    ConfigBranch* profile = Profile();
    return profile ? profile->GetBoolean(key, defaultVal) : defaultVal;
}

// The setters' common rule: a valid value is taken; an invalid one raises
// reason and the default is taken instead (true is returned); either way the
// value taken is written to the key.
template <class Member>
bool StoreValidated(Member* member, int value, bool valid, const char* reason, int defaultValue, const wxString& key) {
    // For example, a calibration duration of 0 is invalid: the member becomes 750, 750 is written
    // to the profile and true is returned. The stored value is therefore repaired as well as the
    // one in memory.
    bool bError = false;
    try {
        if (!valid) throw ERROR_INFO(reason);
        *member = value;
    } catch (const VezError&) {
        bError = true;
        *member = defaultValue;
    }
    PutProfileInt(key, *member);
    return bError;
}

int CompareNoCase(const wxString& a, const wxString& b) {
    return a.CmpNoCase(b);
}

}  // namespace

// Loading goes through the setters, so a bad profile value is replaced by its default and the
// validated values are written back at once. Virtual calls made here reach Scope's own versions,
// not a driver's overrides, because the derived part does not exist yet. The prefix read here must
// match the literal /scope/ keys the setters write.
Scope::Scope() : m_serial(s_nextSerial++) {
    wxString prefix = "/" + ConfigPrefix();
    SetCalibrationDuration(GetProfileInt(prefix + "/CalibrationDuration", kDefaultCalibrationDuration));
    SetMaxRaDuration(GetProfileInt(prefix + "/MaxRaDuration", kDefaultMaxRaDuration));
    SetMaxDecDuration(GetProfileInt(prefix + "/MaxDecDuration", kDefaultMaxDecDuration));
    SetDecGuideMode(GetProfileInt(prefix + "/DecGuideMode", kDefaultDecGuideMode));
    SetXAlgorithm(GetProfileInt(prefix + "/XGuideAlgorithm", GUIDE_ALGORITHM_HYSTERESIS), -1);
    SetYAlgorithm(GetProfileInt(prefix + "/YGuideAlgorithm", GUIDE_ALGORITHM_RESIST_SWITCH), -1);
    SetCalFlipRequiresDecFlip(GetProfileBool(prefix + "/CalFlipRequiresDecFlip", false));
    SetAssumeOrthogonal(GetProfileBool(prefix + "/AssumeOrthogonal", false));
}

Scope::~Scope() {
    // The pane can outlive the mount, so its back pointer is cleared here to keep it from pointing
    // at a destroyed object.
    if (m_graphControlPane) m_graphControlPane->m_pScope = nullptr;
}

wxString Scope::ConfigPrefix() const {
    return "scope";
}

int Scope::GetCalibrationDuration() const {
    return m_calibrationDuration;
}

// Zero is refused here, since a calibration step must move the mount, whereas the two maximum
// durations accept zero.
bool Scope::SetCalibrationDuration(int ms) {
    return StoreValidated(&m_calibrationDuration, ms, ms > 0, "invalid calibrationDuration",
                          kDefaultCalibrationDuration, "/scope/CalibrationDuration");
}

int Scope::GetMaxDecDuration() const {
    return m_maxDecDuration;
}

bool Scope::SetMaxDecDuration(int ms) {
    return StoreValidated(&m_maxDecDuration, ms, ms >= 0, "maxDecDuration < 0", kDefaultMaxDecDuration,
                          "/scope/MaxDecDuration");
}

int Scope::GetMaxRaDuration() const {
    return m_maxRaDuration;
}

bool Scope::SetMaxRaDuration(double ms) {
    // A value that is not a number or does not fit an int is as invalid as a negative one.
    bool valid = ms >= 0.0 && ms <= 2147483647.0;
    // The cast runs only for a value that fits, because converting an oversized double or a NaN to
    // int is undefined. 2500.9 is stored as 2500. A NaN fails both comparisons above and is
    // reported with the negative-value reason.
    return StoreValidated(&m_maxRaDuration, valid ? static_cast<int>(ms) : 0, valid,
                          ms > 0.0 ? "maxRaDuration too large" : "maxRaDuration < 0", kDefaultMaxRaDuration,
                          "/scope/MaxRaDuration");
}

DEC_MODE Scope::GetDecGuideMode() const {
    return m_decGuideMode;
}

DEC_MODE Scope::ChosenDecGuideMode() const {
    // The explicit load gives both branches the plain enum type.
    return m_decGuidingPaused ? m_saveDecGuideMode : m_decGuideMode.load();
}

bool Scope::SetDecGuideMode(int mode) {
    // Validation works on a local int, so the mode in force is not touched until it is known which
    // member should receive the result. With guiding paused, choosing north writes 2 to the
    // profile and to the saved mode, while m_decGuideMode keeps its value. An invalid mode becomes
    // auto by the same route.
    int stored = m_decGuideMode;
    bool bError = StoreValidated(&stored, mode, mode >= DEC_MODE_OFF && mode <= DEC_MODE_SOUTH, "invalid decGuideMode",
                                 kDefaultDecGuideMode, "/scope/DecGuideMode");
    // While Dec guiding is paused the new mode is the one to resume with.
    if (m_decGuidingPaused)
        m_saveDecGuideMode = static_cast<DEC_MODE>(stored);
    else
        m_decGuideMode = static_cast<DEC_MODE>(stored);
    // Whether the mount counts as calibrated depends on the mode.
    TheMountServices().RefreshCalibrationStatus();
    return bError;
}

bool Scope::NeedsCameraConnected() const {
    return false;
}

bool Scope::NeedsAoConnected() const {
    return false;
}

void Scope::SetCalFlipRequiresDecFlip(bool val) {
    m_calFlipRequiresDecFlip = val;
    PutProfileBool("/scope/CalFlipRequiresDecFlip", val);
}

void Scope::SetAssumeOrthogonal(bool val) {
    m_assumeOrthogonal = val;
    PutProfileBool("/scope/AssumeOrthogonal", val);
}

void Scope::SetStopGuidingWhenSlewing(bool enable) {
    gDebugLog.LogLine(enable ? "Scope: enabling slew check, guiding will stop when slew is detected"
                             : "Scope: slew check disabled");
    PutProfileBool("/scope/StopGuidingWhenSlewing", enable);
    m_stopGuidingWhenSlewing = enable;
}

bool Scope::GuidingCeases() {
    return false;
}

int Scope::CalibrationMoveAmount() {
    return m_calibrationDuration;
}

double Scope::RawCalibrationDistance() const {
    int height = pCamera ? pCamera->FullSize.GetHeight() : 0;
    // Five percent of the frame height, at most 25 pixels: a height of 400 gives 20, and 1000
    // would give 50 but is capped at 25. Without a camera the result is 0.
    return std::min(height * 0.05, 25.0);
}

int Scope::CalibrationDistance() {
    // Rounded up, so the whole-pixel distance is never shorter than the raw one: a height of 250
    // gives 12.5 and then 13.
    return static_cast<int>(std::ceil(RawCalibrationDistance()));
}

wxString Scope::DecModeText(int mode) {
    switch (mode) {
        case DEC_MODE_OFF:
            return _("Off");
        case DEC_MODE_AUTO:
            return _("Auto");
        case DEC_MODE_NORTH:
            return _("North");
        case DEC_MODE_SOUTH:
            return _("South");
        default:
            return "?";
    }
}

// Reports the mode in force, which can differ from ChosenDecGuideMode while Dec guiding is paused.
wxString Scope::SettingsSummary() const {
    return Mount::SettingsSummary() +
           wxString::Format("Calibration step = %d, Max RA duration = %d, Max DEC duration = %d, DEC guide mode = %s\n",
                            m_calibrationDuration, m_maxRaDuration.load(), m_maxDecDuration.load(),
                            DecModeText(m_decGuideMode));
}

wxString Scope::CalibrationSettingsSummary() const {
    return wxString::Format("Calibration Step = %d ms, Assume orthogonal axes = %s", m_calibrationDuration,
                            m_assumeOrthogonal ? "yes" : "no");
}

bool Scope::CalFlipRequiresDecFlip() {
    return m_calFlipRequiresDecFlip;
}

wxArrayString Scope::MountChoiceList() {
    wxArrayString list;
    list.Add("None");
    for (const wxString& name : ScopeASCOM::EnumAscomScopes()) list.Add(name);
    // ScopeFactory searches for these same untranslated words, so a changed or translated entry
    // must be changed there too, or choosing it yields no mount.
    list.Add("On-camera");
    list.Add("On-AO");
    list.Add("GPUSB");
    list.Add("GPINT 3BC");
    list.Add("GPINT 378");
    list.Add("GPINT 278");
    // Sorts the whole list, so None takes its alphabetical place and is not kept first.
    list.Sort(CompareNoCase);
    return list;
}

wxArrayString Scope::AuxMountChoiceList() {
    wxArrayString list;
    list.Add("None");
    wxArrayString ascom = ScopeASCOM::EnumAscomScopes();
    // Only the ASCOM names are sorted, before they are appended, which keeps None at the top.
    ascom.Sort(CompareNoCase);
    for (const wxString& name : ascom) list.Add(name);
    return list;
}

Scope* ScopeFactory(const wxString& choice) {
    Scope* pReturn = nullptr;
    try {
        if (choice.IsEmpty()) throw ERROR_INFO("ScopeFactory called with choice.IsEmpty()");
        gDebugLog.LogLine("ScopeFactory(%s)", choice);

        // The tests look for substrings and the first match wins. ASCOM comes first, so a
        // telescope whose display name also contains a later keyword still gets the ASCOM driver.
        // The GPINT digits are passed on as hexadecimal: GPINT 378 creates ScopeGpInt(0x378).
        if (choice.Contains("ASCOM"))
            pReturn = new ScopeASCOM(choice);
        else if (choice.Contains("None"))
            pReturn = nullptr;
        else if (choice.Contains("On-camera"))
            pReturn = new ScopeOnCamera();
        else if (choice.Contains("On-AO"))
            pReturn = new ScopeOnStepGuider();
        else if (choice.Contains("GPUSB"))
            pReturn = new ScopeGpUsb();
        else if (choice.Contains("GPINT 3BC"))
            pReturn = new ScopeGpInt(0x3BC);
        else if (choice.Contains("GPINT 378"))
            pReturn = new ScopeGpInt(0x378);
        else if (choice.Contains("GPINT 278"))
            pReturn = new ScopeGpInt(0x278);
        else
            throw ERROR_INFO("ScopeFactory: Unknown Scope choice");

        // This waits until the driver is fully built, because CanDetectSlewing is virtual and the
        // Scope constructor could not reach an override. A value in the profile takes precedence;
        // without one, the check is on exactly when the mount can detect slewing. The setter then
        // writes the result to the profile. The null result for None skips this.
        if (pReturn) {
            bool canDetect = pReturn->CanDetectSlewing();
            pReturn->SetStopGuidingWhenSlewing(GetProfileBool("/scope/StopGuidingWhenSlewing", canDetect));
        }
    } catch (const VezError&) {
        // The mount may already exist if the setup after its creation raised the error, so it is
        // freed here; for an empty or unknown choice the pointer is still null and the delete does
        // nothing.
        delete pReturn;
        pReturn = nullptr;
    }
    return pReturn;
}
