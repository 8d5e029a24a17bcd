// The USB device library of the Starfish cameras: a device object bound to
// one driver interface (a GUID) that counts the devices of that driver, opens
// one of them and reaches its control, bulk-in and bulk-out endpoints.
//
// This platform has no such driver: without a bus installed there is no
// device, every open fails and every transfer moves nothing. Tests install a
// bus (cyusb::Bus, for example the simulated one of cyusb_sim.h) that plays
// the devices.
#pragma once

#include <cstdint>

namespace cyusb {

// A driver interface identifier.
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

// Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (hexadecimal, either case).
// False when the text has another form.
bool ParseGuid(const char* text, Guid* guid);

// The devices behind a driver interface, as a bus presents them. Devices are
// addressed by their index among the devices present at the time.
class Bus {
public:
    virtual ~Bus() = default;

    virtual int DeviceCount(const Guid& guid) = 0;
    // The identity of device n; false when there is no such device.
    virtual bool Identity(int index, uint16_t* vendor, uint16_t* product, uint16_t* release) = 0;
    // The port reset of device n.
    virtual bool Reset(int index) = 0;
    virtual int ConfigCount(int index) = 0;
    virtual int ConfigValue(int index) = 0;
    virtual bool SetConfig(int index, int value) = 0;
    virtual int EndPointCount(int index) = 0;
    // A vendor request, host to device, on the control endpoint.
    virtual bool VendorWrite(int index, uint8_t request, uint16_t value, uint16_t windex, const uint8_t* data,
                             long length) = 0;
    // Bulk transfers; the number of bytes moved, or -1 when the transfer failed.
    virtual long BulkOut(int index, const uint8_t* data, long length, unsigned timeoutMs) = 0;
    virtual long BulkIn(int index, uint8_t* data, long length, unsigned timeoutMs) = 0;
};

// Installs the bus every device object reaches (null: none); returns the previous one.
Bus* InstallBus(Bus* bus);

// Installs a bus for the lifetime of a scope.
class ScopedBus {
public:
    explicit ScopedBus(Bus* bus) : m_prev(InstallBus(bus)) {}
    ~ScopedBus() { InstallBus(m_prev); }
    ScopedBus(const ScopedBus&) = delete;
    ScopedBus& operator=(const ScopedBus&) = delete;

private:
    Bus* m_prev;
};

// One device object: created for a driver interface, it opens device 0 at
// once when there is one.
class UsbDevice {
public:
    explicit UsbDevice(const Guid& guid);
    ~UsbDevice();
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    // The devices of the interface present now.
    int DeviceCount();
    // Opens device n (closing the one open); false when there is none.
    bool Open(int index);
    void Close();
    bool IsOpen() const { return m_index >= 0; }
    // The port reset of the open device; it must be opened again afterwards.
    bool Reset();

    // The identity read when the device was opened; 0 when none is open.
    uint16_t VendorID() const { return m_vendor; }
    uint16_t ProductID() const { return m_product; }
    uint16_t BcdDevice() const { return m_release; }

    int ConfigCount();
    int ConfigValue();
    bool SetConfig(int value);
    int EndPointCount();

    // A vendor request to the device, host to device; len is the payload
    // length in, the bytes sent out.
    bool VendorWrite(uint8_t request, uint16_t value, uint16_t windex, const uint8_t* data, long* len);
    // Bulk transfers with the endpoint's time-out; len is the length asked
    // for in, the bytes moved out (0 on failure).
    bool BulkOut(const uint8_t* data, long* len);
    bool BulkIn(uint8_t* data, long* len);
    void SetBulkInTimeout(unsigned ms) { m_inTimeoutMs = ms; }
    void SetBulkOutTimeout(unsigned ms) { m_outTimeoutMs = ms; }
    unsigned BulkInTimeout() const { return m_inTimeoutMs; }
    unsigned BulkOutTimeout() const { return m_outTimeoutMs; }

private:
    Guid m_guid;
    int m_index = -1;
    uint16_t m_vendor = 0;
    uint16_t m_product = 0;
    uint16_t m_release = 0;
    unsigned m_inTimeoutMs = 10000;
    unsigned m_outTimeoutMs = 10000;
};

}  // namespace cyusb
