/*
 * Maps between exposure durations, their captions and their table positions through two parallel
 * arrays. The fixed captions are constant, but the automatic one can be replaced at run time, so
 * reads and writes of it go through one mutex. Lookups by caption use Label and therefore see the
 * automatic caption in use at that moment.
 */
#include "app/exposure_durations.h"

#include <mutex>

#include "core/debuglog.h"

namespace {
// Index i here and in kLabels describes the same entry, so both tables and Count must change
// together. A missing initialiser would compile and leave a duration of 0 or a null caption.
const int kDurations[ExposureDurations::Count] = {-1,   10,   20,   50,   100,  200,  500,  1000, 1500, 2000,  2500,
                                                  3000, 3500, 4000, 4500, 5000, 6000, 7000, 8000, 9000, 10000, 15000};
const char* const kLabels[ExposureDurations::Count] = {"Auto-placeholder",
                                                       "0.01 s",
                                                       "0.02 s",
                                                       "0.05 s",
                                                       "0.1 s",
                                                       "0.2 s",
                                                       "0.5 s",
                                                       "1.0 s",
                                                       "1.5 s",
                                                       "2.0 s",
                                                       "2.5 s",
                                                       "3.0 s",
                                                       "3.5 s",
                                                       "4.0 s",
                                                       "4.5 s",
                                                       "5.0 s",
                                                       "6.0 s",
                                                       "7.0 s",
                                                       "8.0 s",
                                                       "9.0 s",
                                                       "10 s",
                                                       "15.0 s"};

std::mutex s_autoLock;
// Callers must hold s_autoLock while they use the returned reference. The function-local static is
// built on first use, so it does not depend on the initialisation order of other files.
wxString& AutoLabel() {
    static wxString label = kLabels[0];
    return label;
}
}  // namespace

namespace ExposureDurations {
const char* const AutoPlaceholder = kLabels[0];

int Duration(int index) {
    // An index outside the table gives -1, the same value as the automatic entry.
    return index >= 0 && index < Count ? kDurations[index] : AutoDuration;
}

wxString Label(int index) {
    if (index == 0) {
        std::lock_guard<std::mutex> guard(s_autoLock);
        // The copy for the return value is made while the guard still holds the lock.
        return AutoLabel();
    }
    return index > 0 && index < Count ? wxString(kLabels[index]) : wxString();
}

void SetAutoLabel(const wxString& label) {
    std::lock_guard<std::mutex> guard(s_autoLock);
    AutoLabel() = label;
}
}  // namespace ExposureDurations

// For example, 1000 gives 7 and 750 gives -1; AutoDuration gives 0.
int ExposureDurationIndex(int durationMs) {
    for (int i = 0; i < ExposureDurations::Count; i++)
        if (kDurations[i] == durationMs) return i;
    return -1;
}

int DurationForLabel(const wxString& label) {
    // The match is exact: "10 s" gives 10000, while "10.0 s" falls through to the 1000 ms default.
    // After SetAutoLabel the placeholder no longer matches.
    for (int i = 0; i < ExposureDurations::Count; i++)
        if (label == ExposureDurations::Label(i)) return kDurations[i];
    gDebugLog.LogLine("unexpected exposure selection: " + label);
    return 1000;
}

void ExposureDurationValues(std::vector<int>* values) {
    values->assign(kDurations, kDurations + ExposureDurations::Count);
}

void ExposureDurationLabels(wxArrayString* labels) {
    for (int i = 0; i < ExposureDurations::Count; i++) labels->Add(ExposureDurations::Label(i));
}
