// Byte access to the data register of a PC parallel port, named by its base
// I/O address. The port is reached through the kernel's parallel-port device
// (/dev/parportN, whose base address the kernel's parport description gives);
// nothing needs raw port access. A test installs a simulated register bank
// instead.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "standin/standin.h"

namespace portio {

// true on failure: no parallel port at that base address, or no access to it.
bool ReadData(uint16_t baseAddress, uint8_t* value);
bool WriteData(uint16_t baseAddress, uint8_t value);

// Simulated data registers by base address; an address without a register
// fails like a machine without that port. Log: "Read" (address) and "Write"
// (address, value).
class SimPorts : public standin::SimDevice {
public:
    std::map<uint16_t, uint8_t> data;
};
standin::Slot<SimPorts>& Ports();

// The kernel's device for a base address: "/dev/parportN", empty when none.
// parportFolder: where the parport descriptions are (for tests).
std::string DeviceForAddress(uint16_t baseAddress, const std::string& parportFolder = "/proc/sys/dev/parport");

}  // namespace portio
