// The serial AO unit against a fake port that plays the unit (the bytes of
// each command, the replies, one exchange at a time) and against a
// pseudo-terminal whose peer plays it on a real line.
#include "mount/stepguider_sxao.h"

#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <termios.h>
#include <thread>

#include "core/debuglog.h"
#include "core/device_prompts.h"
#include "core/serial_port.h"
#include "core/vez_clock.h"
#include "mount/scope_onboard_st4.h"
#include "stepguider_fixture.h"
#include "support/pty_peer.h"

using namespace aotest;
using vez::test::DebugLogText;

namespace {

// What the unit answers and what reached it; shared by the port objects.
struct UnitScript {
    // Expected to be the letter V and three digits, which form the version number: V101 connects
    // quietly, V102 connects with a warning that names 102.
    std::string version = "V101";
    char centreReply = 'K';
    // A successful unjam is answered with K, the same letter as a successful centring, and not
    // with an echo of the command R.
    char unjamReply = 'K';
    // G confirms the step and L reports that the unit is at its limit. A W may come first, in
    // which case the real answer is the byte after it.
    std::string stepReply = "G";
    // The character is '0' plus a mask of four bits, one for each direction. '5' sets two of them,
    // up and right; '?' is '0' + 15 and sets all four.
    char limitReply = '0';
    std::string pulseReply = "M";
    wxArrayString ports;
    int sendMicros = 0;  // how long each send takes, so that two threads can meet

    // Guards the records below, since a pulse from a worker thread and a step from the test's
    // thread can reach the port at the same time.
    std::mutex lock;
    std::vector<std::string> sent;
    std::vector<std::string> connects;  // "name baud data stop parity rts dtr"
    std::vector<int> timeouts;
    int disconnects = 0;
    int violations = 0;  // a command before the last reply was read, or a read with none due
};

class FakeUnitPort : public SerialPort {
public:
    explicit FakeUnitPort(UnitScript& script) : m_script(script) {}
    wxArrayString GetSerialPortList() override { return m_script.ports; }
    // Fails only for an empty name, and true means failure as in the rest of the port's methods.
    // The settings are noted even then.
    bool Connect(const wxString& name, int baud, int data, int stop, int parity, bool rts, bool dtr) override {
        std::lock_guard<std::mutex> guard(m_script.lock);
        m_script.connects.push_back(
            wxString::Format("%s %d %d %d %d %d %d", name, baud, data, stop, parity, rts, dtr).ToStdString());
        m_open = !name.empty();
        return !m_open;
    }
    bool Disconnect() override {
        std::lock_guard<std::mutex> guard(m_script.lock);
        m_script.disconnects++;
        bool wasOpen = m_open;
        m_open = false;
        // Closing a port that is not open is reported as a failure.
        return !wasOpen;
    }
    bool Send(const unsigned char* data, unsigned count) override {
        std::string cmd(reinterpret_cast<const char*>(data), count);
        // Sleeps before taking the lock. Holding it meanwhile would keep the other thread out and
        // hide the very overlap that the violation count is there to find.
        if (m_script.sendMicros) std::this_thread::sleep_for(std::chrono::microseconds(m_script.sendMicros));
        std::lock_guard<std::mutex> guard(m_script.lock);
        // Bytes still waiting mean that the previous exchange was not read to its end, so two
        // exchanges have become mixed.
        if (!m_pending.empty()) m_script.violations++;
        m_script.sent.push_back(cmd);
        m_pending = ReplyTo(cmd);
        return false;
    }
    bool SetReceiveTimeout(int ms) override {
        std::lock_guard<std::mutex> guard(m_script.lock);
        m_script.timeouts.push_back(ms);
        return false;
    }
    bool Receive(unsigned char* data, unsigned count) override {
        if (m_script.sendMicros) std::this_thread::sleep_for(std::chrono::microseconds(m_script.sendMicros));
        std::lock_guard<std::mutex> guard(m_script.lock);
        // A reply shorter than requested fails like a timeout, and its remains are dropped so that
        // they do not count against the next command. With nothing waiting at all, the read itself
        // was out of turn.
        if (m_pending.size() < count) {
            if (m_pending.empty()) m_script.violations++;
            m_pending.clear();
            return true;
        }
        memcpy(data, m_pending.data(), count);
        // Takes only the bytes asked for. From "WG" a one-byte read gets the W and leaves the G
        // for the next read.
        m_pending.erase(0, count);
        return false;
    }
    bool SetRTS(bool) override { return true; }
    bool SetDTR(bool) override { return true; }

private:
    std::string ReplyTo(const std::string& cmd) const {
        // The first letter alone selects the reply. G and M are followed by a direction letter and
        // five digits, which the tests check in the list of sent commands.
        switch (cmd[0]) {
            case 'V':
                return m_script.version;
            case 'K':
                return std::string(1, m_script.centreReply);
            case 'R':
                return std::string(1, m_script.unjamReply);
            case 'L':
                return std::string(1, m_script.limitReply);
            case 'G':
                return m_script.stepReply;
            case 'M':
                return m_script.pulseReply;
            default:
                return std::string();
        }
    }
    UnitScript& m_script;
    bool m_open = false;
    std::string m_pending;
};

class SxServices : public AoServices {
public:
    // Notes the wait and then calls the MountServices version directly, past the base class, so
    // that the wait really takes place on the test's clock. The inner block releases the lock
    // before the wait begins, so another thread can record its own meanwhile.
    bool InterruptibleSleep(int ms, bool stopEndsIt) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            waits.push_back({ms, stopEndsIt});
        }
        return MountServices::InterruptibleSleep(ms, stopEndsIt);
    }
    std::mutex lock;
    std::vector<std::pair<int, bool>> waits;
};

struct Box {
    std::string message, caption;
    long style;
};
class BoxServices : public scopetest::RecordingServices {
public:
    // Answers OK at once without opening a window, so a warning or an error cannot stop the test.
    int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow*, int, int) override {
        boxes.push_back({message.ToStdString(), caption.ToStdString(), style});
        return wxOK;
    }
    std::vector<Box> boxes;
};

class ScriptedPrompts : public DevicePrompts {
public:
    int ChooseOne(const wxString& message, const wxString& caption, const wxArrayString& entries,
                  int preselection) override {
        asked.push_back(message + "|" + caption + "|" + wxString::Format("%d", preselection));
        shown = entries;
        return answer;
    }
    // The index of the entry to choose; -1 stands for a cancelled dialog.
    int answer = -1;
    std::vector<wxString> asked;
    wxArrayString shown;
};

class StepGuiderSxAOTest : public StepGuiderTestBase {
protected:
    void SetUp() override {
        StepGuiderTestBase::SetUp();
        // Takes the place of the hooks registered by the base SetUp, so it has to come after it.
        // From here on the waits are recorded in sx.
        RegisterMountServices(&sx);
        RegisterServices(&boxes);
        RegisterDevicePrompts(&prompts);
        script.ports.Add("ttyUSB0");
        // Each port made from here on is a new object, but all of them share the one script. The
        // lambda refers to this fixture, so TearDown must put the earlier maker back before the
        // fixture is gone.
        prevMaker = SetSerialPortMaker([this]() -> SerialPort* { return new FakeUnitPort(script); });
    }
    void TearDown() override {
        SetSerialPortMaker(prevMaker);
        RegisterDevicePrompts(nullptr);
        StepGuiderTestBase::TearDown();
    }
    bool LogHas(const std::string& text) {
        // Flushes first, so that lines still held by the log are in the text that is searched.
        gDebugLog.FlushFile();
        return DebugLogText().find(text) != std::string::npos;
    }
    std::unique_ptr<StepGuiderSxAO> ConnectedUnit() {
        // With a port in the profile the connect does not ask for one. The commands sent while
        // connecting, V and K, are then cleared so that a test sees only its own.
        Profile().PutString("/stepguider/sxao/serialport", "ttyUSB0");
        auto unit = std::make_unique<StepGuiderSxAO>();
        EXPECT_FALSE(unit->Connect());
        script.sent.clear();
        return unit;
    }

    UnitScript script;
    SxServices sx;
    BoxServices boxes;
    ScriptedPrompts prompts;
    ManualClock clock;
    // Declared after the clock it points to, so it is created later and destroyed earlier.
    ScopedClock useClock{&clock};
    SerialPortMaker prevMaker;
};

TEST_F(StepGuiderSxAOTest, StepsSendTheirCountAndReadTheReplyAfterW) {
    auto unit = ConnectedUnit();
    EXPECT_EQ(unit->DeviceName(), "SXV-AO");
    script.stepReply = "WG";
    EXPECT_FALSE(unit->Step(LEFT, 12));
    EXPECT_FALSE(unit->Step(RIGHT, 7));
    EXPECT_FALSE(unit->Step(UP, 99999));
    EXPECT_FALSE(unit->Step(DOWN, 0));
    // A step command is G, a direction letter (W left, T right, N up, S down) and the count filled
    // up to five digits, so 12 to the left becomes GW00012. 99999 is the largest count that fits.
    EXPECT_EQ(script.sent, (std::vector<std::string>{"GW00012", "GT00007", "GN99999", "GS00000"}));

    MoveOutcome outcome;
    script.stepReply = "G";
    ASSERT_EQ(unit->Move(RIGHT, 3, false, &outcome), Mount::MOVE_SUCCEEDED);
    script.stepReply = "L";
    EXPECT_EQ(unit->Move(RIGHT, 2, false, &outcome), Mount::MOVE_FAILED);
    EXPECT_TRUE(LogHas("StepGuiderSxAO::step: step: at limit"));
    EXPECT_EQ(unit->CurrentPosition(RIGHT), 3);  // the failed step moved nothing
    script.stepReply = "X";
    EXPECT_TRUE(unit->Step(LEFT, 1));
    EXPECT_TRUE(LogHas("StepGuiderSxAO::step: response != cmd"));
    script.sent.clear();
    // A missing direction and a count of six digits are refused before a byte goes out; the empty
    // list below proves it.
    EXPECT_TRUE(unit->Step(NO_DIRECTION, 1));
    EXPECT_TRUE(unit->Step(LEFT, 100000));
    EXPECT_TRUE(script.sent.empty());
    // Also shows that each "WG" was read to its last byte, because a leftover G would have counted
    // against the next command.
    EXPECT_EQ(script.violations, 0);
}

TEST_F(StepGuiderSxAOTest, LimitRepliesNameTheDirectionsAtTheirLimit) {
    auto unit = ConnectedUnit();
    struct Case {
        char reply;
        bool up, down, right, left;
    } cases[] = {{'0', false, false, false, false},
                 {'5', true, false, true, false},
                 {'?', true, true, true, true},
                 {'A', false, false, false, false}};
    for (const Case& c : cases) {
        script.limitReply = c.reply;
        const bool expected[] = {c.up, c.down, c.right, c.left};
        const GUIDE_DIRECTION dirs[] = {UP, DOWN, RIGHT, LEFT};
        for (int i = 0; i < 4; i++) {
            bool atLimit = false;
            bool failed = unit->IsAtLimit(dirs[i], &atLimit);
            // 'A' lies outside the range from '0' to '?', so the query itself fails and reports no
            // direction as being at its limit.
            EXPECT_EQ(failed, c.reply == 'A') << c.reply;
            EXPECT_EQ(atLimit, expected[i]) << c.reply << " " << i;
        }
    }
    EXPECT_TRUE(LogHas("StepGuiderSxAO::IsAtLimit: invalid response \n"));
    script.limitReply = '0';
    bool atLimit = false;
    EXPECT_TRUE(unit->IsAtLimit(NO_DIRECTION, &atLimit));
    EXPECT_TRUE(LogHas("StepGuiderSxAO::step: invalid direction"));
}

TEST_F(StepGuiderSxAOTest, GuidePulsesGoOutThroughTheUnitAndWaitTheirDuration) {
    auto unit = ConnectedUnit();
    EXPECT_TRUE(unit->ST4HasGuideOutput());
    EXPECT_TRUE(unit->ST4HostAvailable());
    EXPECT_TRUE(unit->ST4NonGuiMoveAvailable());
    const int64_t start = clock.MonotonicMs();
    EXPECT_FALSE(unit->ST4PulseGuideScope(WEST, 1500));
    // The duration is read from the manual clock and not from real time. The pulse must return
    // only after its 1500 ms have passed.
    EXPECT_GE(clock.MonotonicMs() - start, 1500);
    EXPECT_EQ(script.sent, (std::vector<std::string>{"MW01500"}));
    ASSERT_EQ(sx.waits.size(), 1u);
    EXPECT_EQ(sx.waits[0], std::make_pair(1500, false));  // only a terminate ends it early

    script.sent.clear();
    // Pulses use the same five-digit field as steps, so 100000 ms cannot be expressed and is
    // refused without sending anything.
    EXPECT_TRUE(unit->ST4PulseGuideScope(NORTH, 100000));
    EXPECT_TRUE(LogHas("StepGuiderSxAO::SendLongCommand invalid count"));
    EXPECT_TRUE(unit->ST4PulseGuideScope(9, 10));
    EXPECT_TRUE(LogHas("StepGuiderSxAO::ST4PulseGuideScope(): invalid direction"));
    EXPECT_TRUE(script.sent.empty());
    script.pulseReply = "G";
    EXPECT_TRUE(unit->ST4PulseGuideScope(SOUTH, 10));
    EXPECT_TRUE(LogHas("StepGuiderSxAO::ST4PulseGuideScope(): response != cmd"));
    EXPECT_EQ(sx.waits.size(), 1u);  // refused pulses do not wait

    EXPECT_FALSE(unit->Disconnect());
    EXPECT_FALSE(unit->ST4HostAvailable());
}

TEST_F(StepGuiderSxAOTest, TheStepLimitComesFromTheProfile) {
    // Without an entry in the profile the limit is 45. The second unit is created after the entry
    // is written, so it takes the 30 for all four directions.
    EXPECT_EQ(StepGuiderSxAO().StepLimit(UP), 45);
    Profile().PutInt("/stepguider/sxao/MaxSteps", 30);
    StepGuiderSxAO unit;
    for (GUIDE_DIRECTION d : {UP, DOWN, RIGHT, LEFT}) EXPECT_EQ(unit.StepLimit(d), 30);
}

TEST_F(StepGuiderSxAOTest, ConnectIdentifiesAndCentresTheUnit) {
    struct Case {
        const char* name;
        const char* version;
        char centre, unjam;
        bool fails;
        bool warned;
        // V asks for the version and K centres the unit; R follows only when K was not confirmed.
        // A bad version reply ends the connect before anything moves, so those cases send just V.
        const char* sent;  // the commands, one letter each
    } cases[] = {
        {"version101", "V101", 'K', 'K', false, false, "VK"},   {"version102", "V102", 'K', 'K', false, true, "VK"},
        {"unjammed", "V101", 'X', 'K', false, false, "VKR"},    {"stuck", "V101", 'X', 'X', true, false, "VKR"},
        {"noVersionReply", "X101", 'K', 'K', true, false, "V"}, {"badDigit", "V1A1", 'K', 'K', true, false, "V"},
    };
    Profile().PutString("/stepguider/sxao/serialport", "ttyUSB0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.version = c.version;
        script.centreReply = c.centre;
        script.unjamReply = c.unjam;
        script.sent.clear();
        script.connects.clear();
        boxes.boxes.clear();
        StepGuiderSxAO unit;
        EXPECT_EQ(unit.Connect(), c.fails);
        EXPECT_EQ(unit.IsConnected(), !c.fails);
        std::string letters;
        // These commands have a single letter each, so joining them gives both their number and
        // their order.
        for (const auto& cmd : script.sent) letters += cmd;
        EXPECT_EQ(letters, c.sent);
        // 9600 baud, 8 data bits, 1 stop bit, no parity, and both control lines off.
        EXPECT_EQ(script.connects, (std::vector<std::string>{"ttyUSB0 9600 8 1 0 0 0"}));
        ASSERT_EQ(boxes.boxes.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(boxes.boxes[0].caption, "Warning");
            EXPECT_NE(boxes.boxes[0].message.find("(102)"), std::string::npos);
            EXPECT_EQ(boxes.boxes[0].message.find("http"), std::string::npos);
        }
        if (!c.fails) {
            EXPECT_EQ(unit.CurrentPosition(RIGHT), 0);
            EXPECT_EQ(unit.CurrentPosition(UP), 0);
        }
    }
    EXPECT_TRUE(LogHas("StepGuiderSxAO::Connect: unable to center or Unjam"));
    EXPECT_TRUE(LogHas("StepGuiderSxAO::firmwareVersion: response != cmd"));
    EXPECT_TRUE(LogHas("StepGuiderSxAO::firmwareVersion: invalid character"));
    EXPECT_TRUE(LogHas("Connecting to SX AO on port ttyUSB0"));
}

TEST_F(StepGuiderSxAOTest, ACentredUnitStartsAtZeroAndKeepsItsPort) {
    // Puts another port in front, so ttyUSB0 has index 1 and the answer 1 can be told apart from
    // simply taking the first entry.
    script.ports.Insert("ttyS0", 0);
    prompts.answer = 1;
    StepGuiderSxAO unit;
    ASSERT_FALSE(unit.Connect());  // no port yet: the chooser asks
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0], "Select serial port|Serial Port|-1");
    EXPECT_EQ(Profile().GetString("/stepguider/sxao/serialport", ""), "ttyUSB0");
    // the timeouts: replies, the centring, replies again
    EXPECT_EQ(script.timeouts, (std::vector<int>{1000, 45000, 1000}));
    MoveOutcome outcome;
    script.stepReply = "G";
    ASSERT_EQ(unit.Move(LEFT, 5, false, &outcome), Mount::MOVE_SUCCEEDED);
    ASSERT_FALSE(unit.Disconnect());
    ASSERT_FALSE(unit.Connect());
    // The new connect centres the unit again, so the 5 steps counted before the disconnect have to
    // be forgotten.
    EXPECT_EQ(unit.CurrentPosition(LEFT), 0);
    // The port chosen the first time is kept, so connecting again asks nothing.
    EXPECT_EQ(prompts.asked.size(), 1u);

    // the chooser preselects the current port; cancelling keeps it
    prompts.answer = -1;
    unit.ConfigureDevice();
    EXPECT_EQ(prompts.asked.back(), "Select serial port|Serial Port|1");
    EXPECT_EQ(unit.SerialPortName(), "ttyUSB0");
    prompts.answer = 0;
    unit.ConfigureDevice();
    EXPECT_EQ(unit.SerialPortName(), "ttyS0");
    EXPECT_EQ(Profile().GetString("/stepguider/sxao/serialport", ""), "ttyUSB0");  // saved on the next connect
}

TEST_F(StepGuiderSxAOTest, WithoutASerialPortTheConnectFails) {
    script.ports.Clear();
    StepGuiderSxAO unit;
    EXPECT_TRUE(unit.Connect());
    // With an empty list there is nothing to choose from: an error box appears in place of the
    // chooser, and the connect fails before any command is sent.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].message, "No serial ports found");
    EXPECT_EQ(boxes.boxes[0].caption, "Error");
    EXPECT_TRUE(boxes.boxes[0].style & wxICON_ERROR);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(LogHas("No Serial ports found"));
    EXPECT_TRUE(LogHas("StepGuiderSxAO::Connect: serial port connect failed"));
    EXPECT_TRUE(script.sent.empty());
}

TEST_F(StepGuiderSxAOTest, PulsesFromAWorkerAndStepsNeverInterleave) {
    auto unit = ConnectedUnit();
    // Makes each send and each receive take a moment, so that the two threads really do meet in
    // the middle of an exchange.
    script.sendMicros = 50;
    std::thread worker([&] {
        for (int i = 0; i < 200; i++) EXPECT_FALSE(unit->ST4PulseGuideScope(i % 4, 5));
    });
    for (int i = 0; i < 200; i++) EXPECT_FALSE(unit->Step(i % 2 ? LEFT : RIGHT, 1));
    // After the join no other thread touches the script, so its counts can be read without the
    // lock.
    worker.join();
    // Sending a command and reading its reply must be one undivided exchange. If a step slipped in
    // between a pulse and its reply, the port would find unread bytes and count a violation. All
    // 200 pulses and 200 steps must still arrive.
    EXPECT_EQ(script.violations, 0);
    EXPECT_EQ(script.sent.size(), 400u);
}

TEST_F(StepGuiderSxAOTest, OnARealLineThePeerSeesTheProtocol) {
    SetSerialPortMaker(prevMaker);  // the termios port
    vez::test::PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    vez::test::SerialDeviceFolder folder;
    folder.Link("ttyUSB0", peer.SlavePath());
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::string> seen;
    std::thread unitPlayer([&] {
        while (!stop) {
            // Waits at most 50 ms for a byte, so the loop gets to look at the stop flag even while
            // the line is quiet.
            std::string c = peer.Read(1, 50);
            if (c.empty()) continue;
            std::string cmd = c;
            // Steps and pulses carry six more bytes, the direction letter and five digits; the
            // other commands are complete with their first letter.
            if (c == "G" || c == "M") cmd += peer.Read(6);
            {
                std::lock_guard<std::mutex> guard(lock);
                seen.push_back(cmd);
            }
            if (c == "V")
                peer.Write("V101");
            else if (c == "K" || c == "R")
                peer.Write("K");
            else if (c == "G" || c == "M")
                peer.Write(c);
        }
    });
    Profile().PutString("/stepguider/sxao/serialport", "ttyUSB0");
    StepGuiderSxAO unit;
    EXPECT_FALSE(unit.Connect());
    // the master end reads the line settings of the slave
    struct termios tio;
    ASSERT_EQ(tcgetattr(peer.MasterFd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // None of these flags set means no parity, one stop bit and no hardware flow control.
    EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_FALSE(unit.Step(RIGHT, 12));

    // the telescope mount guided through the unit
    ScopeOnStepGuider onAo;
    // The scope object is given no reference to the unit and finds it through these globals, so
    // they must be set before it connects.
    pMount = &unit;
    pSecondaryMount = &onAo;
    ASSERT_FALSE(onAo.Connect());
    EXPECT_EQ(onAo.SendGuidePulse(EAST, 250), Mount::MOVE_SUCCEEDED);
    EXPECT_EQ(onAo.SendGuidePulse(NORTH, 40), Mount::MOVE_SUCCEEDED);
    onAo.Disconnect();
    EXPECT_FALSE(unit.Disconnect());
    // The player is stopped only after the last command has been answered, and joined before its
    // list is compared, which is why the comparison needs no lock.
    stop = true;
    unitPlayer.join();
    // Pulses sent to the scope appear as M commands of the AO unit: 250 ms east becomes MT00250
    // and 40 ms north MN00040.
    EXPECT_EQ(seen, (std::vector<std::string>{"V", "K", "GT00012", "MT00250", "MN00040"}));
}

}  // namespace
