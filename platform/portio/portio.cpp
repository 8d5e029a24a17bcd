/*
 * Reads and writes one data byte of a parallel port. An installed SimPorts answers the call
 * completely; otherwise the base address is looked up among the kernel's ports, and that device is
 * opened and claimed for this one transfer only.
 */
#include "portio/portio.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace portio {

standin::Slot<SimPorts>& Ports() {
    static standin::Slot<SimPorts> slot("portio");
    return slot;
}

std::string DeviceForAddress(uint16_t baseAddress, const std::string& parportFolder) {
    DIR* dir = opendir(parportFolder.c_str());
    if (!dir) return std::string();
    std::string device;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // Skips entries that are not ports and a bare "parport", which has no number to build a
        // device name from.
        if (name.compare(0, 7, "parport") != 0 || name.size() == 7) continue;
        FILE* f = fopen((parportFolder + "/" + name + "/base-addr").c_str(), "r");
        if (!f) continue;
        unsigned long base = 0;
        // The kernel writes the address in decimal, so 0x378 is matched as 888; only the first
        // number of the file is read.
        bool match = fscanf(f, "%lu", &base) == 1 && base == baseAddress;
        fclose(f);
        if (match) {
            device = "/dev/" + name;
            break;
        }
    }
    closedir(dir);
    return device;
}

namespace {

// Claims the port for one transfer; -1 when it cannot be had.
int ClaimPort(uint16_t baseAddress) {
    std::string device = DeviceForAddress(baseAddress);
    if (device.empty()) return -1;
    int fd = open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    // ppdev refuses data transfers on a port that is not claimed. A failed claim must close the
    // descriptor here, since the caller sees only -1.
    if (ioctl(fd, PPCLAIM) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void ReleasePort(int fd) {
    ioctl(fd, PPRELEASE);
    close(fd);
}

}  // namespace

bool ReadData(uint16_t baseAddress, uint8_t* value) {
    if (standin::DeviceCall<SimPorts> sim{Ports(), "Read", baseAddress}) {
        auto it = sim->data.find(baseAddress);
        // Returns failure without falling through to the real port.
        if (it == sim->data.end()) return true;
        *value = it->second;
        return false;
    }
    int fd = ClaimPort(baseAddress);
    if (fd < 0) return true;
    unsigned char byte = 0;
    bool bError = ioctl(fd, PPRDATA, &byte) != 0;
    ReleasePort(fd);
    // The caller's byte changes only on success.
    if (!bError) *value = byte;
    return bError;
}

bool WriteData(uint16_t baseAddress, uint8_t value) {
    if (standin::DeviceCall<SimPorts> sim{Ports(), "Write", baseAddress, value}) {
        auto it = sim->data.find(baseAddress);
        if (it == sim->data.end()) return true;
        it->second = value;
        return false;
    }
    int fd = ClaimPort(baseAddress);
    if (fd < 0) return true;
    unsigned char byte = value;
    bool bError = ioctl(fd, PPWDATA, &byte) != 0;
    ReleasePort(fd);
    return bError;
}

}  // namespace portio
