// The plain rules of the "Global Settings" pane: reading the focal length
// typed in it, the automatic-exposure limits chosen in it, and the list of
// interface languages it offers.
#pragma once

#include <vector>
#include <wx/string.h>

// The text read as a base-10 integer the way the C library's strtol reads it
// (leading blanks and a sign allowed, stopping at the first other character);
// 0 when it starts with no number.
int FocalLengthFromText(const wxString& text);

// The automatic-exposure limits of two exposure captions: a caption that gives
// no duration becomes 1000 ms (minimum) or 5000 ms (maximum); a maximum below
// the minimum is raised to it.
struct ExposureLimits {
    int minMs;
    int maxMs;
};
ExposureLimits AutoExposureLimits(const wxString& minLabel, const wxString& maxLabel);

// One line of the language choice: its text and the toolkit's language code.
struct LanguageChoice {
    wxString label;
    int code;
};

// "System default" (0), "English" (US English), then one line per translation
// of the "messages" catalog that the toolkit finds, in its order: the
// catalog's own translation of "Language-Name" when it has one
// (catalogFolder/<code>/LC_MESSAGES/messages.mo), else the toolkit's
// description of the language. A translation whose code the toolkit does not
// know as a language is left out. Changes no translation in use.
std::vector<LanguageChoice> BuildLanguageList(const wxString& catalogFolder);
