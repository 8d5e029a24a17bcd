// Device interfaces that a kernel driver registers under an interface class
// (a GUID text such as "{4F756A7C-F353-47EE-851F-4B169FDD3D15}"): they are
// counted, the n-th is opened as a file (exclusively) and driven with I/O
// control requests that carry an input and an output buffer.
//
// This platform has no such drivers: without a device set installed no
// interface is present and nothing opens. Tests install a DeviceSet whose
// devices answer the requests (for example the simulated DSI of dsi_sim.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "standin/standin.h"

namespace devio {

// One device behind an interface, as a test plays it.
class Device {
public:
    virtual ~Device() = default;
    // The exclusive open of the device's file; false when it cannot be opened.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // One I/O control request; false when the device failed it or nothing
    // came within timeoutMs. *returned: the bytes written to out.
    virtual bool Control(uint32_t code, const uint8_t* in, size_t inLen, uint8_t* out, size_t outLen, size_t* returned,
                         int timeoutMs) = 0;
};

// The present interfaces of one class, in enumeration order; installed for
// the set's lifetime. The devices are not owned.
class DeviceSet : public standin::SimDevice {
public:
    explicit DeviceSet(const std::string& interfaceClass);
    ~DeviceSet();
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;

    std::string interfaceClass;
    std::vector<Device*> devices;
};

struct File;

// The present interfaces of the class (letter case does not matter).
int CountInterfaces(const std::string& interfaceClass);
// Opens the interface of that index (from 0); null when there is none or it
// cannot be opened.
File* OpenInterface(const std::string& interfaceClass, int index);
// One I/O control request on an open file; false on failure or time-out.
// *returned (may be null) receives the bytes written to out, 0 on failure.
bool Control(File* file, uint32_t code, const void* in, size_t inLen, void* out, size_t outLen, size_t* returned,
             int timeoutMs);
// Closes the file (null: nothing).
void Close(File* file);

// The control code of a device type, function, transfer method and access,
// as the kernel drivers build theirs.
constexpr uint32_t ControlCode(uint32_t deviceType, uint32_t function, uint32_t method, uint32_t access) {
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
enum : uint32_t {
    MethodBuffered = 0,
    MethodInDirect = 1,
    MethodOutDirect = 2,
    MethodNeither = 3,
    AnyAccess = 0,
};

}  // namespace devio
