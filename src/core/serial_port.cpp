/*
 * Drives a tty through termios and reports failure as a true result. Connect accepts only a name
 * found by a new scan of the device folder, opens and locks that node, then applies raw mode and
 * the line settings; Send and Receive work on the descriptor this leaves in m_fd. RTS and DTR
 * changes pass the same descriptor to a replaceable SerialLines object. Inside the port's bool
 * operations a failure is thrown as VezError and caught before they return. The hooks are
 * process-wide, while the descriptor and time-out belong to one port object.
 */
#include "core/serial_port.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "core/debuglog.h"
#include "core/maker_hook.h"
#include "core/vez_error.h"

namespace {

// Guards gLines and gDeviceFolder. It is released before the caller uses the line object, so an
// installed SerialLines must stay alive until it is replaced and calls already in it have
// returned.
std::mutex gHookLock;
MakerHook<SerialPort> gMaker;
SerialLines gDefaultLines;
SerialLines* gLines = nullptr;
wxString gDeviceFolder;

wxString DeviceFolder() {
    std::lock_guard<std::mutex> guard(gHookLock);
    return gDeviceFolder.empty() ? wxString("/dev") : gDeviceFolder;
}

SerialLines& Lines() {
    std::lock_guard<std::mutex> guard(gHookLock);
    return gLines ? *gLines : gDefaultLines;
}

// Names of the device kinds that are serial lines.
bool HasSerialName(const std::string& name) {
    static const char* const kPrefixes[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "ttymxc", "ttyO", "rfcomm"};
    for (const char* prefix : kPrefixes) {
        size_t n = strlen(prefix);
        // At least one digit and nothing else must follow the prefix: ttyUSB0 passes, while a bare
        // ttyS and ttySAC0 fail.
        if (name.size() > n && name.compare(0, n, prefix) == 0 &&
            std::all_of(name.begin() + n, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

// The legacy "ttyS" nodes exist whether or not a UART is behind them; the
// kernel gives the type of the UART it found, 0 when none.
bool LegacyPortPresent(const std::string& name) {
    FILE* f = fopen(("/sys/class/tty/" + name + "/type").c_str(), "r");
    // Without a type file nothing shows that the port is absent, so it stays in the list; a type
    // of 0, or one that cannot be read as a number, drops it.
    if (!f) return true;
    int type = 0;
    bool present = fscanf(f, "%d", &type) == 1 && type != 0;
    fclose(f);
    return present;
}

// A character device of the tty kind: a serial driver's node or the slave of
// a pseudo-terminal, not some other device under a serial-looking name.
bool IsTtyDevice(dev_t rdev) {
    unsigned maj = major(rdev);
    if (maj >= 136 && maj <= 143) return true;  // pseudo-terminal slaves
    char link[512];
    std::string sys = "/sys/dev/char/" + std::to_string(maj) + ":" + std::to_string(minor(rdev));
    // readlink adds no terminating NUL, so one byte is kept back for it. For device 188:0 the link
    // read is /sys/dev/char/188:0, and its target must contain a tty folder.
    ssize_t n = readlink(sys.c_str(), link, sizeof(link) - 1);
    if (n <= 0) return false;
    link[n] = 0;
    return strstr(link, "/tty/") != nullptr;
}

speed_t BaudCode(int baud) {
    static const struct {
        int baud;
        speed_t code;
    } kRates[] = {{50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
                  {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
                  {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
                  {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& rate : kRates)
        if (rate.baud == baud) return rate.code;
    // B0 stands for a rate missing from the table, such as 250000, and makes Connect fail.
    return B0;
}

class SerialPortTermios : public SerialPort {
public:
    ~SerialPortTermios() override {
        if (m_fd >= 0) close(m_fd);
    }

    wxArrayString GetSerialPortList() override {
        wxArrayString list;
        std::string folder = DeviceFolder().ToStdString();
        DIR* dir = opendir(folder.c_str());
        if (!dir) return list;
        std::vector<std::string> names;
        while (struct dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (!HasSerialName(name)) continue;
            struct stat st;
            std::string path = folder + "/" + name;
            if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || !IsTtyDevice(st.st_rdev)) continue;
            if (name.compare(0, 4, "ttyS") == 0 && !LegacyPortPresent(name)) continue;
            names.push_back(name);
        }
        closedir(dir);
        // ttyS2 before ttyS10
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            // Shorter names come first across all kinds, so ttyS10 precedes ttyUSB0; equal lengths
            // compare as text.
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        for (const auto& name : names) list.Add(name);
        return list;
    }

    // Once the open succeeds the descriptor stays in m_fd even if a setting is then refused, until
    // the next Connect, a Disconnect or the destructor closes it.
    bool Connect(const wxString& portName, int baud, int dataBits, int stopBits, int parity, bool rtsHandshake,
                 bool) override {
        bool bError = false;
        try {
            // an open port of this object would refuse the new open
            if (m_fd >= 0) {
                close(m_fd);
                m_fd = -1;
            }
            m_fd = OpenListed(portName);
            if (m_fd < 0) throw ERROR_INFO("SerialPortWin32: CreateFile(" + portName + ") failed");

            struct termios tio;
            if (tcgetattr(m_fd, &tio) != 0) throw ERROR_INFO("SerialPortWin32: GetCommState failed");
            // cfmakeraw comes first because it sets eight data bits and turns parity off itself,
            // which would undo the choices made below.
            cfmakeraw(&tio);
            // CLOCAL ignores the carrier line, so a device that does not drive it can still be
            // used; HUPCL drops the modem lines at the last close.
            tio.c_cflag |= CLOCAL | CREAD | HUPCL;
            speed_t code = BaudCode(baud);
            tio.c_cflag &= ~CSIZE;
            switch (dataBits) {
                case 5:
                    tio.c_cflag |= CS5;
                    break;
                case 6:
                    tio.c_cflag |= CS6;
                    break;
                case 7:
                    tio.c_cflag |= CS7;
                    break;
                case 8:
                    tio.c_cflag |= CS8;
                    break;
                default:
                    // An unsupported value is noted as B0, so the one check before tcsetattr
                    // rejects it and the device keeps its settings.
                    code = B0;
                    break;
            }
            tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
            switch (parity) {
                case 0:
                    break;
                case 1:
                    tio.c_cflag |= PARENB | PARODD;
                    break;
                case 2:
                    tio.c_cflag |= PARENB;
                    break;
                case 3:
                    // With CMSPAR the parity bit is constant: PARODD makes it 1 (mark), and
                    // without PARODD it is 0 (space).
                    tio.c_cflag |= PARENB | PARODD | CMSPAR;
                    break;
                case 4:
                    tio.c_cflag |= PARENB | CMSPAR;
                    break;
                default:
                    code = B0;
                    break;
            }
            if (stopBits == 1)
                tio.c_cflag &= ~CSTOPB;
            else if (stopBits == 2)
                tio.c_cflag |= CSTOPB;
            else
                throw ERROR_INFO("SerialPortWin32: invalid stopBits");
            if (rtsHandshake)
                tio.c_cflag |= CRTSCTS;
            else
                tio.c_cflag &= ~CRTSCTS;
            // A read returns as soon as one byte is there, with whatever has arrived; time-outs
            // are left to the poll in Receive.
            tio.c_cc[VMIN] = 1;
            tio.c_cc[VTIME] = 0;
            if (code == B0 || cfsetispeed(&tio, code) != 0 || cfsetospeed(&tio, code) != 0 ||
                tcsetattr(m_fd, TCSANOW, &tio) != 0)
                throw ERROR_INFO("SerialPortWin32: SetCommState failed");
        } catch (const VezError&) {
            bError = true;
        }
        return bError;
    }

    bool Disconnect() override {
        bool bError = false;
        try {
            // m_fd is cleared before the close, so the destructor cannot close the same number
            // again after a failure. Disconnecting a closed port counts as a failure.
            int fd = m_fd;
            m_fd = -1;
            if (fd < 0 || close(fd) != 0) throw ERROR_INFO("SerialPortWin32: CloseHandle failed");
        } catch (const VezError&) {
            bError = true;
        }
        return bError;
    }

    bool Send(const unsigned char* data, unsigned count) override {
        bool bError = false;
        try {
            gDebugLog.LogBytes("Sending", data, count);
            if (m_fd < 0) throw ERROR_INFO("SerialPortWin32: WriteFile failed");
            unsigned written = 0;
            while (written < count) {
                // write may take only part of the data: if 6 of 10 bytes go out, the next call
                // sends 4 from data + 6.
                ssize_t n = write(m_fd, data + written, count - written);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw ERROR_INFO("SerialPortWin32: WriteFile failed");
                if (n == 0) break;
                written += static_cast<unsigned>(n);
            }
            if (written != count) throw ERROR_INFO("SerialPortWin32: nBytesWritten != count");
        } catch (const VezError&) {
            bError = true;
        }
        return bError;
    }

    bool SetReceiveTimeout(int timeoutMs) override {
        bool bError = false;
        try {
            if (m_fd < 0 || timeoutMs < 0) throw ERROR_INFO("SerialPortWin32: unable to set serial port timeouts");
            m_timeoutMs = timeoutMs;
        } catch (const VezError&) {
            bError = true;
        }
        return bError;
    }

    bool Receive(unsigned char* data, unsigned count) override {
        bool bError = false;
        try {
            if (m_fd < 0) throw ERROR_INFO("SerialPortWin32: Readfile Failed");
            using Steady = std::chrono::steady_clock;
            // One deadline covers the whole buffer: with 500 ms, a first byte after 400 ms leaves
            // 100 ms for all the others.
            const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(m_timeoutMs);
            unsigned received = 0;
            while (received < count) {
                int waitMs = -1;
                if (m_timeoutMs > 0) {
                    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
                    // round up so that the wait never ends before the time-out
                    if (deadline > Steady::now() && left == 0) left = 1;
                    // Bytes already read stay in data, but the count check below turns the short
                    // result into a failure.
                    if (left <= 0) break;
                    waitMs = static_cast<int>(left);
                }
                struct pollfd pfd = {m_fd, POLLIN, 0};
                int r = poll(&pfd, 1, waitMs);
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) throw ERROR_INFO("SerialPortWin32: Readfile Failed");
                if (r == 0) continue;  // the deadline check ends the loop
                if (!(pfd.revents & POLLIN)) {
                    // the other end hung up: nothing more arrives before the time-out
                    if (m_timeoutMs > 0) std::this_thread::sleep_until(deadline);
                    break;
                }
                ssize_t n = read(m_fd, data + received, count - received);
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                if (n < 0) throw ERROR_INFO("SerialPortWin32: Readfile Failed");
                received += static_cast<unsigned>(n);
            }
            if (received != count) throw ERROR_INFO("SerialPortWin32: recieveCount != count");
            gDebugLog.LogBytes("Received", data, count);
        } catch (const VezError&) {
            bError = true;
        }
        return bError;
    }

    bool SetRTS(bool asserted) override { return EscapeFunction(asserted ? SerialLines::SETRTS : SerialLines::CLRRTS); }
    bool SetDTR(bool asserted) override { return EscapeFunction(asserted ? SerialLines::SETDTR : SerialLines::CLRDTR); }

private:
    bool EscapeFunction(int code) {
        bool bError = false;
        try {
            gDebugLog.LogLine("EscapeFunction(0x%x)", code);
            // The line object is looked up on each call, so a newly installed one also serves
            // ports that are already open.
            if (m_fd < 0 || Lines().Apply(m_fd, code)) throw ERROR_INFO("SerialPortWin32: EscapeCommFunction failed");
        } catch (const VezError&) {
            bError = true;
        }
        return bError;
    }

    // Opens a port of the list: never created, not as the controlling
    // terminal, a tty, held exclusively. -1 on failure.
    int OpenListed(const wxString& portName) {
        // The exact match with a scanned name also keeps out paths such as ../sda, since the name
        // is appended to the folder below.
        if (GetSerialPortList().Index(portName) == wxNOT_FOUND) return -1;
        std::string path = (DeviceFolder() + "/" + portName).ToStdString();
        // O_NONBLOCK keeps the open from waiting for a carrier signal.
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -1;
        // The checks are repeated on the descriptor, because the node may have changed since the
        // scan. LOCK_NB makes a port locked elsewhere fail at once instead of waiting.
        struct stat st;
        // flock binds root too; TIOCEXCL keeps out other programs that do not lock
        if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ioctl(fd, TIOCEXCL) != 0) {
            close(fd);
            return -1;
        }
        // Blocking mode returns here because Send relies on write waiting for room; EAGAIN would
        // end it as a failure.
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    int m_fd = -1;
    int m_timeoutMs = 0;
};

}  // namespace

SerialPort::~SerialPort() = default;

bool SerialLines::Apply(int fd, int code) {
    // Any other code gets the DTR bit here but leaves through the default case before it is used.
    // SETRTS gives TIOCMBIS with TIOCM_RTS and CLRDTR gives TIOCMBIC with TIOCM_DTR; both requests
    // change only the named bit and leave the other line as it is.
    int bits = (code == SETRTS || code == CLRRTS) ? TIOCM_RTS : TIOCM_DTR;
    unsigned long request;
    switch (code) {
        case SETRTS:
        case SETDTR:
            request = TIOCMBIS;
            break;
        case CLRRTS:
        case CLRDTR:
            request = TIOCMBIC;
            break;
        default:
            return true;
    }
    return ModemIoctl(fd, request, &bits) != 0;
}

int SerialLines::ModemIoctl(int fd, unsigned long request, int* bits) {
    return ioctl(fd, request, bits);
}

SerialPort* CreateSerialPort() {
    return gMaker.Make([] { return new SerialPortTermios(); });
}

SerialPortMaker SetSerialPortMaker(SerialPortMaker maker) {
    return gMaker.Set(std::move(maker));
}

// The object is not owned: nothing here deletes it, and the returned pointer lets the caller put
// the former one back.
SerialLines* SetSerialLines(SerialLines* lines) {
    std::lock_guard<std::mutex> guard(gHookLock);
    SerialLines* prev = gLines;
    gLines = lines;
    return prev;
}

wxString SetSerialDeviceFolder(const wxString& folder) {
    std::lock_guard<std::mutex> guard(gHookLock);
    wxString prev = gDeviceFolder;
    gDeviceFolder = folder;
    return prev;
}
