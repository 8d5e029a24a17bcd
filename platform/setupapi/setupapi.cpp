/*
 * Answers device enumeration and registry reads from the SimDeviceSet in s_set. GetPresentDevices
 * makes a list that the index-based queries read and DestroyDeviceList deletes. The driver key a
 * query returns, put after kClassKey, is the key ReadRegistryText looks for.
 */
#include "setupapi/setupapi.h"

#include <cstring>

namespace setupapi {

const char kClassKey[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\";

// Holds its own copy of the devices, so later changes to the simulated set don't affect an open
// list.
struct DeviceList {
    std::vector<SimUsbDevice> devices;
};

namespace {

standin::Slot<SimDeviceSet> s_set("device set-up");
using Call = standin::DeviceCall<SimDeviceSet>;

bool CopyText(const std::string& text, char* buffer, size_t size) {
    if (text.empty() || size == 0) return false;
    // Longer text is cut to leave room for the terminator: "ABCDE" in 4 bytes becomes "ABC".
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

const SimUsbDevice* At(const DeviceList* list, int index) {
    if (!list || index < 0 || index >= static_cast<int>(list->devices.size())) return nullptr;
    return &list->devices[index];
}

}  // namespace

DeviceList* GetPresentDevices(const std::string& enumerator) {
    Call set(s_set, "GetPresentDevices", enumerator);
    // Null means the listing failed; no simulated set, or an enumerator other than "USB", gives an
    // empty list that must still be destroyed.
    if (set && set->listFails) return nullptr;
    auto* list = new DeviceList;
    if (set && enumerator == "USB") list->devices = set->devices;
    return list;
}

int DeviceCount(const DeviceList* list) {
    return list ? static_cast<int>(list->devices.size()) : 0;
}

bool GetHardwareId(const DeviceList* list, int index, char* buffer, size_t size) {
    Call set(s_set, "GetHardwareId", index);
    const SimUsbDevice* dev = At(list, index);
    return dev && CopyText(dev->hardwareId, buffer, size);
}

bool GetDriverKey(const DeviceList* list, int index, char* buffer, size_t size) {
    Call set(s_set, "GetDriverKey", index);
    const SimUsbDevice* dev = At(list, index);
    return dev && CopyText(dev->driverKey, buffer, size);
}

void DestroyDeviceList(DeviceList* list) {
    Call set(s_set, "DestroyDeviceList");
    delete list;
}

bool ReadRegistryText(const std::string& key, const std::string& valueName, std::string* value) {
    Call set(s_set, "ReadRegistryText", key, valueName);
    if (!set) return false;
    for (const SimUsbDevice& dev : set->devices) {
        // Without the empty check, a device lacking a driver key would match the bare class key.
        if (dev.driverKey.empty() || key != kClassKey + dev.driverKey) continue;
        // The first device with this key decides; on false the caller's value is unchanged.
        if (valueName != "DriverVersion" || !dev.hasDriverVersion) return false;
        *value = dev.driverVersion;
        return true;
    }
    return false;
}

SimDeviceSet::SimDeviceSet() {
    s_set.Install(this);
}

SimDeviceSet::~SimDeviceSet() {
    if (s_set.Get() == this) s_set.Install(nullptr);
}

}  // namespace setupapi
