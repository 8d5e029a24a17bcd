/*
 * Operates several camera models through one USB library and turns their different readouts into
 * whole images. Connect lets the user choose among several cameras and derives the readout's
 * layout from the model number and the reported parameters. CaptureFrame clears the sensor,
 * exposes, reads everything into m_readout and then levels, deinterlaces or simply copies it, as
 * that layout demands. Guide pulses use the same handle; the lock is dropped during exposures and
 * pulse waits so that neither holds up the other.
 */
#include "cameras/cam_sxv.h"

#include <algorithm>
#include <mutex>
#include <wx/intl.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "cameras/camera_host.h"
#include "cameras/library_driver.h"
#include "core/app_services.h"
#include "core/device_prompts.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/image_math.h"
#include "mount/guide_direction.h"

namespace {

const uint16_t kCmosGuider = 39;
const uint16_t kSuperstar = 57;
const uint16_t kLodestar = 70;
const int kReferenceColumns = 16;
const int kShutterSettleMs = 200;

// Captures and pulses on two workers meet here: one library call at a time.
std::mutex s_sxLock;

// One bit for each direction; any other value gives 0, the same value that ends a pulse.
int GuideBits(int direction) {
    switch (direction) {
        case NORTH:
            return 2;
        case SOUTH:
            return 4;
        case EAST:
            return 8;
        case WEST:
            return 1;
        default:
            return 0;
    }
}

#if defined(__x86_64__)
// 16 samples at a time where the processor has the wide registers.
__attribute__((target("avx2"))) int RowAndMeanWide(const uint16_t* a, const uint16_t* b, unsigned short* even,
                                                   unsigned short* odd, int width) {
    // Compiled for AVX2 whatever the rest of the file targets, so it may be called only after the
    // processor test. Returns how many samples it did, a multiple of 16; the caller does the rest.
    const __m256i one = _mm256_set1_epi16(1);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        // Unaligned loads, since a row may start at any sample.
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        const __m256i mean = _mm256_add_epi16(_mm256_add_epi16(_mm256_srli_epi16(va, 1), _mm256_srli_epi16(vb, 1)),
                                              _mm256_and_si256(_mm256_and_si256(va, vb), one));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(even + x), va);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(odd + x), mean);
    }
    return x;
}

const bool s_hasWideRegisters = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Row a to even, and the floor of the mean of rows a and b to odd, sample by sample.
void RowAndMean(const uint16_t* a, const uint16_t* b, unsigned short* even, unsigned short* odd, int width) {
    // x carries on from loop to loop: of 1300 samples the wide pass does 1296, the 8-sample pass
    // finds too few left and the last loop does 4.
    int x = 0;
#if defined(__x86_64__)
    if (s_hasWideRegisters) x = RowAndMeanWide(a, b, even, odd, width);
    // (a >> 1) + (b >> 1) + (a & b & 1) is the floor of (a + b) / 2 without leaving 16 bits.
    const __m128i one = _mm_set1_epi16(1);
    for (; x + 8 <= width; x += 8) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i mean = _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(va, 1), _mm_srli_epi16(vb, 1)),
                                           _mm_and_si128(_mm_and_si128(va, vb), one));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(even + x), va);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + x), mean);
    }
#endif
    for (; x < width; x++) {
        even[x] = a[x];
        // The sum is an int, so 65535 + 65535 does not overflow, and the result equals that of the
        // vector passes.
        odd[x] = static_cast<unsigned short>((a[x] + b[x]) >> 1);
    }
}

}  // namespace

// Bit 0x40 selects M over H, the low five bits are the number and bit 0x80 adds a C: 0x89 gives
// SXV-H9C. The Lodestar's 70 is 0x46 and would come out as SXV-M6, hence the early return.
wxString SxvModelName(uint16_t model) {
    if (model == kLodestar) return "SXV-Lodestar";
    wxString name = wxString::Format("SXV-%c%d", (model & 0x40) ? 'M' : 'H', model & 0x1F);
    if (model & 0x80) name += 'C';
    return name;
}

// The frame must hold twice fieldRows rows. Field rows r0, r1, r2 become r0, mean(r0, r1), r1,
// mean(r1, r2), r2, r2: the last row has no successor and is averaged with itself, which leaves it
// unchanged.
void SxvDeinterlace(const uint16_t* field, int width, int fieldRows, unsigned short* frame) {
    if (fieldRows <= 0 || width <= 0) return;
    const size_t w = static_cast<size_t>(width);
    // One pass over the field: each row and the mean with the next, the last row twice.
    for (int i = 0; i < fieldRows; i++) {
        const uint16_t* row = field + i * w;
        const uint16_t* next = i + 1 < fieldRows ? row + w : row;
        RowAndMean(row, next, frame + 2 * i * w, frame + (2 * i + 1) * w, width);
    }
}

// Removes each row's own offset, measured on its first 16 samples. Even and odd columns get
// separate levels, each the mean of 8 samples. The output rows are 16 samples shorter and packed;
// a readout of 16 columns or fewer writes nothing.
void SxvLevelCmosRows(const uint16_t* readout, int width, int rows, unsigned short* frame) {
    const int out = width - kReferenceColumns;
    if (out <= 0) return;
    for (int y = 0; y < rows; y++) {
        const uint16_t* row = readout + static_cast<size_t>(y) * width;
        int even = 0, odd = 0;
        for (int i = 0; i < kReferenceColumns; i += 2) {
            even += row[i];
            odd += row[i + 1];
        }
        const int level[2] = {even / 8, odd / 8};
        unsigned short* dst = frame + static_cast<size_t>(y) * out;
        for (int x = kReferenceColumns; x < width; x++) {
            // Adding 1000 keeps samples below the level from being cut off at zero: with a level
            // of 1010, 1500 becomes 1490 and 900 becomes 890. The clamp stops bright samples from
            // wrapping around in 16 bits.
            const int v = row[x] - level[x & 1] + 1000;
            dst[x - kReferenceColumns] = static_cast<unsigned short>(std::clamp(v, 0, 65535));
        }
    }
}

Camera_SXVClass::Camera_SXVClass() {
    CameraName = "Starlight Xpress SXV";
    FullSize = wxSize(1280, 1024);
    GuideOutputPresent = true;
    HasGainControl = false;
}

Camera_SXVClass::~Camera_SXVClass() = default;

bool Camera_SXVClass::Connect() {
    sxusb::Handle handles[sxusb::kMaxCameras] = {};
    const int found = std::min(LockedCall(s_sxLock, sxusb::sxOpen, handles), sxusb::kMaxCameras);
    if (found <= 0) return true;
    int choice = 0;
    if (found > 1) {
        wxArrayString names;
        for (int i = 0; i < found; i++)
            names.Add(SxvModelName(LockedCall(s_sxLock, sxusb::sxGetCameraModel, handles[i])));
        choice = Prompts().ChooseOne(_("Select SX camera"), _("Camera choice"), names, 0);
        if (choice < 0 || choice >= found) return true;
    }
    m_handle = handles[choice];

    // Zeroed first, so a query that fills in nothing is caught by the size test below.
    m_params = sxusb::CameraParams{};
    LockedCall(s_sxLock, sxusb::sxGetCameraParams, m_handle, 0, &m_params);
    m_model = LockedCall(s_sxLock, sxusb::sxGetCameraModel, m_handle);
    const bool cmos = m_model == kCmosGuider;
    // the CMOS guider's rows begin with its reference samples, which are no part of the image
    if (m_params.width == 0 || m_params.height == 0 || (cmos && m_params.width <= kReferenceColumns)) {
        Services().ShowAlert(_("Connect failed: could not retrieve camera parameters."), wxICON_WARNING);
        return true;
    }

    if (m_model == kCmosGuider)
        CameraName = "CMOS Guider";
    else if (m_model == kSuperstar)
        CameraName = "Superstar guider";
    else
        CameraName = SxvModelName(m_model);
    m_subModel = m_model & 0x1F;
    // Bit 0x40 marks a readout that is one field, whose rows are doubled later: 752 x 290 becomes
    // 752 x 580. Number 25 is excepted despite the bit. The CMOS guider instead loses its
    // reference columns, so a width of 1296 becomes 1280.
    m_interlaced = (m_model & 0x40) != 0 && m_subModel != 25;
    m_readoutWidth = m_params.width;
    FullSize = wxSize(m_params.width - (cmos ? kReferenceColumns : 0), m_params.height * (m_interlaced ? 2 : 1));
    if (m_params.capabilities & sxusb::kCapShutter) HasShutter = true;

    // Sized by the readout and not by FullSize, which may be narrower or twice as high.
    m_readout.assign(static_cast<size_t>(m_readoutWidth) * m_params.height, 0);
    DeviceConnected = true;
    return false;
}

bool Camera_SXVClass::Disconnect() {
    std::vector<uint16_t>().swap(m_readout);
    DeviceConnected = false;
    if (m_handle) {
        LockedCall(s_sxLock, sxusb::sxReset, m_handle);
        LockedCall(s_sxLock, sxusb::sxClose, m_handle);
    }
    // With the handle cleared, a second Disconnect skips the reset and the close.
    m_handle = 0;
    return false;
}

bool Camera_SXVClass::CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) {
    if (!DeviceConnected) return true;
    const int width = m_readoutWidth, height = m_params.height;
    const bool cmos = m_model == kCmosGuider;
    const bool shutter = HasShutter && ShutterClosed;

    // The shutter is closed only for this frame and opened again after the read, with a 200 ms
    // wait after each move.
    if (shutter) {
        LockedCall(s_sxLock, sxusb::sxSetShutter, m_handle, 1);
        TheClock().SleepMs(kShutterSettleMs);
    }
    if (cmos) {
        LockedCall(s_sxLock, sxusb::sxClearPixels, m_handle, 8, 0);
        // The library takes the exposure and returns when it is done: outside
        // the lock, so that guide pulses are not held up for its length.
        sxusb::sxExposePixels(m_handle, 1, 0, 0, 0, width, height, 1, 1, durationMs);
    } else {
        // Here the program times the exposure: the clear starts it and the latch ends it. An
        // interrupt only shortens the wait; the latch and the read still follow.
        LockedCall(s_sxLock, sxusb::sxClearPixels, m_handle, 0, 0);
        TheCameraHost().InterruptibleSleep(durationMs, CameraHost::StopInterrupt | CameraHost::TerminateInterrupt);
        LockedCall(s_sxLock, sxusb::sxLatchPixels, m_handle, 3, 0, 0, 0, width, height, 1, 1);
    }
    LockedCall(s_sxLock, sxusb::sxReadPixels, m_handle, m_readout.data(), static_cast<long>(m_readout.size()));
    if (shutter) {
        LockedCall(s_sxLock, sxusb::sxSetShutter, m_handle, 0);
        TheClock().SleepMs(kShutterSettleMs);
    }

    if (img.Init(FullSize)) {
        HandleCaptureFailure(0);
        return true;
    }
    // The plain copy relies on FullSize being the readout's own size when neither of the other two
    // layouts applies.
    if (cmos)
        SxvLevelCmosRows(m_readout.data(), width, height, img.Pixels);
    else if (m_interlaced)
        SxvDeinterlace(m_readout.data(), width, height, img.Pixels);
    else
        std::copy(m_readout.begin(), m_readout.end(), img.Pixels);

    // Darks and defect maps are of FullSize: a frame is resampled to square
    // pixels only after its correction.
    if (recon) {
        CorrectFrame(img);
        Mean2x2Filter(img);
        if (m_params.pixelWidth != m_params.pixelHeight)
            ResampleToSquarePixels(img, m_params.pixelWidth, m_params.pixelHeight);
    }
    return false;
}

bool Camera_SXVClass::ST4PulseGuideScope(int direction, int durationMs) {
    LockedCall(s_sxLock, sxusb::sxSetSTAR2000, m_handle, GuideBits(direction));
    TheCameraHost().InterruptibleSleep(durationMs, CameraHost::TerminateInterrupt);
    // The output set above stays on until 0 is written, so this call follows however the wait
    // ended. A terminate request ends the wait early, a stop request does not.
    LockedCall(s_sxLock, sxusb::sxSetSTAR2000, m_handle, 0);
    return false;
}
