/*
 * Turns text into time-stamped lines and writes them to the current log file, and to stderr as
 * well when an environment variable asks for it. StartFile closes and opens the file; LogBytes
 * builds its text and hands it to Append, which does the writing. One mutex guards the file, its
 * path and the time of the last line. The enabled flag is atomic and is tested before the lock is
 * taken, so logging to a disabled log costs no locking.
 */
#include "core/debuglog.h"

#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/filename.h>

#include "core/app_services.h"
#include "core/vez_clock.h"

DebugLog gDebugLog;

namespace {
// The environment is read once, at the first call, so later changes to the variable have no
// effect. Just the exact value "1" counts; "10" or "true" does not.
bool DebuggerOutputWanted() {
    static const bool wanted = [] {
        const char* v = getenv("VEZ_DEBUG_STDERR");
        return v && v[0] == '1' && v[1] == 0;
    }();
    return wanted;
}
}  // namespace

DebugLog::DebugLog() : m_lastWriteTime(TheClock().Now()) {}

DebugLog::~DebugLog() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file) {
        fflush(m_file);
        fclose(m_file);
        m_file = nullptr;
    }
}

bool DebugLog::StartFile(const wxString&, bool enable, bool /*forceNewFile*/) {
    // Carries the path out of the locked block, so that the message box opens with the lock
    // released; other threads that log would otherwise wait until the user closes it.
    wxString failedPath;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_enabled || enable) {
            if (m_file) {
                fflush(m_file);
                fclose(m_file);
                m_file = nullptr;
            }
            m_enabled = false;
        }
        // An enabled log always has a file to write to: the one just closed,
        // if any, is followed by a new one.
        if (enable) {
            wxDateTime now = TheClock().Now();
            wxFileName fn(LogFolder(), "VEZ2_DebugLog" + now.Format("_%Y-%m-%d") + now.Format("_%H%M%S") + ".txt");
            m_path = fn.GetFullPath();
            m_file = fopen(m_path.fn_str(), "a");
            if (!m_file) failedPath = m_path;
        }
        m_enabled = enable;
    }
    if (!failedPath.empty())
        Services().MessageBox(wxString::Format("unable to open file %s", failedPath), "Message", 0);
    return m_enabled;
}

wxString DebugLog::FormatLine(const wxDateTime& now, long long deltaMs, const wxString& text) {
    // A clock that was set back gives a negative difference, which is shown as 0. Otherwise 1234
    // ms becomes "01.234" and 65000 ms "65.000", as seconds are not carried into minutes.
    if (deltaMs < 0) deltaMs = 0;
    return wxString::Format("%s %02lld.%03lld %lu %s", now.Format("%H:%M:%S.%l"), deltaMs / 1000, deltaMs % 1000,
                            static_cast<unsigned long>(syscall(SYS_gettid)), text);
}

wxString DebugLog::Append(const wxString& text) {
    if (!m_enabled) return text;
    // The clock is read under the lock, so that each difference is taken from the line written
    // just before, whichever thread wrote it.
    std::lock_guard<std::mutex> guard(m_lock);
    wxDateTime now = TheClock().Now();
    long long delta = (now - m_lastWriteTime).GetMilliseconds().GetValue();
    m_lastWriteTime = now;
    wxString line = FormatLine(now, delta, text);
    wxScopedCharBuffer utf8 = line.utf8_str();
    if (m_file) {
        fwrite(utf8.data(), 1, utf8.length(), m_file);
        fflush(m_file);
    }
    if (DebuggerOutputWanted()) fwrite(utf8.data(), 1, utf8.length(), stderr);
    return text;
}

wxString DebugLog::LogBytes(const wxString& prefix, const unsigned char* bytes, size_t count) {
    if (!m_enabled) return wxEmptyString;
    wxString text = prefix + " - ";
    for (size_t i = 0; i < count; i++) {
        // Bytes outside printable ASCII show as '?', so a line break in the data cannot split the
        // line: 0x41 0x0A gives "41 (A) 0A (?) ".
        unsigned char c = bytes[i];
        text += wxString::Format("%2.2X (%c) ", c, (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?');
    }
    text += "\n";
    return Append(text);
}

bool DebugLog::FlushFile() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_enabled && m_file) return fflush(m_file) == 0;
    return true;
}

bool DebugLog::SetEnabled(bool enabled) {
    // The file stays open, so enabling again goes on in the same file.
    bool prev = m_enabled;
    m_enabled = enabled;
    return prev;
}

bool DebugLog::ChangeFolder(const wxString& folder) {
    bool wasEnabled = m_enabled;
    bool ok = true;
    if (!StoreLogFolder(folder)) {
        Services().MessageBox(wxString::Format("invalid folder name %s, debug log folder unchanged", folder), "Message",
                              0);
        ok = false;
    }
    // Runs after a refused folder too: an enabled log then goes on in a new file, and a disabled
    // one stays disabled.
    StartFile("debug", wasEnabled, true);
    return ok;
}

wxString DebugLog::FilePath() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_path;
}

void DebugLog::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file) {
        fclose(m_file);
        m_file = nullptr;
    }
    m_enabled = false;
    m_path.clear();
    ForgetFolder();
    m_lastWriteTime = TheClock().Now();
}
