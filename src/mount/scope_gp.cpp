/*
 * Turns guide pulses into switched direction lines, either through command calls to a USB library
 * or by rewriting the data byte of a parallel port. Connecting starts by putting the lines off; a
 * pulse then clears them, sets the one asked for, sleeps on the calling thread and clears them
 * again. Connect and Disconnect return true for failure, while a pulse reports a MOVE_RESULT.
 */
#include "mount/scope_gp.h"

#include "core/debuglog.h"
#include "core/vez_error.h"
#include "gpusb/gpusb.h"
#include "mount/mount_services.h"
#include "portio/portio.h"

ScopeGpUsb::ScopeGpUsb() {
    m_Name = "GPUSB";
}

bool ScopeGpUsb::Connect() {
    if (gpusb::Call(gpusb::OPEN) == 0) return true;
    gpusb::Call(gpusb::ALL_OFF);
    gpusb::Call(gpusb::LED_OFF);
    gpusb::Call(gpusb::LED_RED);
    Scope::Connect();
    return false;
}

bool ScopeGpUsb::Disconnect() {
    gpusb::Call(gpusb::CLOSE_LINES);
    gpusb::Call(gpusb::CLOSE);
    Scope::Disconnect();
    return false;
}

Mount::MOVE_RESULT ScopeGpUsb::SendGuidePulse(GUIDE_DIRECTION direction, int durationMs) {
    // All lines go off before one goes on, so a line still on cannot combine with the new
    // direction. The LED is green while the pulse runs and red between pulses.
    gpusb::Call(gpusb::ALL_OFF);
    gpusb::Call(gpusb::LED_GREEN);
    switch (direction) {
        case NORTH:
            gpusb::Call(gpusb::NORTH_ON);
            break;
        case SOUTH:
            gpusb::Call(gpusb::SOUTH_ON);
            break;
        case EAST:
            gpusb::Call(gpusb::EAST_ON);
            break;
        case WEST:
            gpusb::Call(gpusb::WEST_ON);
            break;
        default:
            break;
    }
    TheMountServices().InterruptibleSleep(durationMs, true);
    gpusb::Call(gpusb::ALL_OFF);
    gpusb::Call(gpusb::LED_RED);
    return MOVE_SUCCEEDED;
}

ScopeGpInt::ScopeGpInt(uint16_t portAddress) : m_port(portAddress) {
    m_Name = "GPINT";
}

ScopeGpInt::~ScopeGpInt() {
    ScopeGpInt::Disconnect();
}

bool ScopeGpInt::ClearLines() {
    bool bError = false;
    try {
        uint8_t v = 0;
        if (portio::ReadData(m_port, &v)) throw ERROR_INFO(wxString::Format("GPINT: unable to read port 0x%x", m_port));
        // The byte is read first so that bits 0-3 go back as they were: 0xAC is written as 0x0C.
        if (portio::WriteData(m_port, v & ~kDirectionLines))
            throw ERROR_INFO(wxString::Format("GPINT: unable to write port 0x%x", m_port));
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

bool ScopeGpInt::Connect() {
    // nothing tells whether an adapter is attached; only a missing port fails
    if (ClearLines()) return true;
    Scope::Connect();
    return false;
}

bool ScopeGpInt::Disconnect() {
    // The result is dropped, so the mount disconnects even when the port cannot be reached.
    ClearLines();
    Scope::Disconnect();
    return false;
}

Mount::MOVE_RESULT ScopeGpInt::SendGuidePulse(GUIDE_DIRECTION direction, int durationMs) {
    MOVE_RESULT result = MOVE_SUCCEEDED;
    try {
        uint8_t v = 0;
        if (portio::ReadData(m_port, &v)) throw ERROR_INFO(wxString::Format("GPINT: unable to read port 0x%x", m_port));
        // Starting from cleared direction bits leaves one line on at most. With 0x5A read and
        // NORTH asked for, 0x0A becomes 0x8A for the pulse and 0x0A is written afterwards.
        v &= ~kDirectionLines;
        switch (direction) {
            case NORTH:
                v |= 0x80;
                break;
            case SOUTH:
                v |= 0x40;
                break;
            case EAST:
                v |= 0x10;
                break;
            case WEST:
                v |= 0x20;
                break;
            default:
                break;
        }
        // A failure here is only remembered, since throwing now would skip the write that switches
        // the line off. That write stands first in the || below, so it runs whatever this one
        // returned.
        bool writeFailed = portio::WriteData(m_port, v);
        TheMountServices().InterruptibleSleep(durationMs, true);
        // the line goes off even when switching it on seemed to fail
        if (portio::WriteData(m_port, v & ~kDirectionLines) || writeFailed)
            throw ERROR_INFO(wxString::Format("GPINT: unable to write port 0x%x", m_port));
    } catch (const VezError&) {
        result = MOVE_FAILED;
    }
    return result;
}
