// The termios serial port against a pseudo-terminal whose master plays the
// device; the port list and the opens come from a device folder of the test.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sys/ioctl.h>
#include <thread>
#include <utility>
#include <vector>

#include "core/debuglog.h"
#include "core/serial_port.h"
#include "support/pty_peer.h"
#include "support/test_env.h"

using vez::test::DebugLogText;
using vez::test::PtyPeer;
using vez::test::SerialDeviceFolder;

namespace {

// Overrides Apply itself, so it sees the codes before they are mapped to any ioctl. Its false
// means success.
class RecordingLines : public SerialLines {
public:
    std::vector<int> codes;
    bool Apply(int, int code) override {
        codes.push_back(code);
        return false;
    }
};

// The real code mapping with only the ioctl below it recorded.
class RecordingIoctlLines : public SerialLines {
public:
    // Holds each request with the bit mask, copied during the call because bits is only a pointer
    // to the caller's value.
    std::vector<std::pair<unsigned long, int>> calls;
    // What the replaced ioctl answers: 0 accepts the request, -1 refuses it.
    int result = 0;

protected:
    int ModemIoctl(int fd, unsigned long request, int* bits) override {
        EXPECT_GE(fd, 0);
        calls.emplace_back(request, *bits);
        return result;
    }
};

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        // A fatal failure here keeps the test body from running without a pseudo-terminal.
        ASSERT_TRUE(peer.Ok());
        // Connect takes a bare name, which is looked up in this folder, so ttyUSB0 leads to the
        // slave side of the peer.
        folder.Link("ttyUSB0", peer.SlavePath());
        port.reset(CreateSerialPort());
    }
    // Returns true on failure, as the port's own calls do, so a test that needs an open port
    // asserts false.
    bool Open(SerialPort& p, int stopBits = 1) { return p.Connect("ttyUSB0", 9600, 8, stopBits, 0, false, false); }
    // Installs the line layer, opens the port and sets and clears RTS, then
    // DTR, each expected to succeed; returns the layer that was installed.
    SerialLines* OpenAndSwitchEachLine(SerialLines& lines) {
        // The layer is installed before the open, so a line switched by Connect would be recorded
        // as well. The exact lists in the tests thus also show that connecting with both flags
        // false switches none. The caller must put prev back before its local layer is destroyed.
        SerialLines* prev = SetSerialLines(&lines);
        EXPECT_FALSE(Open(*port));
        EXPECT_FALSE(port->SetRTS(true));
        EXPECT_FALSE(port->SetRTS(false));
        EXPECT_FALSE(port->SetDTR(true));
        EXPECT_FALSE(port->SetDTR(false));
        return prev;
    }
    bool LogHas(const std::string& text) {
        // Flushes first, so that lines still buffered are in the text that is searched.
        gDebugLog.FlushFile();
        return DebugLogText().find(text) != std::string::npos;
    }

    PtyPeer peer;
    SerialDeviceFolder folder;
    // Declared last and so destroyed first, while the peer and the folder still exist.
    std::unique_ptr<SerialPort> port;
};

TEST_F(SerialPortTest, BytesGoBothWaysAndAreLogged) {
    ASSERT_FALSE(Open(*port));
    ASSERT_FALSE(port->SetReceiveTimeout(1000));
    // One printable and one unprintable byte: the log shows 0x56 as (V) and 0x01 as (?).
    const unsigned char out[] = {'V', 0x01};
    ASSERT_FALSE(port->Send(out, 2));
    // The length is given because the expected bytes are compared as a counted string, not as text
    // up to a terminator.
    EXPECT_EQ(peer.Read(2), std::string("V\x01", 2));
    // the reply comes in two pieces; one Receive collects the whole count
    std::thread reply([&] {
        peer.Write("V1");
        // The pause is far below the 1000 ms timeout, so a Receive that returned after the first
        // piece would be caught with two of four bytes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        peer.Write("01");
    });
    unsigned char in[4] = {};
    // EXPECT and not ASSERT, because leaving the test before the join would destroy a running
    // std::thread, which ends the whole process.
    EXPECT_FALSE(port->Receive(in, 4));
    reply.join();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 4), "V101");
    EXPECT_TRUE(LogHas("Sending - 56 (V) 01 (?) \n"));
    EXPECT_TRUE(LogHas("Received - 56 (V) 31 (1) 30 (0) 31 (1) \n"));
}

TEST_F(SerialPortTest, ASilentPeerFailsTheReceiveNoSoonerThanTheTimeout) {
    ASSERT_FALSE(Open(*port));
    ASSERT_FALSE(port->SetReceiveTimeout(1000));
    unsigned char c = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->Receive(&c, 1));
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower limit is exact, since giving up early would be wrong. The upper one is loose to
    // allow for a busy machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1000));
    EXPECT_LT(elapsed, std::chrono::milliseconds(5000));
    EXPECT_TRUE(LogHas("SerialPortWin32: recieveCount != count"));
}

TEST_F(SerialPortTest, APartialReplyFailsTheReceive) {
    ASSERT_FALSE(Open(*port));
    ASSERT_FALSE(port->SetReceiveTimeout(300));
    // Only two of the four bytes ever come. The call must fail, and the bytes that did arrive are
    // not logged as received.
    peer.Write("V1");
    unsigned char in[4] = {};
    EXPECT_TRUE(port->Receive(in, 4));
    EXPECT_TRUE(LogHas("SerialPortWin32: recieveCount != count"));
    EXPECT_FALSE(LogHas("Received - "));
}

TEST_F(SerialPortTest, EachLineCodeReachesItsRequestAndLine) {
    RecordingIoctlLines lines;
    SerialLines* prev = OpenAndSwitchEachLine(lines);
    // TIOCMBIS sets and TIOCMBIC clears just the bits in the mask, so each call names one line and
    // leaves the other alone. The order is that of OpenAndSwitchEachLine.
    const std::vector<std::pair<unsigned long, int>> expected = {
        {TIOCMBIS, TIOCM_RTS}, {TIOCMBIC, TIOCM_RTS}, {TIOCMBIS, TIOCM_DTR}, {TIOCMBIC, TIOCM_DTR}};
    EXPECT_EQ(lines.calls, expected);
    // an unknown code reaches no line; a refused ioctl fails the call
    lines.calls.clear();
    // The codes in use are 3 to 6, so 7 must be refused before ModemIoctl is reached.
    EXPECT_TRUE(lines.Apply(0, 7));
    EXPECT_TRUE(lines.calls.empty());
    lines.result = -1;
    EXPECT_TRUE(port->SetDTR(true));
    // The port lives in the fixture and outlasts lines, so the earlier layer goes back before this
    // local ends.
    SetSerialLines(prev);
    EXPECT_TRUE(LogHas("SerialPortWin32: EscapeCommFunction failed"));
}

TEST_F(SerialPortTest, LineSettingsAndTheirRefusals) {
    EXPECT_TRUE(Open(*port, 3));
    EXPECT_TRUE(LogHas("SerialPortWin32: invalid stopBits"));
    // the failed connect left the port open; the next connect closes it first
    ASSERT_FALSE(Open(*port, 2));
    // Reconnects without a Disconnect, with another speed and other settings, and must succeed.
    EXPECT_FALSE(port->Connect("ttyUSB0", 2400, 7, 1, 2, false, false));
    // 12345 is no standard termios speed, so the failure comes from applying the settings and not
    // from the open.
    EXPECT_TRUE(port->Connect("ttyUSB0", 12345, 8, 1, 0, false, false));
    EXPECT_TRUE(LogHas("SerialPortWin32: SetCommState failed"));
}

TEST_F(SerialPortTest, DisconnectTwiceReportsTheSecond) {
    ASSERT_FALSE(Open(*port));
    EXPECT_FALSE(port->Disconnect());
    EXPECT_TRUE(port->Disconnect());
    EXPECT_TRUE(LogHas("SerialPortWin32: CloseHandle failed"));
    const unsigned char b = 'x';
    // A closed port refuses to send and does not pretend that the byte went out.
    EXPECT_TRUE(port->Send(&b, 1));
}

TEST_F(SerialPortTest, ASecondObjectOnTheSameDeviceFailsAtTheOpen) {
    ASSERT_FALSE(Open(*port));
    std::unique_ptr<SerialPort> other(CreateSerialPort());
    // Both objects belong to one process, so the refusal does not depend on a second program
    // holding the device.
    EXPECT_TRUE(Open(*other));
    EXPECT_TRUE(LogHas("SerialPortWin32: CreateFile(ttyUSB0) failed"));
    // once the first lets go, the device can be opened again
    ASSERT_FALSE(port->Disconnect());
    EXPECT_FALSE(Open(*other));
}

TEST_F(SerialPortTest, RtsAndDtrGoThroughTheLineLayer) {
    RecordingLines lines;
    SerialLines* prev = OpenAndSwitchEachLine(lines);
    SetSerialLines(prev);
    // The codes in call order: RTS on is 3, RTS off 4, DTR on 5 and DTR off 6.
    EXPECT_EQ(lines.codes, (std::vector<int>{3, 4, 5, 6}));
    for (const char* line :
         {"EscapeFunction(0x3)", "EscapeFunction(0x4)", "EscapeFunction(0x5)", "EscapeFunction(0x6)"})
        EXPECT_TRUE(LogHas(line)) << line;
    // a pseudo-terminal has no modem lines: the real layer fails
    EXPECT_TRUE(port->SetRTS(true));
    EXPECT_TRUE(LogHas("SerialPortWin32: EscapeCommFunction failed"));
}

TEST_F(SerialPortTest, TheListHoldsOnlyTheFoldersSerialTtys) {
    PtyPeer second;
    ASSERT_TRUE(second.Ok());
    folder.Link("ttyACM3", second.SlavePath());
    folder.File("ttyUSB1", "");                // a regular file under a serial name
    folder.Link("ttyUSB2", "/dev/null");       // a device, but no tty
    folder.Link("console", peer.SlavePath());  // a tty, but not under a serial name
    folder.File("notes.txt", "");
    wxArrayString list = port->GetSerialPortList();
    ASSERT_EQ(list.size(), 2u);
    // Linked after ttyUSB0 yet listed before it, so the list does not follow the order of
    // creation.
    EXPECT_EQ(list[0], "ttyACM3");
    EXPECT_EQ(list[1], "ttyUSB0");

    const unsigned char b = 'x';
    // Connect must refuse what the list leaves out, and also a name with a path in it and one that
    // does not exist.
    for (const char* name : {"ttyUSB1", "ttyUSB2", "console", "notes.txt", "../dev/ttyUSB0", "ttyUSB9"}) {
        EXPECT_TRUE(port->Connect(name, 9600, 8, 1, 0, false, false)) << name;
        // No connect in this test succeeds, so there is never an open port to send through.
        EXPECT_TRUE(port->Send(&b, 1)) << name;
    }
    // Neither the regular file nor the terminal may have received the byte.
    EXPECT_EQ(vez::test::ReadFileText(folder.Path("ttyUSB1")), "");
    EXPECT_EQ(peer.Read(1, 100), "");
}

TEST(SerialPortFactory, TheTestHookMakesThePorts) {
    // Only the type matters, as the dynamic_cast below looks for it. The methods just report
    // failure.
    struct Marker : public SerialPort {
        wxArrayString GetSerialPortList() override { return {}; }
        bool Connect(const wxString&, int, int, int, int, bool, bool) override { return true; }
        bool Disconnect() override { return true; }
        bool Send(const unsigned char*, unsigned) override { return true; }
        bool SetReceiveTimeout(int) override { return true; }
        bool Receive(unsigned char*, unsigned) override { return true; }
        bool SetRTS(bool) override { return true; }
        bool SetDTR(bool) override { return true; }
    };
    int made = 0;
    // The maker refers to the local counter, so it must be uninstalled before the test returns.
    SerialPortMaker prev = SetSerialPortMaker([&]() -> SerialPort* {
        ++made;
        return new Marker;
    });
    std::unique_ptr<SerialPort> fake(CreateSerialPort());
    SetSerialPortMaker(prev);
    EXPECT_EQ(made, 1);
    EXPECT_NE(dynamic_cast<Marker*>(fake.get()), nullptr);
    // With the earlier maker back, the factory must no longer give a Marker.
    std::unique_ptr<SerialPort> real(CreateSerialPort());
    EXPECT_EQ(dynamic_cast<Marker*>(real.get()), nullptr);
}

}  // namespace
