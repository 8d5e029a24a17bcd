/*
 * Runs a DSI camera through its device interface: command packets go out, and replies and image
 * data come back through two pipes. Open identifies the sensor and derives the frame geometry,
 * Configure sends the full settings, and ReadImage runs Expose on the calling thread or on
 * m_readout. Expose sends what changed, starts and waits out the exposure, reads the raw fields
 * and has DsiDecodeFrame turn them into the image. Commands go through Exchange, which pairs each
 * with its reply under a lock. A failed exchange sets m_error, which makes Open, Configure and
 * Expose report failure.
 */
#include "cameras/dsi_camera_link.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "core/vez_clock.h"
#include "devio/devio.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char kInterfaceClass[] = "{4F756A7C-F353-47EE-851F-4B169FDD3D15}";
// The camera driver's requests: a command packet out (the packet travels as
// the output buffer), and a read of a pipe (the pipe number as the input).
const uint32_t kWriteCode = devio::ControlCode(0x22, 0x821, devio::MethodInDirect, devio::AnyAccess);
const uint32_t kReadCode = devio::ControlCode(0x22, 0x820, devio::MethodOutDirect, devio::AnyAccess);
// The code is device type shifted by 16, plus function shifted by 2, plus method: 0x220000 + 0x821
// * 4 + 1 = 2236549 for the write, and 0x220000 + 0x820 * 4 + 2 = 2236546 for the read.
static_assert(kWriteCode == 2236549 && kReadCode == 2236546, "the driver's control codes");

const uint32_t kReplyPipe = 1;
const uint32_t kImagePipe = 2;
const size_t kReplyBytes = 64;
const uint8_t kAcknowledge = 6;
// A reply comes within moments; the image data follows the end of the
// exposure by its transfer time, which this margin covers generously.
const int kReplyTimeoutMs = 1000;
const int kReadoutMarginMs = 10000;
const int kPollFromMs = 2000;
const int kPollStepMs = 500;
const unsigned kPollNearEnd = 10000;

enum Code {
    kReset = 0,
    kAbort = 2,
    kStart = 3,
    kIdentity = 20,
    kBusSpeed = 21,
    kEepromSize = 30,
    kEepromByte = 31,
    kGain = 51,
    kOffset = 53,
    kExposure = 55,
    kStatus = 56,
    kMode = 57,
    kShortExposure = 59,
    kSetup61 = 61,
    kReadoutSpeed = 65,
    kLongExposure = 67,
    kReadoutTiming = 69,
    kSecondFieldRows = 71,
    kFirstFieldRows = 73,
    kTemperature = 74,
    kExposurePoll = 75,
    kAuxiliary = 105,
};

// The argument and result lengths of the camera's commands.
struct Lengths {
    int bytes;
    std::initializer_list<int> codes;
};
// Command refuses a code that is missing from this table, whereas a code missing from the result
// table just counts as having no result.
const Lengths kArgumentLengths[] = {
    {0,
     {0, 1, 2, 3, 20, 21, 22, 30, 50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 74, 75, 100, 101, 102, 103, 106, 108, 110}},
    {1, {31, 51, 57, 59, 61, 63, 65, 67, 104, 107}},
    {2, {32, 53, 69, 71, 73, 105}},
    {4, {55, 109}},
};
const Lengths kResultLengths[] = {
    {1, {30, 31, 50, 56, 58, 60, 62, 64, 66}},
    {2, {52, 68, 70, 72, 74, 104, 107}},
    {4, {20, 21, 22, 54, 75, 108}},
};

// The length of a code in the table, or fallback.
template <size_t N>
int LengthOf(const Lengths (&table)[N], int code, int fallback) {
    for (const Lengths& l : table)
        if (std::find(l.codes.begin(), l.codes.end(), code) != l.codes.end()) return l.bytes;
    return fallback;
}

// n samples byte-swapped.
void SwapCopy(const uint16_t* src, uint16_t* dst, int n) {
    int i = 0;
#if defined(__SSE2__)
    // Swaps the bytes of eight samples at a time, 0x1234 becoming 0x3412. The loads are unaligned
    // because a row may start at any sample. Of a 508-sample row this loop does 504, and the plain
    // loop does the last four.
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
    }
#endif
    for (; i < n; ++i) dst[i] = static_cast<uint16_t>((src[i] << 8) | (src[i] >> 8));
}

}  // namespace

// Cuts the visible window out of the raw rows and swaps the bytes of its samples. The output must
// hold width * height samples; impossible dimensions leave it untouched.
void DsiDecodeFrame(const DsiFrameLayout& f, const uint16_t* raw, size_t rawSamples, uint16_t* out) {
    if (f.width <= 0 || f.height <= 0 || f.xOffset < 0 || f.rowWidth <= 0) return;
    const size_t rowWidth = static_cast<size_t>(f.rowWidth);
    auto copyRow = [&](size_t start, int fieldRow, int fieldRows, int outRow) {
        // A negative row wraps around in this unsigned sum, but the test below refuses it before
        // anything is read. A row outside its field or past the raw data is skipped, and the
        // output keeps what it held there.
        const size_t begin = start + static_cast<size_t>(fieldRow) * rowWidth + static_cast<size_t>(f.xOffset);
        if (fieldRow < 0 || fieldRow >= fieldRows || begin + static_cast<size_t>(f.width) > rawSamples) return;
        SwapCopy(raw + begin, out + static_cast<size_t>(outRow) * static_cast<size_t>(f.width), f.width);
    };
    if (!f.interlaced) {
        // A progressive frame is a single field, stored as the second one and starting at sample
        // 0.
        for (int r = 0; r < f.height; ++r) copyRow(0, f.yOffset + r, f.secondRows, r);
        return;
    }
    // interleaved row j: first-field row j / 2 when even, else second-field row j / 2
    const int skip = f.yOffset - 4 < 1 ? 0 : f.yOffset - 4;
    // With yOffset 15, skip is 11: output row 0 is interleaved row 11, which is row 5 of the
    // second field, and output row 1 is interleaved row 12, row 6 of the first field.
    for (int r = 0; r < f.height; ++r) {
        const int j = skip + r;
        if (j % 2 == 0)
            copyRow(0, j / 2, f.firstRows, r);
        else
            copyRow(static_cast<size_t>(f.firstPixels), j / 2, f.secondRows, r);
    }
}

int CountDsiDevices() {
    return devio::CountInterfaces(kInterfaceClass);
}

DsiCameraLink::DsiCameraLink() = default;

DsiCameraLink::~DsiCameraLink() {
    Close();
}

// Keeps only the latest text, while the flag stays set across later successful exchanges.
void DsiCameraLink::Fail(const char* text) {
    m_lastError = text;
    m_error = true;
}

// The pipe number travels as four bytes, lowest first, built by hand so that the host's byte order
// does not matter.
bool DsiCameraLink::ReadPipe(uint32_t pipe, void* data, size_t bytes, int timeoutMs, size_t* got) {
    uint8_t number[4] = {static_cast<uint8_t>(pipe), static_cast<uint8_t>(pipe >> 8), static_cast<uint8_t>(pipe >> 16),
                         static_cast<uint8_t>(pipe >> 24)};
    return devio::Control(m_device, kReadCode, number, sizeof(number), data, bytes, got, timeoutMs);
}

// Sends one command and reads its reply. The packet holds its own length, a sequence number, the
// code and the argument, lowest byte first: an exposure of 1000 ms goes out as 10000, in bytes 07,
// sequence, 37, 10, 27, 00, 00 (hex). A failure returns 0, which may also be a valid result, so
// callers that care must look at ok or m_error.
unsigned DsiCameraLink::Exchange(int code, unsigned argument, int argumentBytes, int resultBytes, bool* ok) {
    // Held from the write to the end of the read, or a command from another thread, such as a
    // temperature query during a read-out, could take this one's reply.
    std::lock_guard<std::mutex> lk(m_exchangeLock);
    ++m_sequence;
    uint8_t packet[7] = {static_cast<uint8_t>(3 + argumentBytes), m_sequence, static_cast<uint8_t>(code)};
    for (int i = 0; i < argumentBytes; ++i) packet[3 + i] = static_cast<uint8_t>(argument >> (8 * i));
    uint8_t reply[kReplyBytes] = {};
    // what either call returns is not looked at: a missing reply leaves the
    // buffer zeroed, which the checks below refuse
    devio::Control(m_device, kWriteCode, nullptr, 0, packet, 3 + argumentBytes, nullptr, kReplyTimeoutMs);
    size_t got = 0;
    ReadPipe(kReplyPipe, reply, sizeof(reply), kReplyTimeoutMs, &got);
    if (ok) *ok = false;
    if (reply[1] != m_sequence) {
        Fail("Response id mismatch");
        return 0;
    }
    // Also catches a missing reply when the sequence number has wrapped to 0 and so matches the
    // zeroed buffer.
    if (reply[2] != kAcknowledge) {
        Fail("Response length mismatch");
        return 0;
    }
    unsigned result = 0;
    // The result comes lowest byte first, hence the walk from the end: bytes 10, 27 (hex) give
    // 0x2710, or 10000.
    for (int i = resultBytes; i-- > 0;) result = (result << 8) | reply[3 + i];
    if (ok) *ok = true;
    return result;
}

unsigned DsiCameraLink::Command(int code, unsigned argument) {
    const int argumentBytes = LengthOf(kArgumentLengths, code, -1);
    if (argumentBytes < 0) {
        Fail("Unknown command");
        return 0;
    }
    return Exchange(code, argument, argumentBytes, LengthOf(kResultLengths, code, 0));
}

// Pads m_rowWidth, in samples of two bytes, to whole bus packets. A row of 537 samples is 1074
// bytes: with 512-byte packets that takes 3 packets or 768 samples, with 64-byte packets 17
// packets or 544 samples. It works in place and expects the unpadded width: 768 put through again
// would give 1024.
bool DsiCameraLink::Widen() {
    int packet;
    if (m_busSpeed == 0)
        packet = 64;
    else if (m_busSpeed == 1)
        packet = 512;
    else
        return false;
    // a row that fills whole packets still gets one more
    m_rowWidth = ((2 * m_rowWidth) / packet + 1) * packet / 2;
    return true;
}

// Looks up the frame geometry by sensor name. The ICX429 and ICX285 families match by prefix, with
// the longer prefix marking the monochrome model; an unrecognised name gets the interlaced
// kUnknown row instead of an error. Row widths here are unpadded, so Widen has to follow, and the
// pixel counts can only be computed after that.
void DsiCameraLink::FillGeometry() {
    struct Geometry {
        const char* name;
        int model;
        bool color;
        int width, height, x, y, row, first, second;
        bool interlaced;
    };
    static const Geometry kDsiColor = {"DSI Color", 1, true, 508, 489, 23, 15, 537, 253, 252, true};
    static const Geometry kDsiPro = {"DSI Pro", 1, false, 508, 489, 23, 15, 537, 253, 252, true};
    static const Geometry kDsiIIPro = {"DSI II Pro", 2, false, 748, 577, 30, 13, 795, 299, 298, true};
    static const Geometry kDsiIIColor = {"DSI II Color", 2, true, 748, 577, 30, 13, 795, 299, 298, true};
    static const Geometry kDsiIIIPro = {"DSI III Pro", 3, false, 1360, 1024, 40, 10, 1438, 0, 1050, false};
    static const Geometry kDsiIIIColor = {"DSI III Color", 3, true, 1360, 1024, 40, 10, 1438, 0, 1050, false};
    static const Geometry kUnknown = {"Unknown", 0, true, 508, 488, 23, 13, 537, 253, 252, true};

    const std::string& s = m_sensorName;
    const Geometry* g = &kUnknown;
    if (s == "ICX404AK")
        g = &kDsiColor;
    else if (s == "ICX254AL")
        g = &kDsiPro;
    else if (s.compare(0, 6, "ICX429") == 0)
        g = s.compare(0, 9, "ICX429ALL") == 0 ? &kDsiIIPro : &kDsiIIColor;
    else if (s.compare(0, 6, "ICX285") == 0)
        g = s.compare(0, 8, "ICX285AL") == 0 ? &kDsiIIIPro : &kDsiIIIColor;

    m_modelName = g->name;
    m_model = g->model;
    m_color = g->color;
    m_dsiII = g->model == 2;
    m_dsiIII = g->model == 3;
    m_imageWidth = g->width;
    m_imageHeight = g->height;
    m_xOffset = g->x;
    m_yOffset = g->y;
    m_rowWidth = g->row;
    m_firstRows = g->first;
    m_secondRows = g->second;
    m_interlaced = g->interlaced;
    if (m_dsiII) m_auxFlag = 1;
    if (m_dsiIII) {
        m_auxFlag = 0;
        m_longExposureMs = 0;
    }
}

// Devices count from 1 here and from 0 in devio. A failure after the device was opened closes it
// again, so a later attempt starts from a null handle.
bool DsiCameraLink::Open(int n) {
    if (m_connected) {
        // the link stays as it was, error flag included
        m_lastError = "Device already connected";
        return false;
    }
    auto fail = [this](const char* text) {
        // A null text keeps the message that an earlier Fail recorded.
        if (text) Fail(text);
        if (m_device) devio::Close(m_device);
        m_device = nullptr;
        return false;
    };
    if (n < 1 || n > CountDsiDevices() || !(m_device = devio::OpenInterface(kInterfaceClass, n - 1)))
        return fail("Could not open device");

    Exchange(kReset, 0, 0, 0);
    Exchange(1, 0, 0, 0);
    // Failures of the two commands above are dropped; from here on an error counts against the
    // open.
    m_error = false;

    // The low three bytes must be 10, 1 and 1. A failed exchange returns 0 and is refused by the
    // same test.
    const unsigned identity = Exchange(kIdentity, 0, 0, 4);
    if ((identity & 0xFF) != 10 || ((identity >> 8) & 0xFF) != 1 || ((identity >> 16) & 0xFF) != 1)
        return fail("Family/Model/Firmware error in Open()");
    m_eepromSize = Exchange(kEepromSize, 0, 0, 1);

    uint8_t eeprom[20];
    int count = 0;
    for (unsigned address = 8; address < m_eepromSize && count < 20; ++address) {
        bool ok = false;
        eeprom[count++] = static_cast<uint8_t>(Exchange(kEepromByte, address, 1, 1, &ok));
        if (!ok) return fail("EEPROM read error");
    }
    // The bytes read are a length followed by the sensor name, for example 8 and then "ICX285AL";
    // the length is capped by the number of bytes read. A 255 among the first three counts as an
    // erased memory, and the name becomes that of the DSI Color sensor.
    bool erased = false;
    for (int i = 0; i < 3 && i < count; ++i) erased = erased || eeprom[i] == 255;
    if (erased)
        m_sensorName = "ICX404AK";
    else if (count > 0)
        m_sensorName.assign(reinterpret_cast<const char*>(eeprom + 1), std::min<int>(eeprom[0], count - 1));
    else
        m_sensorName.clear();

    m_readoutMode = 1;
    FillGeometry();
    // These row counts must agree with the table in FillGeometry, because the sizes of the image
    // reads are computed from it.
    if (m_dsiII) {
        Exchange(kFirstFieldRows, 299, 2, 0);
        Exchange(kSecondFieldRows, 298, 2, 0);
    } else if (m_dsiIII) {
        Exchange(kFirstFieldRows, 0, 2, 0);
        Exchange(kSecondFieldRows, 1050, 2, 0);
    }

    // A failed exchange would look like bus speed 0 here; the m_error test further down catches
    // it.
    m_busSpeed = Exchange(kBusSpeed, 0, 0, 4) & 0xFF;
    m_highSpeed = m_busSpeed == 1;
    if (!Widen()) return fail("Unknown busspeed");
    m_totalRows = m_firstRows + m_secondRows;
    m_firstPixels = m_firstRows * m_rowWidth;
    m_secondPixels = m_secondRows * m_rowWidth;
    // an exchange that failed since the identity leaves the link unusable
    // (the error is sticky): the open fails with its text
    if (m_error) return fail(nullptr);
    m_connected = true;
    return true;
}

void DsiCameraLink::SendReadoutSpeed() {
    if (m_readoutFlag == 1 && m_busSpeed == 1) {
        Exchange(kReadoutSpeed, 1, 1, 0);
        Exchange(kReadoutTiming, 3, 2, 0);
    } else {
        Exchange(kReadoutSpeed, 0, 1, 0);
        Exchange(kReadoutTiming, m_busSpeed == 0 ? 20 : 7, 2, 0);
    }
    m_readoutFlagSent = m_readoutFlag;
}

// The limit itself counts as long, and with a limit of 0 every exposure does.
void DsiCameraLink::SendExposureFlags() {
    Exchange(kLongExposure, m_exposure >= m_longExposureMs ? 1 : 0, 1, 0);
    Exchange(kShortExposure, m_exposure < 1000 ? 1 : 0, 1, 0);
}

// Sends all settings regardless of what the camera had before and notes them as sent, so that
// PerExposureUpdate can later send just the differences.
bool DsiCameraLink::Configure(unsigned exposureMs, unsigned gain, int offset, uint8_t readoutFlag,
                              unsigned longExposureMs) {
    if (m_busy) return false;  // the read-out thread writes into the raw buffer
    m_raw.assign(static_cast<size_t>(m_rowWidth) * static_cast<size_t>(m_totalRows), 0);
    m_exposure = exposureMs;
    m_gain = gain;
    m_offsetCode = EncodeOffset(offset);
    m_readoutFlag = readoutFlag;
    m_longExposureMs = longExposureMs;

    SendReadoutSpeed();
    Exchange(kExposure, m_exposure * 10, 4, 0);  // in tenths of a millisecond
    m_exposureSent = m_exposure;
    SendExposureFlags();
    Exchange(kSetup61, 1, 1, 0);
    Exchange(kGain, m_gain, 1, 0);
    m_gainSent = m_gain;
    Exchange(kOffset, static_cast<unsigned>(m_offsetCode), 2, 0);
    m_offsetCodeSent = static_cast<unsigned>(m_offsetCode);
    Exchange(kAuxiliary, m_auxFlag ? 88 : 216, 2, 0);
    // Mode 0 selects full resolution and sends it even if it is already set.
    if (m_dsiIII) SetReadoutMode(0);
    return !m_error;
}

// The short-exposure flag and the auxiliary value go out before each exposure, the other settings
// only when they differ from what was last sent.
void DsiCameraLink::PerExposureUpdate() {
    Exchange(kShortExposure, m_exposure < 1000 ? 1 : 0, 1, 0);
    if (m_readoutFlag != m_readoutFlagSent) SendReadoutSpeed();
    if (m_exposure != m_exposureSent) {
        Exchange(kExposure, m_exposure * 10, 4, 0);
        SendExposureFlags();
        Exchange(kSetup61, 0, 1, 0);
        m_exposureSent = m_exposure;
    }
    if (m_gain != m_gainSent) {
        Exchange(kGain, m_gain, 1, 0);
        m_gainSent = m_gain;
    }
    if (static_cast<unsigned>(m_offsetCode) != m_offsetCodeSent) {
        Exchange(kOffset, static_cast<unsigned>(m_offsetCode), 2, 0);
        m_offsetCodeSent = static_cast<unsigned>(m_offsetCode);
    }
    Exchange(kAuxiliary, m_auxFlag ? 88 : 216, 2, 0);
}

// Mode 2 is half resolution, any other value full; a mode already set is skipped unless 0 forces
// it. On a DSI III the unpadded row width is restored before Widen pads it: with 512-byte packets,
// 1438 becomes 1536 and 719 becomes 768.
void DsiCameraLink::SetReadoutMode(int mode) {
    const int m = mode == 2 ? 2 : 1;
    if (mode != 0 && m == m_readoutMode) return;
    Exchange(kMode, static_cast<unsigned>(m), 1, 0);
    m_readoutMode = m;
    if (m_dsiIII) {
        const bool full = m == 1;
        m_secondRows = full ? 1050 : 525;
        m_rowWidth = full ? 1438 : 719;
        m_imageWidth = full ? 1360 : 680;
        m_imageHeight = full ? 1024 : 512;
        m_xOffset = full ? 40 : 22;
        m_yOffset = full ? 10 : 5;
    }
    Exchange(kSecondFieldRows, static_cast<unsigned>(m_secondRows), 2, 0);
    if (!Widen()) Fail("Unknown busspeed");
    m_secondPixels = m_secondRows * m_rowWidth;
    m_totalRows = m_firstRows + m_secondRows;
}

// The result tells whether the image is in the buffer or, when asynchronous, only whether the
// read-out started. In that case the buffer must stay valid until the read-out has ended.
bool DsiCameraLink::ReadImage(uint16_t* buffer, bool asynchronous) {
    // a read-out that has delivered is at most clearing busy: let it end
    if (m_readout.joinable() && (m_imageReady || !m_busy)) m_readout.join();
    if (m_stopRequested || m_busy) return false;
    // cleared here, not on the thread: the caller polls it from now on
    m_imageReady = false;
    // Set before the thread exists, so that a second ReadImage, Configure or Close sees the
    // read-out at once.
    m_busy = true;
    if (!asynchronous) return Expose(buffer);
    m_asyncTarget = buffer;
    // Assigning to a std::thread that is still joinable ends the program, which is why the
    // finished one is joined first. If no thread can be created, busy is taken back, or Close
    // would wait forever.
    try {
        m_readout = std::thread([this] { Expose(m_asyncTarget); });
    } catch (const std::system_error&) {
        m_busy = false;
        return false;
    }
    return true;
}

void DsiCameraLink::AbortExposure() {
    // Only a request made during the exposure wait counts. Expose notices it on its next turn, up
    // to a poll step later, and the blocking image reads do not look at it.
    if (m_exposing) m_abortRequested = true;
}

bool DsiCameraLink::Expose(uint16_t* buffer) {
    // Clears busy on whichever return is taken, after the rest of the function is done.
    struct BusyEnd {
        std::atomic<bool>& busy;
        ~BusyEnd() { busy = false; }
    } busyEnd{m_busy};
    if (m_stopRequested) return false;
    m_abortRequested = false;
    m_imageReady = false;

    PerExposureUpdate();
    Clock& clock = TheClock();
    const int64_t deadline = clock.MonotonicMs() + m_exposure;
    Exchange(kStart, 0, 0, 0);
    if (m_error) return false;

    m_exposing = true;
    bool timed = true;
    // An exposure under 2000 ms leaves at once, and the blocking image read covers the wait. A
    // longer one asks the camera every 500 ms and leaves when the reported remainder drops below
    // kPollNearEnd. A failed poll also leaves; the image is then still read, but m_error makes the
    // function return false.
    while (clock.MonotonicMs() < deadline) {
        if (m_stopRequested) {
            timed = false;
            break;
        }
        if (m_abortRequested) {
            Exchange(kAbort, 0, 0, 0);
            m_abortRequested = false;
            timed = false;
            break;
        }
        if (m_exposure < kPollFromMs) break;
        clock.SleepMs(kPollStepMs);
        const int64_t noted = clock.MonotonicMs();
        bool ok = false;
        const unsigned left = Exchange(kExposurePoll, 0, 0, 4, &ok);
        if (!ok || left < kPollNearEnd || noted >= deadline) break;
    }
    m_exposing = false;
    if (!timed || m_stopRequested) return false;

    DsiFrameLayout layout;
    layout.interlaced = m_interlaced;
    layout.rowWidth = m_rowWidth;
    layout.firstRows = m_firstRows;
    layout.secondRows = m_secondRows;
    layout.firstPixels = m_interlaced ? m_firstPixels : 0;
    layout.xOffset = m_xOffset;
    layout.yOffset = m_yOffset;
    layout.width = m_imageWidth;
    layout.height = m_imageHeight;
    const size_t first = m_interlaced ? static_cast<size_t>(std::max(m_firstPixels, 0)) : 0;
    const size_t second = static_cast<size_t>(std::max(m_secondPixels, 0));
    // Configure sized the buffer for the geometry it found; a readout mode changed since then may
    // need more.
    if (m_raw.size() < first + second) m_raw.resize(first + second);

    // the reads block until the camera delivers, up to their time-out; a
    // read that ends short or never leaves the frame incomplete
    const int timeoutMs = static_cast<int>(std::min<unsigned>(m_exposure, 1u << 30)) + kReadoutMarginMs;
    size_t got = 0;
    bool whole = true;
    // Sizes are in bytes, two per sample. The second field goes directly behind the first, where
    // DsiDecodeFrame looks for it through firstPixels.
    if (first > 0) whole = ReadPipe(kImagePipe, m_raw.data(), first * 2, timeoutMs, &got) && got == first * 2;
    if (whole && second > 0)
        whole = ReadPipe(kImagePipe, m_raw.data() + first, second * 2, timeoutMs, &got) && got == second * 2;
    if (!whole) Fail("Image read error");
    if (m_error || m_stopRequested) return false;

    DsiDecodeFrame(layout, m_raw.data(), first + second, buffer);
    // Set after the decoding, so a caller polling the flag finds a complete image.
    m_imageReady = true;
    return true;
}

double DsiCameraLink::GetTemperature() {
    const unsigned raw = Exchange(kTemperature, 0, 0, 2);
    // A signed 9-bit count of half degrees in the upper bits: raw 0x1900 gives 50, or 25.0, and
    // 0xFF80 gives 511, which becomes -1, or -0.5. A failed exchange reads as 0.0.
    int t = static_cast<int>((raw >> 7) & 0x1FF);
    if (t & 0x100) t -= 512;
    return t * 0.5;
}

uint8_t DsiCameraLink::ReadStatusByte() {
    return static_cast<uint8_t>(Exchange(kStatus, 0, 0, 1));
}

void DsiCameraLink::Close() {
    // Makes Expose give up at its next check. The wait below can still last as long as a blocking
    // image read.
    m_stopRequested = true;
    while (m_busy) TheClock().SleepMs(100);
    if (m_readout.joinable()) m_readout.join();
    // The buffer and the device may go only after the join, because the read-out thread uses both.
    m_raw.clear();
    m_raw.shrink_to_fit();
    if (m_device) devio::Close(m_device);
    m_device = nullptr;
    m_connected = false;
}
