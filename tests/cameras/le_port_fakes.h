// Recording parallel and serial ports for the long-exposure webcams, made by
// the port factories while a ScopedPortMakers lives. What every port made
// did is kept in a record that outlives the ports.
#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

#include "core/parallel_port.h"
#include "core/serial_port.h"

namespace vez::test {

// The code under test sees only the port, so a test steers it through these fields before the call
// and reads the lists afterwards.
struct ParallelPortRecord {
    wxString choice;  // what SelectPort answers
    // Handed back unchanged as Connect's result: true means failure, so a fresh record describes a
    // port that works.
    bool failConnect = false;
    bool failManipulate = false;
    bool makeNone = false;                  // the factory makes no port
    std::vector<std::string> selectedFrom;  // the current port SelectPort was given
    std::vector<std::string> connected;
    std::vector<std::string> calls;  // "Manipulate <clear>, <set>"
    // Constructors add one and destructors take one off, so 0 after use shows that every port made
    // was deleted.
    int alive = 0;
};

// Holds only a reference to the record, which must therefore outlive the port: even the destructor
// writes to it.
class RecordingParallelPort : public ParallelPort {
public:
    explicit RecordingParallelPort(ParallelPortRecord& r) : m_r(r) { m_r.alive++; }
    ~RecordingParallelPort() override { m_r.alive--; }
    wxString SelectPort(const wxString& current) override {
        m_r.selectedFrom.push_back(current.ToStdString());
        return m_r.choice;
    }
    bool Connect(const wxString& portName) override {
        m_r.connected.push_back(portName.ToStdString());
        return m_r.failConnect;
    }
    bool Disconnect() override { return false; }
    bool ReadByte(uint8_t* pData) override {
        *pData = 0;
        // False reports success here too, so a caller always reads a valid 0 byte.
        return false;
    }
    bool WriteByte(uint8_t) override { return false; }
    bool ManipulateByte(uint8_t clearBits, uint8_t setBits) override {
        // Recorded before the result is returned, so a failing call leaves its entry too. The
        // bytes are printed in decimal: clear 0x0C and set 0x08 give "Manipulate 12, 8".
        m_r.calls.push_back("Manipulate " + std::to_string(clearBits) + ", " + std::to_string(setBits));
        return m_r.failManipulate;
    }

private:
    ParallelPortRecord& m_r;
};

struct SerialPortRecord {
    wxArrayString ports;  // what GetSerialPortList answers
    bool failConnect = false;
    bool failLines = false;
    bool makeNone = false;
    std::vector<std::string> connected;  // "<port> <baud> <data> <stop> <parity> <rts> <dtr>"
    std::vector<std::string> calls;      // "DTR 1", "RTS 0"
    int alive = 0;
};

class RecordingSerialPort : public SerialPort {
public:
    explicit RecordingSerialPort(SerialPortRecord& r) : m_r(r) { m_r.alive++; }
    ~RecordingSerialPort() override { m_r.alive--; }
    wxArrayString GetSerialPortList() override { return m_r.ports; }
    bool Connect(const wxString& portName, int baud, int dataBits, int stopBits, int parity, bool rtsHandshake,
                 bool dtrHandshake) override {
        // The two handshake flags become 1 or 0 at the end: ttyS0 at 9600 baud with 8, 1, 0 and
        // both flags off gives "ttyS0 9600 8 1 0 0 0".
        m_r.connected.push_back(wxString::Format("%s %d %d %d %d %d %d", portName, baud, dataBits, stopBits, parity,
                                                 rtsHandshake ? 1 : 0, dtrHandshake ? 1 : 0)
                                    .ToStdString());
        return m_r.failConnect;
    }
    bool Disconnect() override { return false; }
    // Send and Receive report failure, unlike the other calls: this port moves no data, only its
    // RTS and DTR lines are of use.
    bool Send(const unsigned char*, unsigned) override { return true; }
    bool SetReceiveTimeout(int) override { return false; }
    bool Receive(unsigned char*, unsigned) override { return true; }
    bool SetRTS(bool asserted) override { return Line("RTS", asserted); }
    bool SetDTR(bool asserted) override { return Line("DTR", asserted); }

private:
    // Both lines share one list, so their order relative to each other is kept. The level is noted
    // as asked for, before any failure is reported.
    bool Line(const char* name, bool level) {
        m_r.calls.push_back(std::string(name) + (level ? " 1" : " 0"));
        return m_r.failLines;
    }
    SerialPortRecord& m_r;
};

// The makers capture the records by reference and look at makeNone each time a port is asked for,
// so a test can change it midway. Both records must outlive this object.
class ScopedPortMakers {
public:
    ScopedPortMakers(ParallelPortRecord& parallel, SerialPortRecord& serial)
        : m_prevParallel(SetParallelPortMaker([&parallel]() -> ParallelPort* {
              return parallel.makeNone ? nullptr : new RecordingParallelPort(parallel);
          })),
          m_prevSerial(SetSerialPortMaker(
              [&serial]() -> SerialPort* { return serial.makeNone ? nullptr : new RecordingSerialPort(serial); })) {}
    // Puts back the makers that the setters returned on installation, so nested scopes must end in
    // reverse order.
    ~ScopedPortMakers() {
        SetParallelPortMaker(m_prevParallel);
        SetSerialPortMaker(m_prevSerial);
    }
    // A copy would put the earlier makers back a second time, possibly while the other object is
    // still in use.
    ScopedPortMakers(const ScopedPortMakers&) = delete;
    ScopedPortMakers& operator=(const ScopedPortMakers&) = delete;

private:
    ParallelPortMaker m_prevParallel;
    SerialPortMaker m_prevSerial;
};

}  // namespace vez::test
