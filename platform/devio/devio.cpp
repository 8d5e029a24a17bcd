/*
 * Passes interface counting, opening, control requests and closing on to the DeviceSet that
 * currently sits in one shared slot. A set enters the slot when it is constructed, and counting
 * and opening both compare its class text before they look at its devices. Opening yields a
 * heap-allocated File that carries the Device pointer through later Control calls until Close
 * deletes it.
 */
#include "devio/devio.h"

#include <strings.h>

namespace devio {

struct File {
    Device* device;
};

namespace {

standin::Slot<DeviceSet> s_set("device interfaces");
using Call = standin::DeviceCall<DeviceSet>;

bool SameClass(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

DeviceSet::DeviceSet(const std::string& cls) : interfaceClass(cls) {
    s_set.Install(this);
}

DeviceSet::~DeviceSet() {
    // A newer set may have taken the slot, and the check keeps this destructor from evicting it.
    if (s_set.Get() == this) s_set.Install(nullptr);
}

int CountInterfaces(const std::string& interfaceClass) {
    Call set(s_set, "CountInterfaces", interfaceClass);
    if (!set || !SameClass(set->interfaceClass, interfaceClass)) return 0;
    return static_cast<int>(set->devices.size());
}

File* OpenInterface(const std::string& interfaceClass, int index) {
    Call set(s_set, "OpenInterface", interfaceClass, index);
    if (!set || !SameClass(set->interfaceClass, interfaceClass)) return nullptr;
    if (index < 0 || index >= static_cast<int>(set->devices.size())) return nullptr;
    Device* device = set->devices[index];
    if (!device || !device->Open()) return nullptr;
    return new File{device};
}

bool Control(File* file, uint32_t code, const void* in, size_t inLen, void* out, size_t outLen, size_t* returned,
             int timeoutMs) {
    Call set(s_set, "Control", code, inLen, outLen, timeoutMs);
    size_t moved = 0;
    const bool ok = set && file &&
                    file->device->Control(code, static_cast<const uint8_t*>(in), in ? inLen : 0,
                                          static_cast<uint8_t*>(out), out ? outLen : 0, &moved, timeoutMs);
    // A device's claim is cut to the buffer size: 80 bytes claimed for a 64-byte buffer are
    // reported as 64.
    if (returned) *returned = ok ? (moved > outLen ? outLen : moved) : 0;
    return ok;
}

void Close(File* file) {
    Call set(s_set, "Close");
    if (!file) return;
    if (set) file->device->Close();  // without the set the device may be gone
    delete file;
}

}  // namespace devio
