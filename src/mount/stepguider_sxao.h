// The serial adaptive-optics unit "SXV-AO": its protocol over a 9600-baud
// serial line. Every exchange is one command and a one-byte reply; a short
// command is one byte, a long command seven: the command, a parameter (a
// direction letter) and the count as five decimal digits. Through the unit's
// own ST-4 output the telescope mount can be guided too ("On-AO").
//
// Threads: connect, steps and limit queries come from the GUI thread, guide
// pulses from the worker that moves the telescope mount. One lock keeps each
// command together with its reply; it is not held during the wait after a
// pulse.
#pragma once

#include <memory>
#include <mutex>

#include "mount/stepguider.h"

class SerialPort;

class StepGuiderSxAO : public StepGuider {
public:
    StepGuiderSxAO();
    ~StepGuiderSxAO() override;

    bool Connect() override;
    bool Disconnect() override;
    // Lets the user choose the serial port.
    void ConfigureDevice() override;
    bool Step(GUIDE_DIRECTION direction, int steps) override;
    int StepLimit(GUIDE_DIRECTION direction) const override;
    bool IsAtLimit(GUIDE_DIRECTION direction, bool* atLimit) override;

    bool ST4HasGuideOutput() override;
    bool ST4HostAvailable() override;
    bool ST4NonGuiMoveAvailable() override;
    bool ST4PulseGuideScope(int direction, int durationMs) override;

    const wxString& SerialPortName() const { return m_serialPortName; }

private:
    bool SendThenReceive(unsigned char sendChar, unsigned char* receivedChar);
    bool SendThenReceive(const unsigned char* buffer, unsigned count, unsigned char* receivedChar);
    bool SendShortCommand(unsigned char command, unsigned char* response);
    bool SendLongCommand(unsigned char command, unsigned char parameter, unsigned count, unsigned char* response);
    bool firmwareVersion(unsigned* version);
    bool Center();
    bool Unjam();
    bool Center(unsigned char command);

    wxString m_serialPortName;
    std::unique_ptr<SerialPort> m_pSerialPort;
    int m_maxSteps;
    // held for each command and its reply
    std::recursive_mutex m_exchangeLock;
};
