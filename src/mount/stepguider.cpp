// StepGuider: construction, the validated settings, the summaries, connect
// and disconnect, the choice list and the factory.
#include "mount/stepguider.h"

#include <wx/intl.h>

#include "cameras/stepguider_simulator.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_error.h"
#include "mount/mount_services.h"
#include "mount/stepguider_sxao.h"

namespace {

const int kDefaultGuideAlgorithm = 0;

// Null when there is no configuration; the helpers below then return the default on a read and
// drop a write.
ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}

int GetProfileInt(const wxString& key, int defaultVal) {
    ConfigBranch* profile = Profile();
    return profile ? profile->GetInt(key, defaultVal) : defaultVal;
}

double GetProfileDouble(const wxString& key, double defaultVal) {
    ConfigBranch* profile = Profile();
    return profile ? profile->GetDouble(key, defaultVal) : defaultVal;
}

void PutProfile(const wxString& key, int value) {
    if (ConfigBranch* profile = Profile()) profile->PutInt(key, value);
}

void PutProfile(const wxString& key, double value) {
    if (ConfigBranch* profile = Profile()) profile->PutDouble(key, value);
}

// The setters' common rule: a value above 0 is taken; any other raises reason
// and the default is taken instead (true is returned); either way the value
// taken is written to the key.
template <class T>
bool StoreValidated(T* member, T value, const char* reason, T defaultValue, const wxString& key) {
    bool bError = false;
    try {
        // Written as a negation so that a NaN is refused too, which a test for value <= 0 would
        // let through.
        if (!(value > 0)) throw ERROR_INFO(reason);
        *member = value;
    } catch (const VezError&) {
        bError = true;
        *member = defaultValue;
    }
    // Writes the member, not the argument, so a bad stored setting is repaired: a stored sample
    // count of -5 becomes 3 both in memory and in the profile.
    PutProfile(key, *member);
    return bError;
}

wxString Key(const char* suffix) {
    return wxString("/stepguider") + suffix;
}

}  // namespace

// Stored values pass through the setters, so they are validated and written back as if the user
// had entered them. Virtual calls made here reach StepGuider's own versions, not a driver's
// overrides.
StepGuider::StepGuider()
    : m_samplesToAverage(kDefaultSamplesToAverage),
      m_bumpPercentage(kDefaultBumpPercentage),
      m_bumpMaxStepsPerCycle(kDefaultBumpMaxStepsPerCycle),
      m_calibrationStepsPerIteration(kDefaultCalibrationStepsPerIteration) {
    SetSamplesToAverage(GetProfileInt(Key("/SamplesToAverage"), kDefaultSamplesToAverage));
    // The graph must not be updated here: that path calls StepLimit, which is pure virtual and has
    // no driver behind it during base construction.
    SetBumpPercentage(GetProfileInt(Key("/BumpPercentage"), kDefaultBumpPercentage), false);
    SetBumpMaxStepsPerCycle(GetProfileDouble(Key("/BumpMaxStepsPerCycle"), kDefaultBumpMaxStepsPerCycle));
    SetCalibrationStepsPerIteration(
        GetProfileInt(Key("/CalibrationStepsPerIteration"), kDefaultCalibrationStepsPerIteration));
    SetXAlgorithm(GetProfileInt(Key("/XGuideAlgorithm"), kDefaultGuideAlgorithm), -1);
    SetYAlgorithm(GetProfileInt(Key("/YGuideAlgorithm"), kDefaultGuideAlgorithm), -1);
}

StepGuider::~StepGuider() = default;

// Only "None" is translated. The other entries are matched literally by StepGuiderFactory, so a
// change to a name must be made in both places.
wxArrayString StepGuider::AoChoiceList() {
    wxArrayString list;
    list.Add(_("None"));
    list.Add("sxAO");
    list.Add("Simulator");
    return list;
}

// An unknown choice and "None" both return null without an error; an empty one raises an error
// that is caught here.
StepGuider* StepGuiderFactory(const wxString& choice) {
    StepGuider* pReturn = nullptr;
    try {
        if (choice.IsEmpty()) throw ERROR_INFO("StepGuiderFactory called with choice.IsEmpty()");
        gDebugLog.LogLine("StepGuiderFactory(%s)", choice);
        // Tested against the translated word, as that is what the choice list offers. The matches
        // are by substring, so their order matters if a new name contains an older one.
        if (choice.Contains(_("None"))) {
        } else if (choice.Contains("sxAO")) {
            pReturn = new StepGuiderSxAO();
        } else if (choice.Contains("Simulator")) {
            pReturn = new StepGuiderSimulator();
        }
    } catch (const VezError&) {
        // If a constructor raised the error, pReturn is still null and the delete does nothing.
        delete pReturn;
        pReturn = nullptr;
    }
    return pReturn;
}

int StepGuider::GetSamplesToAverage() const {
    return m_samplesToAverage;
}

bool StepGuider::SetSamplesToAverage(int samplesToAverage) {
    return StoreValidated(&m_samplesToAverage, samplesToAverage, "invalid samplesToAverage", kDefaultSamplesToAverage,
                          Key("/SamplesToAverage"));
}

int StepGuider::GetBumpPercentage() const {
    return m_bumpPercentage;
}

bool StepGuider::SetBumpPercentage(int bumpPercentage, bool updateGraph) {
    bool bError = StoreValidated(&m_bumpPercentage, bumpPercentage, "invalid bumpPercentage", kDefaultBumpPercentage,
                                 Key("/BumpPercentage"));
    // The thresholds depend on the percentage, so they are computed again before the graph reads
    // them. Without updateGraph the old thresholds stay in force until Connect or a later call
    // with it set.
    if (updateGraph) {
        InitBumpPositions();
        SendGraphLimits();
    }
    return bError;
}

double StepGuider::GetBumpMaxStepsPerCycle() const {
    return m_bumpMaxStepsPerCycle;
}

bool StepGuider::SetBumpMaxStepsPerCycle(double bumpStepsPerCycle) {
    return StoreValidated(&m_bumpMaxStepsPerCycle, bumpStepsPerCycle, "invalid bumpStepsPerCycle",
                          kDefaultBumpMaxStepsPerCycle, Key("/BumpMaxStepsPerCycle"));
}

int StepGuider::GetCalibrationStepsPerIteration() const {
    return m_calibrationStepsPerIteration;
}

bool StepGuider::SetCalibrationStepsPerIteration(int calibrationStepsPerIteration) {
    return StoreValidated(&m_calibrationStepsPerIteration, calibrationStepsPerIteration,
                          "invalid calibrationStepsPerIteration", kDefaultCalibrationStepsPerIteration,
                          Key("/CalibrationStepsPerIteration"));
}

void StepGuider::ConfigureDevice() {}

// Sends the thresholds as they stand, so InitBumpPositions has to run first.
void StepGuider::SendGraphLimits() {
    TheMountServices().AoGraphSetLimits(StepLimit(LEFT), StepLimit(UP), m_xBumpPos1, m_yBumpPos1);
}

// Returns true on error. The base part goes first, so a failure there leaves the thresholds and
// the graph as they were.
bool StepGuider::Connect() {
    bool bError = false;
    try {
        if (Mount::Connect()) throw ERROR_INFO("Mount::Connect() failed");
        InitBumpPositions();
        SendGraphLimits();
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

bool StepGuider::Disconnect() {
    bool bError = false;
    try {
        // The graph forgets the unit whatever the mount part reports.
        TheMountServices().AoGraphSetLimits(0, 0, 0, 0);
        // A failure here is reported to the caller, but the graph has already been cleared.
        if (Mount::Disconnect()) throw ERROR_INFO("Mount::Disconnect() failed");
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

wxString StepGuider::ConfigPrefix() const {
    return "stepguider";
}

bool StepGuider::IsAoDevice() const {
    return true;
}

wxPoint StepGuider::AoPosition() const {
    return wxPoint(m_xOffset, m_yOffset);
}

// The limits of the two positive directions, so that they go with the signs of AoPosition.
wxPoint StepGuider::AoMaxPosition() const {
    return wxPoint(StepLimit(RIGHT), StepLimit(UP));
}

// Returns the English word whatever the user's language: wxTRANSLATE only marks the text for the
// catalogue. DirectionName does the translation.
wxString StepGuider::DirectionWord(int direction) const {
    // Converted once: every guide step sends its words.
    static const wxString kNone = wxTRANSLATE("None"), kUp = wxTRANSLATE("Up"), kDown = wxTRANSLATE("Down"),
                          kRight = wxTRANSLATE("Right"), kLeft = wxTRANSLATE("Left"), kOther = "?";
    switch (direction) {
        case NO_DIRECTION:
            return kNone;
        case UP:
            return kUp;
        case DOWN:
            return kDown;
        case RIGHT:
            return kRight;
        case LEFT:
            return kLeft;
        default:
            return kOther;
    }
}

wxString StepGuider::DirectionName(int direction) const {
    // Looked up on each call, so a cached word never fixes the language.
    return wxGetTranslation(DirectionWord(direction));
}

// The letters are translated and may differ by language, so they are for display; code should
// compare direction values instead.
wxString StepGuider::DirectionLetter(int direction) const {
    switch (direction) {
        case NO_DIRECTION:
            return "-";
        case UP:
            return _("U");
        case DOWN:
            return _("D");
        case RIGHT:
            return _("R");
        case LEFT:
            return _("L");
        default:
            return "?";
    }
}

ConfigDialogPane* StepGuider::CreateConfigPane(wxWindow* pParent) {
    return new StepGuiderConfigDialogPane(pParent, this);
}

wxString StepGuider::SettingsSummary() const {
    // This text ends with a newline, while CalibrationSettingsSummary returns a line without one;
    // code that joins them relies on that.
    return Mount::SettingsSummary() +
           wxString::Format("Bump percentage = %d, Bump step = %.2f\n", m_bumpPercentage, m_bumpMaxStepsPerCycle);
}

wxString StepGuider::CalibrationSettingsSummary() const {
    return wxString::Format("Calibration steps = %d, Samples to average = %d", m_calibrationStepsPerIteration,
                            m_samplesToAverage);
}
