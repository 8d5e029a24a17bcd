/*
 * Drives an AO unit over a serial line with one-letter commands, each answered by a character that
 * is checked before the result is used. Steps, guide pulses and limit queries all pass through
 * SendThenReceive, which holds m_exchangeLock from sending to receiving so that no other thread's
 * command can take the reply. Connect opens the port, reads the firmware version and centres the
 * unit before the base class connects. VezErrors are caught inside each method, and the operations
 * return true on error.
 */
#include "mount/stepguider_sxao.h"

#include <cstdio>
#include <wx/evtloop.h>
#include <wx/intl.h>

#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/device_prompts.h"
#include "core/serial_port.h"
#include "core/vez_error.h"
#include "mount/mount_services.h"

namespace {

const char kPortKey[] = "/stepguider/sxao/serialport";
const char kMaxStepsKey[] = "/stepguider/sxao/MaxSteps";
const int kDefaultMaxSteps = 45;
const int kReplyTimeoutMs = 1000;
// Used only for the centre and unjam commands; other replies get kReplyTimeoutMs.
const int kCenterTimeoutMs = 45000;
// The largest number that fits the five digits of a long command.
const unsigned kMaxCount = 99999;

// Lets the windows repaint during the connect's exchanges. No user input is
// handled: a click could choose another unit and delete this one mid-exchange.
void YieldWithoutInput() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT);
}

// The unit's letter for a direction; 0 for none.
unsigned char UnitLetter(int direction) {
    switch (direction) {
        case UP:
            return 'N';
        case DOWN:
            return 'S';
        case RIGHT:
            return 'T';
        case LEFT:
            return 'W';
        default:
            return 0;
    }
}

// Null when there is no configuration, so callers must test the result; the constructor then uses
// an empty port name and the default travel.
ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}

}  // namespace

StepGuiderSxAO::StepGuiderSxAO() : m_pSerialPort(CreateSerialPort()) {
    m_Name = "SXV-AO";
    ConfigBranch* profile = Profile();
    m_serialPortName = profile ? profile->GetString(kPortKey, "") : wxString();
    m_maxSteps = profile ? profile->GetInt(kMaxStepsKey, kDefaultMaxSteps) : kDefaultMaxSteps;
}

StepGuiderSxAO::~StepGuiderSxAO() = default;

// The user is asked for a port only when no name is stored. The first stage that fails skips the
// rest, apart from centring, which has a second attempt.
bool StepGuiderSxAO::Connect() {
    bool bError = false;
    try {
        if (!m_pSerialPort) throw ERROR_INFO("StepGuiderSxAO::Connect: serial port is NULL");
        if (m_serialPortName.empty()) ConfigureDevice();
        gDebugLog.LogLine("Connecting to SX AO on port %s", m_serialPortName);
        if (m_pSerialPort->Connect(m_serialPortName, 9600, 8, 1, 0, false, false))
            throw ERROR_INFO("StepGuiderSxAO::Connect: serial port connect failed");
        YieldWithoutInput();
        // The name is saved only once the port has opened, so a choice that cannot be opened does
        // not replace the stored one.
        if (ConfigBranch* profile = Profile()) profile->PutString(kPortKey, m_serialPortName);
        if (m_pSerialPort->SetReceiveTimeout(kReplyTimeoutMs))
            throw ERROR_INFO("StepGuiderSxAO::Connect: SetReceiveTimeout failed");
        YieldWithoutInput();
        unsigned version = 0;
        if (firmwareVersion(&version)) throw ERROR_INFO("StepGuiderSxAO::Connect: unable to get firmware version");
        gDebugLog.LogLine("AO firmware version %u", version);
        if (version >= 102) {
            ShowMessageBox(wxString::Format(_("This version of AO firmware (%03u) limits the travel range of the AO, "
                                              "and may cause\ncalibration to fail. It is recommended to load "
                                              "firmware version 101 or earlier.\n"),
                                            version) +
                               _("The AO utility of the unit's maker, version 104 or newer, contains firmware "
                                 "version 101.\nIt can be had from the maker's download page."),
                           _("Warning"), wxOK);
        }
        YieldWithoutInput();
        // Unjam is tried only when Center fails. Whichever succeeds zeroes the position counters,
        // on which Move bases its limits.
        if (Center()) {
            YieldWithoutInput();
            if (Unjam()) throw ERROR_INFO("StepGuiderSxAO::Connect: unable to center or Unjam");
        }
        YieldWithoutInput();
        if (StepGuider::Connect()) throw ERROR_INFO("StepGuiderSxAO::Connect: StepGuider::Connect failed");
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

bool StepGuiderSxAO::Disconnect() {
    bool bError = false;
    try {
        if (StepGuider::Disconnect()) throw ERROR_INFO("StepGuiderSxAO::Disconnect: StepGuider::Disconnect failed");
        // Closing the port waits here until an exchange running on another thread has finished.
        std::lock_guard<std::recursive_mutex> guard(m_exchangeLock);
        if (m_pSerialPort->Disconnect()) throw ERROR_INFO("StepGuiderSxAO::serial port disconnect failed");
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

// Only m_serialPortName can change here. Cancelling, or having no ports, keeps the old name, and
// the error is not passed on to the caller.
void StepGuiderSxAO::ConfigureDevice() {
    try {
        wxArrayString ports = m_pSerialPort->GetSerialPortList();
        if (ports.empty()) {
            ShowMessageBox(_("No serial ports found"), _("Error"), wxOK | wxICON_ERROR);
            throw ERROR_INFO("No Serial ports found");
        }
        int choice =
            Prompts().ChooseOne(_("Select serial port"), _("Serial Port"), ports, ports.Index(m_serialPortName));
        if (choice >= 0 && choice < static_cast<int>(ports.size())) m_serialPortName = ports[choice];
    } catch (const VezError&) {
    }
}

bool StepGuiderSxAO::SendThenReceive(unsigned char sendChar, unsigned char* receivedChar) {
    bool bError = false;
    try {
        // The mutex must be recursive: firmwareVersion and Center already hold it when they arrive
        // here, and a plain one would deadlock.
        std::lock_guard<std::recursive_mutex> guard(m_exchangeLock);
        if (m_pSerialPort->Send(&sendChar, 1)) throw ERROR_INFO("StepGuiderSxAO::SendThenReceive serial send failed");
        if (m_pSerialPort->Receive(receivedChar, 1))
            throw ERROR_INFO("StepGuiderSxAO::SendThenReceive serial receive failed");
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

bool StepGuiderSxAO::SendThenReceive(const unsigned char* buffer, unsigned count, unsigned char* receivedChar) {
    bool bError = false;
    try {
        std::lock_guard<std::recursive_mutex> guard(m_exchangeLock);
        if (m_pSerialPort->Send(buffer, count)) throw ERROR_INFO("StepGuiderSxAO::SendThenReceive serial send failed");
        if (m_pSerialPort->Receive(receivedChar, 1))
            throw ERROR_INFO("StepGuiderSxAO::SendThenReceive serial receive failed");
        // A leading 'W' is not the answer, so it is dropped and the next character takes its
        // place. Only one is skipped; a second 'W' would go back to the caller and fail its check.
        if (*receivedChar == 'W' && m_pSerialPort->Receive(receivedChar, 1))
            throw ERROR_INFO("StepGuiderSxAO::step: Error reading another character after 'W'");
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

bool StepGuiderSxAO::SendShortCommand(unsigned char command, unsigned char* response) {
    return SendThenReceive(command, response);
}

// The command is a letter, a parameter and five digits padded with zeros: 'G', 'N' and 12 become
// GN00012. Seven characters are sent, and the eighth byte of the buffer holds only the terminator.
// A negative number that a caller has cast to unsigned becomes huge, so the range test refuses it.
bool StepGuiderSxAO::SendLongCommand(unsigned char command, unsigned char parameter, unsigned count,
                                     unsigned char* response) {
    bool bError = false;
    try {
        if (count > kMaxCount) throw ERROR_INFO("StepGuiderSxAO::SendLongCommand invalid count");
        char buffer[8];
        int len = snprintf(buffer, sizeof(buffer), "%c%c%5.5d", command, parameter, static_cast<int>(count));
        if (len < 0) throw ERROR_INFO("StepGuiderSxAO::SendLongCommand snprintf failed");
        if (len > 7) throw ERROR_INFO("StepGuiderSxAO::SendLongCommand snprintf buffer to small");
        if (SendThenReceive(reinterpret_cast<unsigned char*>(buffer), 7, response))
            throw ERROR_INFO("StepGuiderSxAO::SendLongCommand SendThenReceive failed");
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

// The unit must echo the 'V' and then send three digits. The version stays 0 unless all three are
// valid.
bool StepGuiderSxAO::firmwareVersion(unsigned* version) {
    bool bError = false;
    *version = 0;
    try {
        // the version and its digits are one exchange
        std::lock_guard<std::recursive_mutex> guard(m_exchangeLock);
        const unsigned char cmd = 'V';
        unsigned char response = 0;
        if (SendThenReceive(cmd, &response))
            throw ERROR_INFO("StepGuiderSxAO::firmwareVersion: SendThenReceive failed");
        if (response != cmd) throw ERROR_INFO("StepGuiderSxAO::firmwareVersion: response != cmd");
        unsigned char digits[3];
        if (m_pSerialPort->Receive(digits, 3)) throw ERROR_INFO("StepGuiderSxAO::firmwareVersion: Receive failed");
        unsigned value = 0;
        // The number is built from the left: '1', '0', '1' give 1, 10 and then 101.
        for (unsigned char d : digits) {
            if (d < '0' || d > '9') throw ERROR_INFO("StepGuiderSxAO::firmwareVersion: invalid character");
            value = value * 10 + (d - '0');
        }
        *version = value;
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

bool StepGuiderSxAO::Center() {
    return Center('K');
}

bool StepGuiderSxAO::Unjam() {
    return Center('R');
}

// Both 'K' and 'R' are answered with 'K', so the reply is compared with that letter and not with
// the command. The counters are zeroed only after the unit has confirmed, since they must match
// its real position.
bool StepGuiderSxAO::Center(unsigned char command) {
    bool bError = false;
    try {
        std::lock_guard<std::recursive_mutex> guard(m_exchangeLock);
        // The long wait is set on the port itself, so the lock is taken first to keep other
        // exchanges from running in between.
        if (m_pSerialPort->SetReceiveTimeout(kCenterTimeoutMs))
            throw ERROR_INFO("StepGuiderSxAO::Center: SetReceiveTimeout failed");
        unsigned char response = 0;
        if (SendShortCommand(command, &response)) throw ERROR_INFO("StepGuiderSxAO::center SendShortCommand failed");
        if (response != 'K') throw ERROR_INFO("StepGuiderSxAO::center response != cmd");
        if (m_pSerialPort->SetReceiveTimeout(kReplyTimeoutMs))
            throw ERROR_INFO("StepGuiderSxAO::Center: SetReceiveTimeout failed");
        ResetPositionCounters();
    } catch (const VezError&) {
        gDebugLog.LogLine("StepGuiderSxAO::Center: Center() failed");
        bError = true;
    }
    return bError;
}

// A reply of 'L' means that the unit is at its limit. It counts as a failure, so Move leaves its
// counters unchanged.
bool StepGuiderSxAO::Step(GUIDE_DIRECTION direction, int steps) {
    bool bError = false;
    try {
        unsigned char letter = UnitLetter(direction);
        if (!letter) throw ERROR_INFO("StepGuiderSxAO::step: invalid direction");
        unsigned char response = 0;
        if (SendLongCommand('G', letter, static_cast<unsigned>(steps), &response))
            throw ERROR_INFO("StepGuiderSxAO::step: SendLongCommand failed");
        if (response == 'L') throw ERROR_INFO("StepGuiderSxAO::step: step: at limit");
        if (response != 'G') throw ERROR_INFO("StepGuiderSxAO::step: response != cmd");
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

// One limit serves all directions, which matches how InitBumpPositions uses LEFT and UP.
int StepGuiderSxAO::StepLimit(GUIDE_DIRECTION) const {
    return m_maxSteps;
}

// Asks the unit itself and does not use the step counters. The upper half of the reply must be 3,
// and the lower four bits flag UP, DOWN, RIGHT and LEFT in that order. A reply of '5' is 0x35,
// with bits 1 and 4 set, so the unit is at its limit for UP and RIGHT. On an error atLimit is left
// unset.
bool StepGuiderSxAO::IsAtLimit(GUIDE_DIRECTION direction, bool* atLimit) {
    bool bError = false;
    try {
        unsigned char response = 0;
        if (SendThenReceive('L', &response)) throw ERROR_INFO("StepGuiderSxAO::IsAtLimit: SendThenReceive failed");
        if ((response & 0xF0) != 0x30) throw ERROR_INFO("StepGuiderSxAO::IsAtLimit: invalid response ");
        switch (direction) {
            case UP:
                *atLimit = (response & 1) != 0;
                break;
            case DOWN:
                *atLimit = (response & 2) != 0;
                break;
            case RIGHT:
                *atLimit = (response & 4) != 0;
                break;
            case LEFT:
                *atLimit = (response & 8) != 0;
                break;
            default:
                throw ERROR_INFO("StepGuiderSxAO::step: invalid direction");
        }
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

bool StepGuiderSxAO::ST4HasGuideOutput() {
    return true;
}

// Pulses travel over the same serial line as the steps, so they need a connected unit.
bool StepGuiderSxAO::ST4HostAvailable() {
    return IsConnected();
}

bool StepGuiderSxAO::ST4NonGuiMoveAvailable() {
    return true;
}

// The duration uses the five-digit field, so a value above 99999 is refused before anything is
// sent. The call returns only after the sleep, but the lock is released once the reply is in, so
// other exchanges can run during the pulse.
bool StepGuiderSxAO::ST4PulseGuideScope(int direction, int durationMs) {
    bool bError = false;
    try {
        unsigned char letter = UnitLetter(direction);
        if (!letter) throw ERROR_INFO("StepGuiderSxAO::ST4PulseGuideScope(): invalid direction");
        unsigned char response = 0;
        if (SendLongCommand('M', letter, static_cast<unsigned>(durationMs), &response))
            throw ERROR_INFO("StepGuiderSxAO::ST4PulseGuideScope(): SendLongCommand failed");
        if (response != 'M') throw ERROR_INFO("StepGuiderSxAO::ST4PulseGuideScope(): response != cmd");
        // the unit pulses by itself; only a terminate ends the wait early
        TheMountServices().InterruptibleSleep(durationMs, false);
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}
