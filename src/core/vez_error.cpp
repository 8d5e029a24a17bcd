/*
 * Builds the text of a failure from its source name, line and reason, logs it and wraps it in an
 * exception that the caller throws.
 */
#include "core/vez_error.h"

#include "core/debuglog.h"

VezError::VezError(const wxString& text, const wxString& reason)
    : std::runtime_error(text.utf8_string()), m_text(text), m_reason(reason) {}

wxString VezSourceName(const char* file) {
    wxString name(file);
    int slash = name.Find('/', true);
    // The folder goes first, so a dot in its name cannot cut the text: "a.b/c" gives "c".
    if (slash != wxNOT_FOUND) name = name.Mid(slash + 1);
    int dot = name.Find('.', true);
    if (dot != wxNOT_FOUND) name = name.Left(dot);
    return name;
}

VezError VezError::Make(const char* prefix, const char* file, int line, const wxString& reason) {
    wxString text = wxString::Format("%s%s:%d->%s", prefix, VezSourceName(file), line, reason);
    gDebugLog.Append(text + "\n");
    return VezError(text, reason);
}
