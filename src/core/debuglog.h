// The debug log: a time-stamped trace of everything the system does, written
// from any thread. Each line carries the local time with milliseconds, the
// seconds since the previous line and the thread id, and is flushed at once.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <wx/datetime.h>
#include <wx/string.h>

#include "core/logger.h"

class DebugLog : public Logger {
public:
    DebugLog();
    ~DebugLog() override;

    // Closes an open file (with enable, also one left open by SetEnabled(false))
    // and, with enable, opens a new time-stamped file in the log folder.
    // Returns the enabled flag afterwards. name is not used in the file name;
    // forceNewFile makes no difference, as a new file is opened either way.
    bool StartFile(const wxString& name, bool enable, bool forceNewFile);

    // Formats a line (printf-style), appends "\n", writes it and returns it.
    template <typename... Args>
    wxString LogLine(const wxFormatString& format, Args... args) {
        if (!m_enabled) return wxEmptyString;
        return Append(wxString::Format(format, args...) + "\n");
    }
    wxString LogLine(const wxString& text) { return m_enabled ? Append(text + "\n") : wxString(); }

    // One line showing a byte buffer: prefix, " - ", then "%2.2X (%c) " per byte.
    wxString LogBytes(const wxString& prefix, const unsigned char* bytes, size_t count);

    // Writes one line (the text carries its own "\n"); returns the text.
    wxString Append(const wxString& text);

    bool FlushFile();
    bool SetEnabled(bool enabled);
    bool Enabled() const { return m_enabled; }
    bool ChangeFolder(const wxString& folder) override;

    // The path of the current file, empty before the first one.
    wxString FilePath() const;
    // Closes the file and forgets its path and folder, as after construction.
    void Reset();

private:
    static wxString FormatLine(const wxDateTime& now, long long deltaMs, const wxString& text);

    std::atomic<bool> m_enabled{false};
    mutable std::mutex m_lock;
    wxDateTime m_lastWriteTime;
    wxString m_path;
    FILE* m_file = nullptr;
};

extern DebugLog gDebugLog;
