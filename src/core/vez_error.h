// The one failure type of the system and the two macros that build its text.
//
// An operation that can fail returns true on failure. Inside it, a failure is
// raised as a VezError whose text is "Error thrown from <source>:<line>-><reason>"
// (or "Throw from ..." for an expected early exit); the text goes to the debug
// log when raised, and the operation catches VezError at its end.
#pragma once

#include <stdexcept>
#include <wx/string.h>

class VezError : public std::runtime_error {
public:
    VezError(const wxString& text, const wxString& reason);

    const wxString& Text() const { return m_text; }
    const wxString& Reason() const { return m_reason; }

    // Builds the text, writes it to the debug log and returns the exception.
    static VezError Make(const char* prefix, const char* file, int line, const wxString& reason);

private:
    wxString m_text;
    wxString m_reason;
};

// The source name of a file path: no folder, no extension ("src/mount/mount.cpp" -> "mount").
wxString VezSourceName(const char* file);

#define ERROR_INFO(reason) VezError::Make("Error thrown from ", __FILE__, __LINE__, (reason))
#define THROW_INFO(reason) VezError::Make("Throw from ", __FILE__, __LINE__, (reason))
