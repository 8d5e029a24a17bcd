// The far end of a serial line for tests: a pseudo-terminal whose slave a
// device folder offers as a serial port, and whose master the test (or a
// peer thread) reads and writes.
#pragma once

#include <string>
#include <wx/string.h>

namespace vez::test {

class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool Ok() const { return m_master >= 0; }
    int MasterFd() const { return m_master; }
    // The slave's path (/dev/pts/N).
    const std::string& SlavePath() const { return m_slave; }
    // Up to count bytes, waiting at most timeoutMs for each one.
    std::string Read(size_t count, int timeoutMs = 2000);
    void Write(const std::string& bytes);

private:
    int m_master = -1;
    std::string m_slave;
};

// A folder in the temporary home that serves as the serial device folder for
// its lifetime (SetSerialDeviceFolder); Link puts a name in it that points to
// a path.
class SerialDeviceFolder {
public:
    SerialDeviceFolder();
    ~SerialDeviceFolder();
    void Link(const std::string& name, const std::string& target);
    void File(const std::string& name, const std::string& text = "");
    std::string Path(const std::string& name) const;

private:
    std::string m_folder;
    wxString m_prev;
};

}  // namespace vez::test
