// A DSI camera whose replies and image data a glitch on the cable or a
// failing camera garbles, through the USB client: open, configure, one
// exposure, temperature and status. The client must take a reply only with
// its sequence and acknowledge, end up with a geometry of its own table, and
// write no more than the image into the caller's buffer (the buffer is
// exactly the image, so the sanitizer sees any write past it).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "cameras/dsi_camera_link.h"
#include "core/vez_clock.h"
#include "devio/devio.h"
#include "fuzz/fuzz_support.h"

namespace {

// Answers from the input. Each reply on pipe 1 takes one byte: below 192 the
// reply is well formed (the packet's sequence, the acknowledge) with four
// result bytes from the input; else the byte's low bits pick a wrong
// sequence, a missing acknowledge, no reply or a short one. Each read of the
// image pipe takes two bytes: how much of what was asked is delivered (255:
// all, else in 256ths) and a fill byte.
class GarbledDsi : public devio::Device {
public:
    GarbledDsi(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Open() override { return true; }
    void Close() override {}
    bool Control(uint32_t code, const uint8_t* in, size_t inLen, uint8_t* out, size_t outLen, size_t* returned,
                 int) override {
        if (returned) *returned = 0;
        if (code == kWrite) {
            if (!out || outLen < 3) return false;
            m_sequence = out[1];
            return true;
        }
        if (code != kRead || !in || inLen < 4 || !out) return false;
        if (in[0] == 1) return Reply(out, outLen, returned);
        const size_t share = Next();
        const uint8_t fill = Next();
        const size_t n = share == 255 ? outLen : outLen * share / 256;
        std::memset(out, fill, n);
        if (returned) *returned = n;
        return true;
    }

private:
    static const uint32_t kWrite = 2236549;
    static const uint32_t kRead = 2236546;

    uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }

    bool Reply(uint8_t* out, size_t outLen, size_t* returned) {
        const uint8_t how = Next();
        uint8_t reply[7] = {7, m_sequence, 6};
        for (int i = 3; i < 7; i++) reply[i] = Next();
        size_t length = sizeof reply;
        if (how >= 192) {
            switch (how & 3) {
                case 0:
                    reply[1] = static_cast<uint8_t>(m_sequence + 1 + (how >> 2 & 7));
                    break;
                case 1:
                    reply[2] = how;
                    break;
                case 2:
                    return false;
                default:
                    length = how >> 2 & 3;
                    break;
            }
        }
        length = std::min(length, outLen);
        std::memcpy(out, reply, length);
        if (returned) *returned = length;
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    uint8_t m_sequence = 0;
};

bool KnownGeometry(const DsiCameraLink& link) {
    const int w = link.GetImageWidth(), h = link.GetImageHeight();
    return (w == 508 && (h == 489 || h == 488)) || (w == 748 && h == 577) || (w == 1360 && h == 1024) ||
           (w == 680 && h == 512);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vez::fuzz::Initialise();
    ManualClock clock;
    ScopedClock scopedClock(&clock);
    GarbledDsi camera(data, size);
    devio::DeviceSet set("{4F756A7C-F353-47EE-851F-4B169FDD3D15}");
    set.devices = {&camera};

    DsiCameraLink link;
    if (!link.Open(1)) return 0;
    if (!KnownGeometry(link) || link.RowWidth() < link.GetImageWidth() + link.XOffset()) __builtin_trap();
    const bool dsiIII = link.IsDsiIII();
    link.Configure(100, 40, 300, 1, 0);
    if (dsiIII) link.SetReadoutMode(2);
    std::vector<uint16_t> image(static_cast<size_t>(link.GetImageWidth()) * link.GetImageHeight());
    link.ReadImage(image.data(), false);
    link.GetTemperature();
    link.ReadStatusByte();
    link.Command(size > 0 ? data[0] : 0, 0x12345678u);
    link.Close();
    return 0;
}
