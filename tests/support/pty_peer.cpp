/*
 * Gives serial code a pseudo-terminal in place of a device. A test opens a PtyPeer, links its
 * slave path into a SerialDeviceFolder, lets the code under test open that name, and talks to it
 * through the master. The folder setting is shared by the whole process, so these objects must be
 * destroyed in reverse order of creation when they are nested.
 */
#include "pty_peer.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <wx/filename.h>

#include "core/serial_port.h"
#include "test_env.h"

namespace vez::test {

PtyPeer::PtyPeer() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) return;
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        close(m_master);
        // Back to -1, so Ok() reports the failure and the destructor does not close the descriptor
        // again.
        m_master = -1;
        return;
    }
    m_slave = ptsname(m_master);
}

PtyPeer::~PtyPeer() {
    if (m_master >= 0) close(m_master);
}

std::string PtyPeer::Read(size_t count, int timeoutMs) {
    std::string out;
    while (out.size() < count) {
        struct pollfd pfd = {m_master, POLLIN, 0};
        int r = poll(&pfd, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        // A timeout, an error or a hang-up without data ends the read, and the bytes received so
        // far are returned.
        if (r <= 0 || !(pfd.revents & POLLIN)) break;
        char buf[256];
        // Never takes more than was asked for, so later bytes wait for the next call: a count of
        // 300 is read as at most 256 and then the rest.
        ssize_t n = read(m_master, buf, std::min(sizeof(buf), count - out.size()));
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

void PtyPeer::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

SerialDeviceFolder::SerialDeviceFolder() {
    m_folder = (TempHome() + "/dev").ToStdString();
    wxFileName::Mkdir(m_folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    m_prev = SetSerialDeviceFolder(m_folder);
}

SerialDeviceFolder::~SerialDeviceFolder() {
    SetSerialDeviceFolder(m_prev);
}

void SerialDeviceFolder::Link(const std::string& name, const std::string& target) {
    // symlink fails on an existing name, so an old link is removed first; this lets a test point a
    // name at another device.
    unlink(Path(name).c_str());
    if (symlink(target.c_str(), Path(name).c_str()) != 0) abort();
}

void SerialDeviceFolder::File(const std::string& name, const std::string& text) {
    std::ofstream(Path(name)) << text;
}

std::string SerialDeviceFolder::Path(const std::string& name) const {
    return m_folder + "/" + name;
}

}  // namespace vez::test
