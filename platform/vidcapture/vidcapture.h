// The video-capture kit of the webcam drivers: list the capture devices,
// connect one, list and choose its video modes, and have every frame of the
// stream handed, as an 8-bit grey image, to a callback on a thread of the
// kit's own until the callback declines or the stream is stopped.
//
// Here a webcam is a V4L2 video-capture device: the kit's capture objects
// work on the kernel interface. A test installs a simulated kit
// (vidcapture_sim.h) and every capture object acquired while it is installed
// works on the simulated devices instead.
#pragma once

#include <cstdint>
#include <string>

namespace vidcapture {

// The result of a kit operation: below 0 is a failure.
using Result = int;
constexpr Result kOk = 0;
constexpr Result kFailed = -1;
inline bool Failed(Result result) {
    return result < 0;
}

// The image kinds a stream can deliver; only 8-bit grey is supported.
enum ImageType { kImageGrey8 = 3 };

// A video mode: its frame size and the name of its pixel format as the kit
// gives it (the four-character code, "YUYV").
struct VideoMode {
    int width = 0;
    int height = 0;
    std::string format;
};

// One delivered frame: width x height bytes, row by row, valid only during
// the callback.
struct GreyImage {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;
};

// Called on the kit's thread for every frame (status kOk, an image) or for a
// delivery error (a failed status, no image). Returning false ends the
// delivery.
using CaptureCallback = bool (*)(Result status, const GreyImage* image, void* user);

// A capture object: Init before anything else; Uninit disconnects.
class VidCapture {
public:
    virtual ~VidCapture() = default;

    virtual Result Init() = 0;
    virtual Result Uninit() = 0;
    virtual Result GetNumDevices(int& count) = 0;
    // The display name of device index; fails when the device's information
    // cannot be read.
    virtual Result GetDeviceInfo(int index, std::string* name) = 0;
    virtual Result Connect(int index) = 0;
    virtual Result Disconnect() = 0;
    // The connected device's name. Without a buffer, sets length to the
    // name's length; with one (length + 1 bytes), copies at most length
    // characters and a terminator.
    virtual Result GetDeviceName(char* buffer, int& length) = 0;
    virtual Result GetNumSupportedModes(int& count) = 0;
    virtual Result GetModeInfo(int index, VideoMode* mode) = 0;
    virtual Result SetMode(int index) = 0;
    virtual Result GetCurrentMode(VideoMode* mode) = 0;
    // Starts the stream of the current mode: every frame reaches callback with
    // user until it returns false or Stop.
    virtual Result StartImageCap(ImageType type, CaptureCallback callback, void* user) = 0;
    // Ends the stream; no callback runs after it returns.
    virtual Result Stop() = 0;
    // The device's own settings pages, modal over parent (a native window
    // handle or null).
    virtual Result ShowPropertyDialog(void* parent) = 0;
};

// The kit's platform object, from which capture objects are acquired and to
// which they are released.
class VidPlatform {
public:
    static VidPlatform& Get();
    // A new capture object, owned by the caller until Release.
    VidCapture* AcquireVideoCapture();
    void Release(VidCapture* capture);

private:
    VidPlatform() = default;
};

// Test hook: the folder whose videoN nodes are the devices of the V4L2 kit
// (empty restores "/dev"); returns the previous one.
std::string SetVideoDeviceFolder(const std::string& folder);

}  // namespace vidcapture
