/*
 * Loads two vendor libraries at run time, one that reads the sensor and one that drives the guide
 * port, and turns the sensor's raw bytes into guide images. Connect resolves the entry points into
 * one file-wide table, opens the camera and walks it through its settings; CaptureFrame then sends
 * a changed setting, reads a raw frame and cuts the image out of it. The table and the last sent
 * settings are shared by all objects of the class, and one lock serialises the library calls. Here
 * a bool result of true means failure.
 */
#include "cameras/cam_sspiag.h"

#include <mutex>
#include <wx/intl.h>

#include "cameras/cam_qhy5ii.h"
#include "cameras/camera_host.h"
#include "cameras/library_driver.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/image_math.h"
#include "sspiag/sspiag.h"

namespace {

const int kWidth = 752;
const int kHeight = 480;

// The entry points of the connected camera's libraries.
struct PiagEntries {
    // The first 18 fields follow the order in which Connect looks up the sensor library's names;
    // the last one comes from the guide library.
    sspiag::SetDevNameFn setDevName = nullptr;
    sspiag::GetFullSizeImageFn getFullSizeImage = nullptr;
    sspiag::SetIntFn rowNoiseReductionMethod = nullptr;
    sspiag::SetIntFn blackCalibration = nullptr;
    sspiag::SetIntFn rowNoiseConstant = nullptr;
    sspiag::OpenFn openQHY5V = nullptr;
    sspiag::SetIntFn agcEnable = nullptr;
    sspiag::SetIntFn aecEnable = nullptr;
    sspiag::SetIntFn bitCompanding = nullptr;
    sspiag::SetIntFn longExpMode = nullptr;
    sspiag::SetIntFn highDynamic = nullptr;
    sspiag::SetIntFn blackOffset = nullptr;
    sspiag::SetIntFn highGainBoost = nullptr;
    sspiag::SetIntFn setGlobalGain = nullptr;
    sspiag::SetIntFn setTotalShutterWidth = nullptr;
    sspiag::ReadModeFn readMode = nullptr;
    sspiag::SetIntFn setLongExpTime = nullptr;
    sspiag::InitFn init = nullptr;
    sspiag::SendGuideCommandFn sendGuideCommand = nullptr;
};
PiagEntries s_piag;
std::mutex s_libraryLock;

// What was last sent to the camera, kept across connections.
int s_lastExposureMs = 0;
int s_lastGain = 60;

// The cast checks nothing: an index that does not match its field still compiles and would call a
// function through the wrong signature.
template <class F>
void Take(F* fn, dynlib::Proc proc) {
    *fn = reinterpret_cast<F>(proc);
}

}  // namespace

// The last byte read is (479 + 4) x 800 + 47 + 751 = 387198, so raw must hold at least 387199
// bytes, and dst 752 x 480 samples.
void CopyPiagWindow(const unsigned char* raw, unsigned short* dst) {
    for (int y = 0; y < kHeight; y++) {
        const unsigned char* src = raw + (y + 4) * sspiag::kRawWidth + 47;
        unsigned short* row = dst + y * kWidth;
        WidenBytes(src, row, kWidth);
    }
}

Camera_SSPIAGClass::Camera_SSPIAGClass() {
    CameraName = "StarShoot PIAG";
    FullSize = wxSize(kWidth, kHeight);
    GuideOutputPresent = true;
    HasGainControl = true;
}

Camera_SSPIAGClass::~Camera_SSPIAGClass() {
    FreeLibraries();
}

// Takes the lock, so no call made under it is running when a library is unloaded; the caller must
// not hold it already. Clearing both handles makes a second call do nothing.
void Camera_SSPIAGClass::FreeLibraries() {
    std::lock_guard<std::mutex> lk(s_libraryLock);
    if (m_guideLibrary) dynlib::Free(m_guideLibrary);
    if (m_sensorLibrary) dynlib::Free(m_sensorLibrary);
    m_guideLibrary = m_sensorLibrary = nullptr;
}

bool Camera_SSPIAGClass::Connect() {
    // a connect that failed after loading keeps its libraries until now
    FreeLibraries();

    m_sensorLibrary = dynlib::Load("astroDLLsspiag");
    if (!m_sensorLibrary) {
        ShowMessageBox(_("Cannot load astroDLLsspiag.dll"), _("Error"), wxOK | wxICON_ERROR);
        return true;
    }
    // Every name is looked up before the first pointer is stored, so a library that lacks an entry
    // leaves the table as it was.
    dynlib::Proc procs[18];
    for (int i = 0; i < 18; i++) {
        procs[i] = dynlib::Entry(m_sensorLibrary, sspiag::kSensorEntries[i]);
        if (!procs[i]) {
            FreeLibraries();
            ShowMessageBox(wxString::Format(_("astroDLLsspiag.dll does not have %s"), sspiag::kSensorEntries[i]),
                           _("Error"), wxOK | wxICON_ERROR);
            return true;
        }
    }
    m_guideLibrary = dynlib::Load("SSPIAGCAM.dll");
    if (!m_guideLibrary) {
        ShowMessageBox(_("Cannot load SSPIAGCAM.dll"), _("Error"), wxOK | wxICON_ERROR);
        return true;
    }
    dynlib::Proc guide = dynlib::Entry(m_guideLibrary, "sendGuideCommand");
    if (!guide) {
        FreeLibraries();
        ShowMessageBox(_("SSPIAGCAM.dll does not have sendGuideCommand"), _("Error"), wxOK | wxICON_ERROR);
        return true;
    }

    {
        std::lock_guard<std::mutex> lk(s_libraryLock);
        Take(&s_piag.setDevName, procs[0]);
        Take(&s_piag.getFullSizeImage, procs[1]);
        Take(&s_piag.rowNoiseReductionMethod, procs[2]);
        Take(&s_piag.blackCalibration, procs[3]);
        Take(&s_piag.rowNoiseConstant, procs[4]);
        Take(&s_piag.openQHY5V, procs[5]);
        Take(&s_piag.agcEnable, procs[6]);
        Take(&s_piag.aecEnable, procs[7]);
        Take(&s_piag.bitCompanding, procs[8]);
        Take(&s_piag.longExpMode, procs[9]);
        Take(&s_piag.highDynamic, procs[10]);
        Take(&s_piag.blackOffset, procs[11]);
        Take(&s_piag.highGainBoost, procs[12]);
        Take(&s_piag.setGlobalGain, procs[13]);
        Take(&s_piag.setTotalShutterWidth, procs[14]);
        Take(&s_piag.readMode, procs[15]);
        Take(&s_piag.setLongExpTime, procs[16]);
        Take(&s_piag.init, procs[17]);
        Take(&s_piag.sendGuideCommand, guide);
    }

    LockedCall(s_libraryLock, s_piag.setDevName, "SSPIA-0");
    if (!LockedCall(s_libraryLock, s_piag.openQHY5V)) {
        ShowMessageBox(_("Failed to open the camera"), _("Error"), wxOK);
        return true;
    }

    m_rawBuffer.assign(sspiag::kRawSize, 0);
    unsigned char* raw = m_rawBuffer.data();
    // Each start-up step is followed by a full read into the same buffer, so the pixels of one
    // read are overwritten by the next.
    auto read = [raw] { LockedCall(s_libraryLock, s_piag.getFullSizeImage, raw); };
    LockedCall(s_libraryLock, s_piag.init);
    read();
    TheClock().SleepMs(100);
    LockedCall(s_libraryLock, s_piag.init);
    read();
    LockedCall(s_libraryLock, s_piag.readMode, 0, 0, 1, 1);
    read();
    const struct {
        sspiag::SetIntFn fn;
        int value;
    } steps[] = {{s_piag.blackOffset, 5},       {s_piag.blackCalibration, 0},
                 {s_piag.rowNoiseConstant, 10}, {s_piag.rowNoiseReductionMethod, 1},
                 {s_piag.aecEnable, 0},         {s_piag.agcEnable, 0},
                 {s_piag.longExpMode, 1},       {s_piag.setGlobalGain, 60}};
    for (const auto& step : steps) {
        LockedCall(s_libraryLock, step.fn, step.value);
        read();
    }

    DeviceConnected = true;
    return false;
}

bool Camera_SSPIAGClass::Disconnect() {
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<unsigned char>().swap(m_rawBuffer);
    FreeLibraries();
    DeviceConnected = false;
    return false;
}

bool Camera_SSPIAGClass::CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) {
    if (!DeviceConnected) return true;
    if (img.Init(FullSize)) {
        HandleCaptureFailure(0);
        return true;
    }

    {
        std::lock_guard<std::mutex> lk(s_libraryLock);
        if (durationMs != s_lastExposureMs) {
            s_piag.setLongExpTime(durationMs);
            s_lastExposureMs = durationMs;
        } else if (GuideCameraGain != s_lastGain) {
            s_piag.setGlobalGain(GainTo63(GuideCameraGain));
            s_lastGain = GuideCameraGain;
        }
    }

    LockedCall(s_libraryLock, s_piag.getFullSizeImage, m_rawBuffer.data());
    CopyPiagWindow(m_rawBuffer.data(), img.Pixels);
    // The correction sees the pixels before smoothing; the smoothing runs with or without it.
    if (recon) CorrectFrame(img);
    Mean2x2Filter(img);
    return false;
}

bool Camera_SSPIAGClass::ST4PulseGuideScope(int direction, int durationMs) {
    const int bits = CmosGuideBits(direction);
    if (!bits) return true;
    if (!DeviceConnected) return true;
    // The pulse length goes out in steps of 10 ms, at most 254 of them: 1500 ms gives 150, 2550 ms
    // would give 255 and becomes 254, and anything under 10 ms gives 0.
    const int units = durationMs / 10 < 255 ? durationMs / 10 : 254;
    LockedCall(s_libraryLock, s_piag.sendGuideCommand, "QHY5V-0", bits, units);
    // The lock is free during this wait, so a capture can read a frame while the pulse runs. Only
    // a terminate request cuts the wait short.
    TheCameraHost().InterruptibleSleep(durationMs + 10, CameraHost::TerminateInterrupt);
    return false;
}
