// The kit on the kernel's video interface. The devices are the videoN nodes
// of the device folder that report video capture (a node that cannot be
// opened is listed with information that cannot be read); the modes are the
// discrete frame sizes of the formats that carry an 8-bit luma plane; the
// stream runs on memory-mapped buffers and a thread of the kit's that polls
// in bounded slices, so Stop can always join it.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "vidcapture/vidcapture.h"
#include "vidcapture/vidcapture_impl.h"

namespace vidcapture {

namespace {

// Guards s_folder, which SetVideoDeviceFolder can replace while another thread is listing devices.
std::mutex s_folderLock;
std::string s_folder = "/dev";

// Returns a copy, so the caller can go on using the path after the lock is dropped.
std::string DeviceFolder() {
    std::lock_guard<std::mutex> lk(s_folderLock);
    return s_folder;
}

// A signal can interrupt an ioctl before it has done its work, so EINTR repeats the call instead
// of counting as a failure. Other errors leave errno as the call set it, which Run needs to
// recognise EAGAIN.
int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// The formats whose first plane holds 8-bit luma, and where it sits.
bool LumaLayout(uint32_t format, int* bytesPerPixel, int* offset) {
    // The outputs are set only when the answer is true. Luma sits at bytes 0, 2, 4 of a YUYV row
    // and at 1, 3, 5 of a UYVY row, so pixel 3 of a UYVY row is at byte 1 + 3 * 2 = 7.
    switch (format) {
        case V4L2_PIX_FMT_GREY:
            *bytesPerPixel = 1;
            *offset = 0;
            return true;
        case V4L2_PIX_FMT_YUYV:
            *bytesPerPixel = 2;
            *offset = 0;
            return true;
        case V4L2_PIX_FMT_UYVY:
            *bytesPerPixel = 2;
            *offset = 1;
            return true;
        default:
            return false;
    }
}

// The code holds its first character in the lowest byte: 0x59455247 gives 0x47, 0x52, 0x45, 0x59,
// which reads "GREY".
std::string FourCC(uint32_t format) {
    std::string s;
    for (int i = 0; i < 4; i++) s += static_cast<char>((format >> (8 * i)) & 0xFF);
    return s;
}

// The capabilities field describes the whole physical device, which may own several nodes, while
// device_caps describes just the opened one. Where the driver fills in device_caps it must win, or
// a camera's metadata node would pass for a capture node.
uint32_t Capabilities(const v4l2_capability& cap) {
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

struct DeviceEntry {
    std::string path;
    std::string name;
    bool readable = false;
};

// The videoN character devices of the folder, by number.
std::vector<DeviceEntry> ListDevices() {
    std::vector<std::pair<long, std::string>> nodes;
    const std::string folder = DeviceFolder();
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const char* name = e->d_name;
            if (std::strncmp(name, "video", 5) != 0 || !name[5]) continue;
            char* end = nullptr;
            const long n = std::strtol(name + 5, &end, 10);
            // strtol would also accept a sign or leading blanks, so the first character has to be
            // a digit. Anything left after the number rules out names such as video0x.
            if (*end || name[5] < '0' || name[5] > '9') continue;
            nodes.emplace_back(n, folder + "/" + name);
        }
        closedir(dir);
    }
    // readdir promises no order. The pairs compare by number first, so video2 comes before
    // video10, which a sort by name would reverse.
    std::sort(nodes.begin(), nodes.end());

    std::vector<DeviceEntry> devices;
    for (const auto& node : nodes) {
        struct stat st;
        if (stat(node.second.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
        DeviceEntry d;
        d.path = node.second;
        const int fd = open(d.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // The entry keeps an empty name and readable false: GetDeviceInfo fails for it, but it
            // holds its index and Connect can still try its path.
            devices.push_back(d);
            continue;
        }
        v4l2_capability cap{};
        const bool capture = Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && (Capabilities(cap) & V4L2_CAP_VIDEO_CAPTURE);
        close(fd);
        if (!capture) continue;
        // The card field is a fixed array, so strnlen bounds the read even if the name fills it
        // with no terminating zero.
        d.name.assign(reinterpret_cast<const char*>(cap.card),
                      strnlen(reinterpret_cast<const char*>(cap.card), sizeof(cap.card)));
        d.readable = true;
        devices.push_back(d);
    }
    return devices;
}

class V4l2VidCapture : public VidCapture {
public:
    // Uninit reaches Stop through Disconnect, which joins the thread; destroying a std::thread
    // that is still joinable would end the program.
    ~V4l2VidCapture() override { Uninit(); }

    Result Init() override {
        m_init = true;
        return kOk;
    }
    Result Uninit() override {
        Disconnect();
        m_init = false;
        return kOk;
    }
    Result GetNumDevices(int& count) override {
        if (!m_init) return kFailed;
        // GetDeviceInfo and Connect index into this list, so an index holds until the next call
        // rebuilds it. Before the first call the list is empty and both fail.
        m_devices = ListDevices();
        count = static_cast<int>(m_devices.size());
        return kOk;
    }
    Result GetDeviceInfo(int index, std::string* name) override {
        if (index < 0 || index >= static_cast<int>(m_devices.size()) || !m_devices[index].readable) return kFailed;
        *name = m_devices[index].name;
        return kOk;
    }
    Result Connect(int index) override;
    Result Disconnect() override {
        // The stream has to end first: the thread polls m_fd, and Stop itself still needs the
        // descriptor to switch streaming off and free the buffers.
        Stop();
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        m_modes.clear();
        return kOk;
    }
    Result GetDeviceName(char* buffer, int& length) override {
        return m_fd < 0 ? kFailed : CopyDeviceName(m_name, buffer, length);
    }
    Result GetNumSupportedModes(int& count) override {
        if (m_fd < 0) return kFailed;
        count = static_cast<int>(m_modes.size());
        return kOk;
    }
    Result GetModeInfo(int index, VideoMode* mode) override {
        if (m_fd < 0 || index < 0 || index >= static_cast<int>(m_modes.size())) return kFailed;
        mode->width = m_modes[index].width;
        mode->height = m_modes[index].height;
        mode->format = FourCC(m_modes[index].format);
        return kOk;
    }
    Result SetMode(int index) override;
    Result GetCurrentMode(VideoMode* mode) override;
    Result StartImageCap(ImageType type, CaptureCallback callback, void* user) override;
    Result Stop() override;
    // The device's controls have no pages of their own here.
    Result ShowPropertyDialog(void*) override { return kOk; }

private:
    struct Mode {
        int width;
        int height;
        uint32_t format;
    };
    struct Buffer {
        // MAP_FAILED marks a buffer not mapped yet, so ReleaseBuffers can clean up after a start
        // that failed halfway.
        void* start = MAP_FAILED;
        size_t length = 0;
    };
    bool ReadFormat();
    void ReleaseBuffers();
    void Run(CaptureCallback callback, void* user);

    bool m_init = false;
    std::vector<DeviceEntry> m_devices;
    int m_fd = -1;
    std::string m_name;
    std::vector<Mode> m_modes;
    // The active format.
    int m_width = 0, m_height = 0, m_stride = 0, m_bytesPerPixel = 1, m_lumaOffset = 0;
    uint32_t m_format = 0;
    std::vector<Buffer> m_buffers;
    std::thread m_thread;
    // Set by Stop and read by Run on the delivery thread, hence atomic.
    std::atomic<bool> m_stop{false};
};

Result V4l2VidCapture::Connect(int index) {
    if (!m_init || index < 0 || index >= static_cast<int>(m_devices.size())) return kFailed;
    // The old connection is dropped before the new node is opened, so a failure below leaves the
    // object disconnected, not on its former device.
    Disconnect();
    const int fd = open(m_devices[index].path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kFailed;
    v4l2_capability cap{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0 || !(Capabilities(cap) & V4L2_CAP_VIDEO_CAPTURE) ||
        !(Capabilities(cap) & V4L2_CAP_STREAMING)) {
        close(fd);
        return kFailed;
    }
    m_fd = fd;
    m_name.assign(reinterpret_cast<const char*>(cap.card),
                  strnlen(reinterpret_cast<const char*>(cap.card), sizeof(cap.card)));

    // The driver numbers its formats from 0 and fails the call past the last one, which ends the
    // loop. A device with no usable format still connects, with an empty mode list.
    for (uint32_t f = 0;; f++) {
        v4l2_fmtdesc desc{};
        desc.index = f;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(m_fd, VIDIOC_ENUM_FMT, &desc) != 0) break;
        int bpp, offset;
        if (!LumaLayout(desc.pixelformat, &bpp, &offset)) continue;
        for (uint32_t s = 0;; s++) {
            v4l2_frmsizeenum size{};
            size.index = s;
            size.pixel_format = desc.pixelformat;
            // Stepwise and continuous size ranges are not expanded into modes; a format that
            // reports one adds nothing to the list.
            if (Ioctl(m_fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0 || size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
            m_modes.push_back(
                Mode{static_cast<int>(size.discrete.width), static_cast<int>(size.discrete.height), desc.pixelformat});
        }
    }
    return kOk;
}

// Asks the driver for the format in force and refreshes the fields Run works from. It fails for a
// format without a known luma layout, or for an empty frame.
bool V4l2VidCapture::ReadFormat() {
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(m_fd, VIDIOC_G_FMT, &fmt) != 0) return false;
    if (!LumaLayout(fmt.fmt.pix.pixelformat, &m_bytesPerPixel, &m_lumaOffset)) return false;
    m_width = static_cast<int>(fmt.fmt.pix.width);
    m_height = static_cast<int>(fmt.fmt.pix.height);
    m_format = fmt.fmt.pix.pixelformat;
    // The stride is never less than one packed row, even if the driver reports a smaller value:
    // 640 pixels of YUYV with bytesperline 0 give 1280.
    m_stride = std::max(static_cast<int>(fmt.fmt.pix.bytesperline), m_width * m_bytesPerPixel);
    return m_width > 0 && m_height > 0;
}

Result V4l2VidCapture::SetMode(int index) {
    // A joinable thread blocks the change even when Run has already returned; Stop must be called
    // first.
    if (m_fd < 0 || index < 0 || index >= static_cast<int>(m_modes.size()) || m_thread.joinable()) return kFailed;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = m_modes[index].width;
    fmt.fmt.pix.height = m_modes[index].height;
    fmt.fmt.pix.pixelformat = m_modes[index].format;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may answer success and yet substitute its own values. Another pixel format is
    // refused; an adjusted size is accepted and read back by ReadFormat.
    if (Ioctl(m_fd, VIDIOC_S_FMT, &fmt) != 0 || fmt.fmt.pix.pixelformat != m_modes[index].format) return kFailed;
    return ReadFormat() ? kOk : kFailed;
}

Result V4l2VidCapture::GetCurrentMode(VideoMode* mode) {
    if (m_fd < 0 || !ReadFormat()) return kFailed;
    mode->width = m_width;
    mode->height = m_height;
    mode->format = FourCC(m_format);
    return kOk;
}

Result V4l2VidCapture::StartImageCap(ImageType type, CaptureCallback callback, void* user) {
    if (type != kImageGrey8 || !callback || m_fd < 0 || m_thread.joinable() || !ReadFormat()) return kFailed;

    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant more or fewer buffers than the four requested and writes the real
    // number into req.count, which sizes everything that follows.
    if (Ioctl(m_fd, VIDIOC_REQBUFS, &req) != 0 || req.count < 1) return kFailed;
    m_buffers.resize(req.count);
    for (uint32_t i = 0; i < req.count; i++) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (Ioctl(m_fd, VIDIOC_QUERYBUF, &buf) != 0) {
            ReleaseBuffers();
            return kFailed;
        }
        m_buffers[i].length = buf.length;
        m_buffers[i].start = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
        // Each buffer is queued before streaming starts, so the driver has somewhere to put the
        // first frames.
        if (m_buffers[i].start == MAP_FAILED || Ioctl(m_fd, VIDIOC_QBUF, &buf) != 0) {
            ReleaseBuffers();
            return kFailed;
        }
    }
    int streamType = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(m_fd, VIDIOC_STREAMON, &streamType) != 0) {
        ReleaseBuffers();
        return kFailed;
    }
    // Cleared before the thread exists; a true left by an earlier Stop would make Run return at
    // once.
    m_stop = false;
    m_thread = std::thread(&V4l2VidCapture::Run, this, callback, user);
    return kOk;
}

// Joins before unmapping, since Run may be copying out of a buffer. It is also needed after Run
// has ended by itself, because only here is streaming switched off and the thread made startable
// again.
Result V4l2VidCapture::Stop() {
    if (!m_thread.joinable()) return kOk;
    m_stop = true;
    m_thread.join();
    int streamType = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Ioctl(m_fd, VIDIOC_STREAMOFF, &streamType);
    ReleaseBuffers();
    return kOk;
}

// The mappings go first, as the driver can refuse to free buffers that are still mapped. The
// request for zero buffers then hands the memory back.
void V4l2VidCapture::ReleaseBuffers() {
    for (Buffer& b : m_buffers)
        if (b.start != MAP_FAILED) munmap(b.start, b.length);
    m_buffers.clear();
    v4l2_requestbuffers req{};
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    Ioctl(m_fd, VIDIOC_REQBUFS, &req);
}

void V4l2VidCapture::Run(CaptureCallback callback, void* user) {
    std::vector<uint8_t> grey(static_cast<size_t>(m_width) * m_height);
    // The last row needs no padding behind it. For 640x480 YUYV with a stride of 1344 that is 1344
    // * 479 + 1280 = 645056 bytes, 64 fewer than 480 full strides.
    const size_t needed =
        static_cast<size_t>(m_stride) * (m_height - 1) + static_cast<size_t>(m_width) * m_bytesPerPixel;
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // The 100 ms limit lets the loop look at m_stop even when the device sends nothing, so
        // Stop waits about that long at worst for an idle device.
        const int ready = poll(&p, 1, 100);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (ready < 0 || Ioctl(m_fd, VIDIOC_DQBUF, &buf) != 0) {
            // The descriptor is non-blocking, so EAGAIN just means no filled buffer was there
            // after all. Other errors are reported once to the callback and end the thread.
            if (ready > 0 && errno == EAGAIN) continue;
            callback(kFailed, nullptr, user);
            return;
        }
        if (buf.index >= m_buffers.size()) {
            callback(kFailed, nullptr, user);
            return;
        }
        bool more = true;
        const Buffer& mapped = m_buffers[buf.index];
        // a short or damaged buffer is dropped
        if (buf.bytesused >= needed && mapped.length >= needed && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
            const uint8_t* src = static_cast<const uint8_t*>(mapped.start);
            for (int y = 0; y < m_height; y++) {
                const uint8_t* row = src + static_cast<size_t>(y) * m_stride + m_lumaOffset;
                uint8_t* out = grey.data() + static_cast<size_t>(y) * m_width;
                if (m_bytesPerPixel == 1) {
                    std::memcpy(out, row, m_width);
                } else {
                    // Picks the luma bytes out of the packed pairs and drops the stride padding,
                    // so grey holds exactly width bytes per row.
                    for (int x = 0; x < m_width; x++) out[x] = row[x * m_bytesPerPixel];
                }
            }
            // The image points into grey, which the next frame overwrites, so the callback must
            // copy whatever it wants to keep.
            GreyImage image;
            image.width = m_width;
            image.height = m_height;
            image.pixels = grey.data();
            more = callback(kOk, &image, user);
        }
        // The buffer is not queued again here; streaming stays on until Stop switches it off and
        // releases all buffers.
        if (!more) return;
        // Dropped frames come through here too; without requeuing, the driver would soon run out
        // of buffers to fill.
        if (Ioctl(m_fd, VIDIOC_QBUF, &buf) != 0) {
            callback(kFailed, nullptr, user);
            return;
        }
    }
}

}  // namespace

VidCapture* NewV4l2Capture() {
    return new V4l2VidCapture();
}

// An empty folder restores /dev. The previous folder is returned so that a caller can put it back;
// entries already listed keep their full paths, so the change shows at the next GetNumDevices.
std::string SetVideoDeviceFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lk(s_folderLock);
    std::string prev = s_folder;
    s_folder = folder.empty() ? "/dev" : folder;
    return prev;
}

}  // namespace vidcapture
