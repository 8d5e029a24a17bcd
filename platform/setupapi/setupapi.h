// The system's list of present USB devices with their hardware ids and
// driver keys, and the driver's text values under the device-class key of
// the system's registry. This platform has neither: without a simulated
// device set the list is empty. A test installs a SimDeviceSet.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standin/standin.h"

namespace setupapi {

struct DeviceList;

// The present devices of an enumerator ("USB"), of all classes; null when
// the list cannot be had.
DeviceList* GetPresentDevices(const std::string& enumerator);
int DeviceCount(const DeviceList* list);
// Copies a property of device index as a terminated text of at most size
// bytes (cut to fit); false when the device lacks it.
bool GetHardwareId(const DeviceList* list, int index, char* buffer, size_t size);
bool GetDriverKey(const DeviceList* list, int index, char* buffer, size_t size);
void DestroyDeviceList(DeviceList* list);

// The registry key of the device classes, and the text value of a key below it.
extern const char kClassKey[];
bool ReadRegistryText(const std::string& key, const std::string& valueName, std::string* value);

struct SimUsbDevice {
    std::string hardwareId;  // empty: the property cannot be read
    std::string driverKey;   // empty: the property cannot be read
    std::string driverVersion;
    bool hasDriverVersion = true;
};

class SimDeviceSet : public standin::SimDevice {
public:
    SimDeviceSet();
    ~SimDeviceSet();
    SimDeviceSet(const SimDeviceSet&) = delete;
    SimDeviceSet& operator=(const SimDeviceSet&) = delete;

    std::vector<SimUsbDevice> devices;
    bool listFails = false;
};

}  // namespace setupapi
