/*
 * Passes the calls of a device object on to whichever bus is installed at that moment. The object
 * itself keeps only the index, the identity and the time-outs; the bus is fetched anew in each
 * call, so installing another one affects objects that already exist. An open must succeed before
 * configuration calls or transfers can, and without a bus or an open device they report zero or
 * failure.
 */
#include "cyusb/cyusb.h"

#include "standin/standin.h"

#include <cstdio>
#include <cctype>
#include <cstring>

namespace cyusb {

namespace {

// The bus a test installed; none otherwise.
class BusSlot {
public:
    Bus* load() const { return m_slot.Get(); }
    Bus* exchange(Bus* bus) { return m_slot.Install(bus); }

private:
    standin::Slot<Bus> m_slot{"CyUSB"};
};
BusSlot s_bus;

}  // namespace

bool ParseGuid(const char* text, Guid* guid) {
    if (!text || std::strlen(text) != 36) return false;
    for (int i = 0; i < 36; ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Checking each position first matters because sscanf alone would accept shorter fields,
        // blanks or signs.
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    if (std::sscanf(text, "%8X-%4X-%4X-%2X%2X-%2X%2X%2X%2X%2X%2X", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4],
                    &b[5], &b[6], &b[7]) != 11)
        return false;
    guid->data1 = d1;
    guid->data2 = static_cast<uint16_t>(d2);
    guid->data3 = static_cast<uint16_t>(d3);
    for (int i = 0; i < 8; ++i) guid->data4[i] = static_cast<uint8_t>(b[i]);
    return true;
}

// The previous bus is returned so that ScopedBus can put it back, which lets scopes nest.
Bus* InstallBus(Bus* bus) {
    return s_bus.exchange(bus);
}

UsbDevice::UsbDevice(const Guid& guid) : m_guid(guid) {
    Open(0);
}

UsbDevice::~UsbDevice() {
    Close();
}

int UsbDevice::DeviceCount() {
    Bus* bus = s_bus.load();
    return bus ? bus->DeviceCount(m_guid) : 0;
}

bool UsbDevice::Open(int index) {
    // Closing first means that an index out of range leaves the object closed instead of on the
    // old device.
    Close();
    Bus* bus = s_bus.load();
    if (!bus || index < 0 || index >= bus->DeviceCount(m_guid)) return false;
    if (!bus->Identity(index, &m_vendor, &m_product, &m_release)) return false;
    // The index is what IsOpen looks at, so it is set only after the identity has been read.
    m_index = index;
    return true;
}

void UsbDevice::Close() {
    m_index = -1;
    m_vendor = m_product = m_release = 0;
}

// The index and identity are kept, so IsOpen still answers true after a reset.
bool UsbDevice::Reset() {
    Bus* bus = s_bus.load();
    return bus && IsOpen() && bus->Reset(m_index);
}

int UsbDevice::ConfigCount() {
    Bus* bus = s_bus.load();
    return bus && IsOpen() ? bus->ConfigCount(m_index) : 0;
}

int UsbDevice::ConfigValue() {
    Bus* bus = s_bus.load();
    return bus && IsOpen() ? bus->ConfigValue(m_index) : 0;
}

bool UsbDevice::SetConfig(int value) {
    Bus* bus = s_bus.load();
    return bus && IsOpen() && bus->SetConfig(m_index, value);
}

int UsbDevice::EndPointCount() {
    Bus* bus = s_bus.load();
    return bus && IsOpen() ? bus->EndPointCount(m_index) : 0;
}

bool UsbDevice::VendorWrite(uint8_t request, uint16_t value, uint16_t windex, const uint8_t* data, long* len) {
    Bus* bus = s_bus.load();
    const bool ok = bus && IsOpen() && *len >= 0 && bus->VendorWrite(m_index, request, value, windex, data, *len);
    // On success the length stays as the caller gave it; on failure it becomes 0.
    if (!ok) *len = 0;
    return ok;
}

bool UsbDevice::BulkOut(const uint8_t* data, long* len) {
    Bus* bus = s_bus.load();
    // A missing bus, a closed device and a negative length all become -1, the bus's own failure
    // value. The reported count is then held to the range asked for: with 512 asked, 600 becomes
    // 512 and -1 becomes 0 with a false result. Moving 0 bytes is still a success.
    const long moved = bus && IsOpen() && *len >= 0 ? bus->BulkOut(m_index, data, *len, m_outTimeoutMs) : -1;
    *len = moved < 0 ? 0 : (moved > *len ? *len : moved);
    return moved >= 0;
}

bool UsbDevice::BulkIn(uint8_t* data, long* len) {
    Bus* bus = s_bus.load();
    const long moved = bus && IsOpen() && *len >= 0 ? bus->BulkIn(m_index, data, *len, m_inTimeoutMs) : -1;
    *len = moved < 0 ? 0 : (moved > *len ? *len : moved);
    return moved >= 0;
}

}  // namespace cyusb
