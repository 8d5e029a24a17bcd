// A serial line: the list of the machine's serial ports, an exclusive open
// with the line settings, blocking sends of whole buffers, blocking receives
// of an exact count bounded by one total time-out, and direct control of the
// RTS and DTR lines. Every byte sent or received goes to the debug log.
//
// Operations returning bool return true on failure; the failure's text goes
// to the debug log. A port object does no locking: one thread at a time, or
// its user serialises the exchanges.
#pragma once

#include <functional>
#include <wx/arrstr.h>
#include <wx/string.h>

class SerialPort {
public:
    // The names of the machine's serial ports (device names such as
    // "ttyUSB0"); empty when there are none.
    virtual wxArrayString GetSerialPortList() = 0;
    virtual ~SerialPort();
    // Opens a port of the list. stopBits 1 or 2; parity 0 none, 1 odd, 2 even,
    // 3 mark, 4 space; with rtsHandshake RTS/CTS flow control, otherwise RTS
    // and DTR are simply held on.
    virtual bool Connect(const wxString& portName, int baud, int dataBits, int stopBits, int parity, bool rtsHandshake,
                         bool dtrHandshake) = 0;
    virtual bool Disconnect() = 0;
    virtual bool Send(const unsigned char* data, unsigned count) = 0;
    // The total time a Receive may take; 0 waits without end.
    virtual bool SetReceiveTimeout(int timeoutMs) = 0;
    // Fails when fewer than count bytes arrived within the time-out.
    virtual bool Receive(unsigned char* data, unsigned count) = 0;
    virtual bool SetRTS(bool asserted) = 0;
    virtual bool SetDTR(bool asserted) = 0;
};

// A new port object, owned by the caller: a test's maker when one is set,
// otherwise the termios port.
SerialPort* CreateSerialPort();
// Test hook: the maker CreateSerialPort uses (empty restores the real port);
// returns the previous one.
using SerialPortMaker = std::function<SerialPort*()>;
SerialPortMaker SetSerialPortMaker(SerialPortMaker maker);

// The modem-control lines below the termios port. The default applies the
// codes with TIOCMBIS/TIOCMBIC; a pseudo-terminal has no such lines, so tests
// install their own, either whole or only the ioctl below the code mapping.
class SerialLines {
public:
    // The codes of EscapeFunction.
    enum Code { SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6 };
    virtual ~SerialLines() = default;
    // Maps the code to its ioctl request and line bits and issues it; an
    // unknown code fails without a call. true on failure.
    virtual bool Apply(int fd, int code);

protected:
    // The modem-control ioctl (TIOCMBIS or TIOCMBIC with the TIOCM_ bits);
    // returns what ioctl returns.
    virtual int ModemIoctl(int fd, unsigned long request, int* bits);
};
// Installs line layers (null restores the default); returns the previous.
SerialLines* SetSerialLines(SerialLines* lines);
// Test hook: the folder whose ttys make the port list and from which ports
// are opened (empty restores "/dev"); returns the previous one.
wxString SetSerialDeviceFolder(const wxString& folder);
