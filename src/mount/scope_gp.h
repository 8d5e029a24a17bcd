// The two guide-port adapters that drive a mount's ST-4 input straight from
// the computer: one on USB ("GPUSB"), through its maker's library, and one on
// a PC parallel port ("GPINT 3BC", "GPINT 378", "GPINT 278"), through the
// port's data register. A pulse switches one direction line on, waits its
// duration on the calling thread (cut short by a stop or terminate request)
// and switches the line off. Neither moves off the GUI thread by itself.
#pragma once

#include <cstdint>

#include "mount/scope.h"

class ScopeGpUsb : public Scope {
public:
    ScopeGpUsb();
    // Fails silently when the library does not open the adapter.
    bool Connect() override;
    bool Disconnect() override;
    MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION direction, int durationMs) override;
};

class ScopeGpInt : public Scope {
public:
    // The direction lines, bits 4-7 of the data register.
    static constexpr uint8_t kDirectionLines = 0xF0;

    explicit ScopeGpInt(uint16_t portAddress);
    // Clears the direction lines, connected or not.
    ~ScopeGpInt() override;
    // Clears the direction lines; fails when the port cannot be reached.
    bool Connect() override;
    bool Disconnect() override;
    MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION direction, int durationMs) override;
    uint16_t PortAddress() const { return m_port; }

private:
    // Writes the data byte with the direction lines cleared; true on failure.
    bool ClearLines();

    uint16_t m_port;
};
