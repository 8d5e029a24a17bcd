/*
 * Hands out capture objects, simulated or V4L2, and holds the device-name copy for use by a
 * capture object.
 */
#include "vidcapture/vidcapture.h"

#include <algorithm>
#include <cstring>

#include "vidcapture/vidcapture_impl.h"
#include "vidcapture/vidcapture_sim.h"

namespace vidcapture {

VidPlatform& VidPlatform::Get() {
    static VidPlatform platform;
    return platform;
}

VidCapture* VidPlatform::AcquireVideoCapture() {
    // Decided once per object: a kit installed later does not change captures already acquired.
    if (SimVideoKit* kit = InstalledSimKit()) return NewSimCapture(*kit);
    return NewV4l2Capture();
}

void VidPlatform::Release(VidCapture* capture) {
    delete capture;
}

Result CopyDeviceName(const std::string& name, char* buffer, int& length) {
    if (!buffer) {
        length = static_cast<int>(name.size());
        return kOk;
    }
    // "Webcam" with length 4 copies "Webc" and puts the terminator at index 4; a negative length
    // counts as 0.
    const size_t n = std::min(name.size(), static_cast<size_t>(std::max(length, 0)));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return kOk;
}

}  // namespace vidcapture
