// The exposure-duration choices of the capture loop: the automatic entry, then
// fixed durations from 10 ms to 15 s, each with the caption the toolbar, the
// settings pane, the dark library and the servers show.
#pragma once

#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

namespace ExposureDurations {
// Number of entries; entry 0 is automatic exposure (duration -1).
constexpr int Count = 22;
// Duration of the automatic entry.
constexpr int AutoDuration = -1;
// Caption of the automatic entry until the toolbar replaces it.
extern const char* const AutoPlaceholder;

// Duration in ms of an entry (0 <= index < Count).
int Duration(int index);
// Caption of an entry; entry 0 is the automatic entry's caption in use.
wxString Label(int index);
// Replaces the automatic entry's caption (the toolbar sets the translated "Auto").
void SetAutoLabel(const wxString& label);
}  // namespace ExposureDurations

// Index 0..21 of a duration in the table, or -1 when the table does not hold it.
int ExposureDurationIndex(int durationMs);

// The duration whose caption is exactly label; logs "unexpected exposure
// selection: " and returns 1000 for an unknown caption.
int DurationForLabel(const wxString& label);

// Empties the list and appends the 22 durations in table order.
void ExposureDurationValues(std::vector<int>* values);
// Appends the 22 captions in table order.
void ExposureDurationLabels(wxArrayString* labels);
