/*
 * Works the camera through function pointers taken from an interface library that is loaded at
 * connect and freed at disconnect. The installed driver's version decides which library is loaded.
 * The handle and the pointers are shared by all objects of the class and guarded by one mutex, so
 * pulses and captures may come from different threads. The library runs an exposure by itself
 * while CaptureFrame sleeps, polls and finally fetches the whole frame.
 */
#include "cameras/cam_ssag.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include <algorithm>
#include <mutex>
#include <wx/log.h>

#include "cameras/camera_host.h"
#include "cameras/camera_watchdog.h"
#include "cameras/library_driver.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_assert.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "setupapi/setupapi.h"
#include "ssagif/ssagif.h"

namespace {

// One camera of this kind at a time: the loaded library and its entries.
dynlib::Handle s_dllinst = nullptr;
struct SsagEntries {
    ssagif::OpenUSBFn openUSB;
    ssagif::SetBufferModeFn setBufferMode;
    ssagif::GuideCommandFn guideCommand;
    ssagif::ProgramCameraFn programCamera;
    ssagif::SetNoiseReductionFn setNoiseReduction;
    ssagif::CloseUSBFn closeUSB;
    ssagif::ThreadedExposureFn threadedExposure;
    ssagif::IsExposingFn isExposing;
    ssagif::GetBufferFn getBuffer;
};
SsagEntries s_ssag{};
std::mutex s_libraryLock;

const int kWidth = 1280;
const int kHeight = 1024;

// Fetches one entry point by its index in kEntryNames and throws if the library lacks it. The cast
// takes its type from the field passed in, so the indexes in InitSSAGIF must match both the field
// and the name table; a mismatch would compile and then call the wrong function.
template <class F>
void Take(F* fn, int index) {
    *fn = reinterpret_cast<F>(dynlib::Entry(s_dllinst, ssagif::kEntryNames[index]));
    if (!*fn) throw ERROR_INFO(wxString("SSAGIF DLL missing ") + ssagif::kEntryNames[index]);
}

// True when an entry point is missing.
bool InitSSAGIF() {
    try {
        Take(&s_ssag.openUSB, 0);
        Take(&s_ssag.setBufferMode, 1);
        Take(&s_ssag.guideCommand, 2);
        Take(&s_ssag.programCamera, 3);
        Take(&s_ssag.setNoiseReduction, 4);
        Take(&s_ssag.closeUSB, 5);
        Take(&s_ssag.threadedExposure, 6);
        Take(&s_ssag.isExposing, 7);
        Take(&s_ssag.getBuffer, 8);
    } catch (const VezError&) {
        return true;
    }
    return false;
}

void UnloadSSAGIFDll() {
    if (!s_dllinst) return;
    gDebugLog.LogLine("Unloading SSAG DLL");
    // Waits for a library call in progress before the code is freed. The pointers are cleared with
    // the handle, so none is left pointing into the freed library.
    std::lock_guard<std::mutex> lk(s_libraryLock);
    dynlib::Free(s_dllinst);
    s_dllinst = nullptr;
    s_ssag = SsagEntries{};
}

bool IsSsagHardwareId(const char* id) {
    static const char* const kIds[] = {"USB\\VID_1856&PID_0012", "USB\\VID_1856&PID_0011"};
    for (const char* known : kIds)
        if (std::strncmp(id, known, 21) == 0) return true;
    return false;
}

}  // namespace

int GetSSAGDriverVersion() {
    gDebugLog.LogLine("Checking SSAG driver version");
    setupapi::DeviceList* list = setupapi::GetPresentDevices("USB");
    if (!list) {
        gDebugLog.LogLine("No SSAG device was found");
        return 2;
    }
    // The result names a library generation, not the driver's own version, and stays 2 when the
    // version cannot be read.
    int version = 2;
    bool found = false;
    std::vector<char> property(8192);
    char* buffer = property.data();
    for (int i = 0; i < setupapi::DeviceCount(list) && !found; i++) {
        if (!setupapi::GetHardwareId(list, i, buffer, property.size())) continue;
        if (!IsSsagHardwareId(buffer)) continue;
        // The search ends at the first matching device, even if its driver version turns out to be
        // unreadable.
        found = true;
        gDebugLog.LogLine("Found SSAG device %s", buffer);
        std::string text;
        // Overwrites the hardware id in the shared buffer with the driver key, from which the
        // registry path is built.
        if (!setupapi::GetDriverKey(list, i, buffer, property.size())) {
            gDebugLog.LogLine("SSAG failed to get SDRP_DRIVER registry property for SSAG");
        } else {
            // Silences wxWidgets' own log messages to the end of this block; a failed read goes to
            // the debug log instead.
            wxLogNull noToolkitErrors;
            if (!setupapi::ReadRegistryText(std::string(setupapi::kClassKey) + buffer, "DriverVersion", &text)) {
                gDebugLog.LogLine("SSAG failed to get DriverVersion driver property value");
                text.clear();
            }
        }
        if (!text.empty()) {
            gDebugLog.LogLine("SSAG driver version is %s", text);
            char* end = nullptr;
            // Reads the leading number only: "3.1.0" gives 3 and so generation 4, "2.9" gives 2
            // and stays at 2. Text without a leading number leaves the end pointer at the start
            // and is ignored.
            const long v = std::strtol(text.c_str(), &end, 10);
            if (end != text.c_str() && v >= 3) version = 4;
        }
    }
    setupapi::DestroyDeviceList(list);
    if (!found) {
        gDebugLog.LogLine("No SSAG device was found");
        return 2;
    }
    return version;
}

// True means success here, unlike in the camera's methods. A library with a missing entry point is
// freed again, so either all pointers are usable or none is set.
bool LoadSSAGIFDll(int version) {
    try {
        const char* name = version == 2 ? "SSAGIFv2.dll" : version == 4 ? "SSAGIFv4.dll" : nullptr;
        if (!name) throw ERROR_INFO("unexpected SSAG driver version!");
        VEZ_ASSERT_MSG(s_dllinst == nullptr, "s_dllinst == 0");
        gDebugLog.LogLine("Loading SSAG dll %s", name);
        {
            std::lock_guard<std::mutex> lk(s_libraryLock);
            s_dllinst = dynlib::Load(name);
            if (!s_dllinst) throw ERROR_INFO("SSAG LoadLibrary failed");
            if (InitSSAGIF()) throw ERROR_INFO("SSAG failed to load required symbols");
        }
        return true;
    } catch (const VezError&) {
        // The lock of the loading block was released when the exception left it, so taking the
        // mutex again here does not deadlock.
        std::lock_guard<std::mutex> lk(s_libraryLock);
        if (s_dllinst) dynlib::Free(s_dllinst);
        s_dllinst = nullptr;
        s_ssag = SsagEntries{};
        return false;
    }
}

Camera_SSAGClass::Camera_SSAGClass() {
    CameraName = "StarShoot Autoguider";
    FullSize = wxSize(kWidth, kHeight);
    GuideOutputPresent = true;
    HasGainControl = true;
    PixelSize = 5.2;
}

bool Camera_SSAGClass::Connect() {
    if (!LoadSSAGIFDll(GetSSAGDriverVersion())) return true;
    CameraHost& host = TheCameraHost();
    host.YieldToGui();
    if (!LockedCall(s_libraryLock, s_ssag.openUSB)) {
        // Without this the library would stay loaded, and the next connect expects none to be.
        UnloadSSAGIFDll();
        return true;
    }
    host.YieldToGui();
    LockedCall(s_libraryLock, s_ssag.setBufferMode, 0);
    DeviceConnected = true;
    host.YieldToGui();
    return false;
}

bool Camera_SSAGClass::Disconnect() {
    // The USB connection is closed while the library is still loaded, as closeUSB lives in it. A
    // repeated disconnect finds no handle and skips both steps.
    if (s_dllinst) LockedCall(s_libraryLock, s_ssag.closeUSB);
    UnloadSSAGIFDll();
    DeviceConnected = false;
    return false;
}

void Camera_SSAGClass::PrepareCapture() {
    if (!DeviceConnected) return;
    LockedCall(s_libraryLock, s_ssag.programCamera, 0, 0, kWidth, kHeight, GainTo63(GuideCameraGain));
    LockedCall(s_libraryLock, s_ssag.setNoiseReduction, 0);
}

bool Camera_SSAGClass::CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) {
    if (!DeviceConnected) return true;
    // Sent again for each frame, so a gain changed since PrepareCapture takes effect. The area is
    // the full sensor; the requested subframe is not used.
    LockedCall(s_libraryLock, s_ssag.programCamera, 0, 0, kWidth, kHeight, GainTo63(GuideCameraGain));
    if (img.Init(FullSize)) {
        HandleCaptureFailure(0);
        return true;
    }
    CameraWatchdog watchdog(durationMs, GetTimeoutMs());
    LockedCall(s_libraryLock, s_ssag.threadedExposure, durationMs, nullptr);

    CameraHost& host = TheCameraHost();
    // No entry point aborts an exposure: a stopped one finishes on its own.
    auto interrupted = [&host] {
        if (!host.IsTerminatePending()) gDebugLog.LogLine("SSAG: StopExposure");
        return true;
    };
    // Sleeps until 100 ms before the expected end; the loop below then asks every 50 ms whether
    // the exposure is still running.
    if (durationMs > 100 &&
        host.InterruptibleSleep(durationMs - 100, CameraHost::StopInterrupt | CameraHost::TerminateInterrupt))
        return interrupted();

    while (LockedCall(s_libraryLock, s_ssag.isExposing)) {
        TheClock().SleepMs(50);
        if (host.PendingInterrupts()) return interrupted();
        if (watchdog.Expired()) {
            HandleCaptureFailure(1);
            return true;
        }
    }

    // The size is in bytes, two per pixel: 1280 * 1024 pixels make 2621440.
    LockedCall(s_libraryLock, s_ssag.getBuffer, static_cast<void*>(img.Pixels), img.NPixels * 2);
    if (recon) CorrectFrame(img);
    return false;
}

// Fails before any library call if the direction has no relay bits or no camera is connected.
bool Camera_SSAGClass::ST4PulseGuideScope(int direction, int durationMs) {
    const int bits = CmosGuideBits(direction);
    if (!bits) return true;
    if (!DeviceConnected) return true;
    // The command counts in 10 ms steps, up to 254: 300 ms is sent as 30, and anything from 2540
    // ms on as 254.
    const int units = std::min(durationMs / 10, 254);
    LockedCall(s_libraryLock, s_ssag.guideCommand, bits, units);
    // Waits slightly longer than the pulse, so that it is over when the call returns. Only a
    // terminate request cuts the wait short, and the pulse still counts as sent.
    TheCameraHost().InterruptibleSleep(durationMs + 10, CameraHost::TerminateInterrupt);
    return false;
}
