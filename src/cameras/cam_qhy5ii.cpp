/*
 * Loads the library named by the derived class, resolves its entry points into one table and runs
 * single exposures through it. CaptureFrame sends exposure time and gain when they differ from the
 * remembered ones, starts the exposure, waits, polls for its end and widens the bytes to 16-bit
 * pixels. The table's pointers are usable only while the module is loaded, so capture, gain and
 * guiding test DeviceConnected first. s_qhyLock guards the table and the calls made through it.
 */
#include "cameras/cam_qhy5ii.h"

#include <mutex>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <wx/intl.h>

#include "cameras/camera_host.h"
#include "cameras/camera_watchdog.h"
#include "cameras/library_driver.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "mount/guide_direction.h"
#include "qhy5ii/qhy5ii.h"

namespace {

// The loaded library's entry points and what was last sent to the camera,
// shared by every camera of the family.
struct QhyLibrary {
    qhy5ii::OpenUSBFn openUSB = nullptr;
    qhy5ii::IsExposingFn isExposing = nullptr;
    qhy5ii::CancelExposureFn cancelExposure = nullptr;
    qhy5ii::CloseUSBFn closeUSB = nullptr;
    qhy5ii::StopCapturingFn stopCapturing = nullptr;
    qhy5ii::SingleExposureFn singleExposure = nullptr;
    qhy5ii::SetBlackLevelFn setBlackLevel = nullptr;
    qhy5ii::SetGainFn setGain = nullptr;
    qhy5ii::SetExposureTimeFn setExposureTime = nullptr;
    qhy5ii::SetSpeedFn setSpeed = nullptr;
    qhy5ii::SetHBlankFn setHBlank = nullptr;
    qhy5ii::GetFrameDataFn getFrameData = nullptr;
    qhy5ii::GuideCommandFn guideCommand = nullptr;
    int lastExposureMs = 0;
    // Compared and updated by CaptureFrame only; PrepareCapture sends the gain without looking at
    // it.
    int lastGain = 60;
};

QhyLibrary s_qhy;
std::mutex s_qhyLock;

// The function type is deduced from the destination, so the cast always fits the member. Nothing
// checks that the entry really has that signature; this rests on the index passed by the caller.
template <class F>
void Take(F* fn, dynlib::Proc proc) {
    *fn = reinterpret_cast<F>(proc);
}

}  // namespace

#if defined(__x86_64__)
namespace {

// 32 bytes at a time where the processor has the wide unpack.
__attribute__((target("avx2"))) int WidenBytesWide(const unsigned char* src, unsigned short* dst, int count) {
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        // Each half of 16 bytes grows into 16 shorts, which fill one 256-bit store.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_cvtepu8_epi16(lo));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 16), _mm256_cvtepu8_epi16(hi));
    }
    return i;
}

const bool s_hasWideUnpack = [] {
    // This runs during static initialisation, when the processor data may not have been set up
    // yet, so it is initialised before the query.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace
#endif

// Works in up to three stages that share i, each taking over where the last one stopped. With the
// wide unpack, 120 pixels are done as 96, then 16, then 8 one by one. Neither pointer needs any
// alignment.
void WidenBytes(const unsigned char* src, unsigned short* dst, int count) {
    int i = 0;
#if defined(__x86_64__)
    if (s_hasWideUnpack) i = WidenBytesWide(src, dst, count);
    // 16 bytes at a time, each unpacked against zero into two 8-pixel halves.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Interleaving with zero puts a zero byte after each pixel; in little-endian order 0x7F,
        // 0x00 reads as 0x007F, so the value is unchanged.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; i < count; i++) dst[i] = src[i];
}

Camera_QHY5IIBase::Camera_QHY5IIBase() {
    GuideOutputPresent = true;
    HasGainControl = true;
}

Camera_QHY5IIBase::~Camera_QHY5IIBase() {
    // a camera that never opened keeps its library until it goes
    if (m_module) dynlib::Free(m_module);
}

// The two models differ only in names and frame size. Connect needs m_libraryName to load the
// library, and FullSize fixes both the raw buffer and the number of bytes fetched.
Camera_QHY5IIClass::Camera_QHY5IIClass() {
    CameraName = "QHY 5-II";
    m_libraryName = "qhy5IIdll";
    FullSize = wxSize(1280, 1024);
}

Camera_QHY5LIIClass::Camera_QHY5LIIClass() {
    CameraName = "QHY 5L-II";
    m_libraryName = "qhy5LIIdll";
    FullSize = wxSize(1280, 960);
}

bool Camera_QHY5IIBase::Connect() {
    // A module can be left from an attempt in which the camera did not open; it is unloaded first,
    // or its handle would be lost.
    if (m_module) {
        dynlib::Free(m_module);
        m_module = nullptr;
    }
    m_module = dynlib::Load(m_libraryName.ToStdString());
    if (!m_module) {
        ShowMessageBox(wxString::Format(_("Cannot load camera dll %s.dll"), m_libraryName), _("Error"),
                       wxOK | wxICON_ERROR);
        return true;
    }

    // The array size and the indexes below follow the order of kEntryNames. All entries are
    // resolved before one is stored, so a library that lacks an entry leaves the table unchanged.
    dynlib::Proc procs[13];
    for (int i = 0; i < 13; i++) {
        procs[i] = dynlib::Entry(m_module, qhy5ii::kEntryNames[i]);
        if (!procs[i]) {
            dynlib::Free(m_module);
            m_module = nullptr;
            ShowMessageBox(wxString::Format(_("Camera DLL missing entry %s"), qhy5ii::kEntryNames[i]), _("Error"),
                           wxOK | wxICON_ERROR);
            return true;
        }
    }
    {
        std::lock_guard<std::mutex> lk(s_qhyLock);
        Take(&s_qhy.openUSB, procs[0]);
        Take(&s_qhy.isExposing, procs[1]);
        Take(&s_qhy.cancelExposure, procs[2]);
        Take(&s_qhy.closeUSB, procs[3]);
        Take(&s_qhy.stopCapturing, procs[4]);
        Take(&s_qhy.singleExposure, procs[5]);
        Take(&s_qhy.setBlackLevel, procs[6]);
        Take(&s_qhy.setGain, procs[7]);
        Take(&s_qhy.setExposureTime, procs[8]);
        Take(&s_qhy.setSpeed, procs[9]);
        Take(&s_qhy.setHBlank, procs[10]);
        Take(&s_qhy.getFrameData, procs[11]);
        Take(&s_qhy.guideCommand, procs[12]);
    }

    if (!LockedCall(s_qhyLock, s_qhy.openUSB)) {
        ShowMessageBox(_("No camera"), _("Message"), wxOK);
        return true;
    }

    // One byte per pixel, 1,310,720 for 1280 x 1024. CaptureFrame passes the same count to the
    // library, so the buffer must not be smaller.
    m_rawBuffer.assign(static_cast<size_t>(FullSize.GetWidth()) * FullSize.GetHeight(), 0);
    LockedCall(s_qhyLock, s_qhy.setBlackLevel, 1);
    LockedCall(s_qhyLock, s_qhy.setSpeed, 0);
    DeviceConnected = true;
    return false;
}

bool Camera_QHY5IIBase::Disconnect() {
    if (m_module) {
        // Must come before the unload, because the function called lives in the module.
        LockedCall(s_qhyLock, s_qhy.closeUSB);
        dynlib::Free(m_module);
        m_module = nullptr;
    }
    DeviceConnected = false;
    std::vector<unsigned char>().swap(m_rawBuffer);
    return false;
}

void Camera_QHY5IIBase::PrepareCapture() {
    // Before the first connect the table holds null pointers.
    if (!DeviceConnected) return;
    LockedCall(s_qhyLock, s_qhy.setGain, GuideCameraGain);
}

void Camera_QHY5IIBase::CancelExposure() {
    gDebugLog.LogLine("Q5II: cancel exposure");
    LockedCall(s_qhyLock, s_qhy.cancelExposure);
}

bool Camera_QHY5IIBase::CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) {
    if (!DeviceConnected) return true;
    if (img.Init(FullSize)) {
        HandleCaptureFailure(0);
        return true;
    }

    {
        // The lock covers the comparison, the call and the update, so the remembered duration
        // stays the one last sent even when another camera of the family uses the table.
        std::lock_guard<std::mutex> lk(s_qhyLock);
        if (durationMs != s_qhy.lastExposureMs) {
            s_qhy.setExposureTime(durationMs);
            s_qhy.lastExposureMs = durationMs;
        }
    }
    {
        std::lock_guard<std::mutex> lk(s_qhyLock);
        if (GuideCameraGain != s_qhy.lastGain) {
            s_qhy.setGain(GuideCameraGain);
            s_qhy.lastGain = GuideCameraGain;
        }
    }

    LockedCall(s_qhyLock, s_qhy.singleExposure);
    CameraWatchdog watchdog(durationMs, GetTimeoutMs());

    CameraHost& host = TheCameraHost();
    const unsigned why =
        host.InterruptibleSleep(durationMs, CameraHost::StopInterrupt | CameraHost::TerminateInterrupt);
    if (why) {
        // After a stop request the exposure is cancelled. When termination is requested, alone or
        // together with a stop, the method leaves without another library call.
        if (!(why & CameraHost::TerminateInterrupt)) CancelExposure();
        return true;
    }

    // The sleep covered the nominal exposure, and this loop waits for whatever the camera still
    // needs. Requests are looked at before the watchdog, so a stop that coincides with a time-out
    // counts as a stop.
    while (LockedCall(s_qhyLock, s_qhy.isExposing)) {
        TheClock().SleepMs(100);
        if (host.PendingInterrupts()) {
            if (!host.IsTerminatePending()) CancelExposure();
            return true;
        }
        if (watchdog.Expired()) {
            HandleCaptureFailure(1);
            return true;
        }
    }

    const int count = FullSize.GetWidth() * FullSize.GetHeight();
    // Fetched only once the exposure has ended, into the byte buffer, because the image's own
    // pixels are twice as wide.
    LockedCall(s_qhyLock, s_qhy.getFrameData, m_rawBuffer.data(), count);
    WidenBytes(m_rawBuffer.data(), img.Pixels, count);

    if (recon) CorrectFrame(img);
    return false;
}

bool Camera_QHY5IIBase::ST4PulseGuideScope(int direction, int durationMs) {
    // Counts of 10 ms with the remainder dropped: 255 ms gives 25.
    const int value = static_cast<int>(static_cast<unsigned>(durationMs) / 10);
    // The axis that is not moved keeps -1: a 500 ms pulse north sends 0x20 with ra -1 and dec 50.
    int bits, ra = -1, dec = -1;
    switch (direction) {
        case NORTH:
            bits = 0x20;
            dec = value;
            break;
        case SOUTH:
            bits = 0x40;
            dec = value;
            break;
        case EAST:
            bits = 0x10;
            ra = value;
            break;
        case WEST:
            bits = 0x80;
            ra = value;
            break;
        default:
            return true;
    }
    if (!DeviceConnected) return true;
    LockedCall(s_qhyLock, s_qhy.guideCommand, bits, ra, dec);
    // Keeps the caller until the pulse time plus 10 ms has passed; a stop request does not shorten
    // this, only a terminate request does.
    TheCameraHost().InterruptibleSleep(durationMs + 10, CameraHost::TerminateInterrupt);
    return false;
}
