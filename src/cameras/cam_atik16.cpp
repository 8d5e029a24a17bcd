/*
 * Runs a camera through a library loaded at run time. Connect loads it, lets the user pick when
 * several cameras answer, and opens m_handle; CaptureFrame sets the area, exposes, polls the
 * camera's state and copies the library's buffer into the frame. The handle is usable only while
 * the library is loaded, so it is closed before UnloadLibrary, and captures and pulses refuse to
 * run without it. Each library call takes m_libraryLock just for its own length, which lets a
 * guide pulse slip in between two polls of a capture.
 */
#include "cameras/cam_atik16.h"

#include <cstring>
#include <wx/intl.h>

#include "cameras/camera_host.h"
#include "cameras/camera_watchdog.h"
#include "cameras/library_driver.h"
#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/device_prompts.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/image_math.h"

namespace {

// Connect probes the device numbers 0 to 9.
const int kMaxDevices = 10;
// Amplifier switching pays off only on long exposures.
const int kAmplifierSwitchMs = 2500;
// Short exposures are polled more often.
const int kShortExposureMs = 100;
const int kShortPollMs = 30;
const int kLongPollMs = 100;
const int kSettleMs = 100;
const int kSetPointCooled = 1;
const int kSetPointOff = 1000;
// ArtemisPulseGuide axes by direction: north, south, east, west.
const int kAxes[] = {0, 1, 3, 2};

// The function type is deduced from the field, so the cast always fits the field. The compiler
// cannot check that the library's function really has that signature.
template <class F>
void Take(F* fn, dynlib::Proc proc) {
    *fn = reinterpret_cast<F>(proc);
}

}  // namespace

Camera_Atik16Class::Camera_Atik16Class() {
    CameraName = "Atik 16";
    FullSize = wxSize(1280, 1024);
    GuideOutputPresent = true;
    HasGainControl = true;
    HasSubFrames = true;
}

Camera_Atik16Class::~Camera_Atik16Class() {
    // Must come before the unload, as closing the camera needs the library's functions. Unloading
    // twice does no harm, because UnloadLibrary skips a null library.
    if (m_handle) Disconnect();
    UnloadLibrary();
}

bool Camera_Atik16Class::LoadLibrary() {
    // Releases a library left from an earlier load, whose handle would otherwise be lost.
    UnloadLibrary();
    // Gen3 must be set before Connect, since it decides which library is loaded.
    m_library = dynlib::Load(Gen3 ? "ArtemisHSC.dll" : "ArtemisCCD.dll");
    if (!m_library) return false;
    dynlib::Proc procs[artemis::kEntryCount];
    // All entry points are collected before m_fn is touched. One missing name unloads the library
    // and fails the load, so m_fn is never half filled.
    for (int i = 0; i < artemis::kEntryCount; i++) {
        procs[i] = dynlib::Entry(m_library, artemis::kEntryNames[i]);
        if (!procs[i]) {
            UnloadLibrary();
            return false;
        }
    }
    // The indexes follow the order of artemis::kEntryNames. A name added or moved there must be
    // matched here, because Take would cast the wrong function without complaint.
    Entries& f = m_fn;
    Take(&f.apiVersion, procs[0]);
    Take(&f.deviceIsCamera, procs[1]);
    Take(&f.deviceName, procs[2]);
    Take(&f.connect, procs[3]);
    Take(&f.isConnected, procs[4]);
    Take(&f.disconnect, procs[5]);
    Take(&f.properties, procs[6]);
    Take(&f.bin, procs[7]);
    Take(&f.subframe, procs[8]);
    Take(&f.setDarkMode, procs[9]);
    Take(&f.setAmplifierSwitched, procs[10]);
    Take(&f.startExposure, procs[11]);
    Take(&f.cameraState, procs[12]);
    Take(&f.getImageData, procs[13]);
    Take(&f.imageBuffer, procs[14]);
    Take(&f.abortExposure, procs[15]);
    Take(&f.pulseGuide, procs[16]);
    Take(&f.temperatureSensorInfo, procs[17]);
    Take(&f.coolingInfo, procs[18]);
    Take(&f.setCooling, procs[19]);
    Take(&f.setPreview, procs[20]);
    return true;
}

void Camera_Atik16Class::UnloadLibrary() {
    if (m_library) dynlib::Free(m_library);
    m_library = nullptr;
    // Leaves no pointers into code that is no longer loaded.
    m_fn = Entries{};
}

bool Camera_Atik16Class::Connect() {
    // A second connect only shows a message and counts as success, keeping the open camera.
    if (m_handle) {
        ShowMessageBox(_("Already connected"), _("Message"), wxOK);
        return false;
    }
    if (!LoadLibrary()) {
        ShowMessageBox(_("Cannot load Artemis DLL"), _("DLL error"), wxOK | wxICON_ERROR);
        return true;
    }

    wxArrayString names;
    std::vector<int> numbers;
    // Device numbers may have gaps, so numbers runs parallel to names. With cameras at 0 and 2 it
    // holds {0, 2}, and choosing row 1 opens device 2.
    for (int device = 0; device < kMaxDevices; device++) {
        if (!LockedCall(m_libraryLock, m_fn.deviceIsCamera, device)) continue;
        char name[artemis::kDeviceNameSize] = {};
        LockedCall(m_libraryLock, m_fn.deviceName, device, name);
        // Ends the text even if the library filled the whole buffer.
        name[artemis::kDeviceNameSize - 1] = '\0';
        names.Add(wxString::FromUTF8(name));
        numbers.push_back(device);
    }
    if (numbers.empty()) {
        UnloadLibrary();
        return true;
    }
    int chosen = 0;
    // A single camera is taken without asking.
    if (numbers.size() > 1) {
        chosen = Prompts().ChooseOne(_("Select camera"), _("Camera name"), names, 0);
        if (chosen < 0 || chosen >= static_cast<int>(numbers.size())) {
            // There is no handle yet, so this makes no library call and in effect just unloads,
            // after its pauses.
            Disconnect();
            return true;
        }
    }

    m_handle = LockedCall(m_libraryLock, m_fn.connect, numbers[chosen]);
    if (!m_handle) {
        // Asked before the unload, which clears the function pointer it needs.
        const int version = LockedCall(m_libraryLock, m_fn.apiVersion);
        UnloadLibrary();
        ShowMessageBox(wxString::Format(_("Connection routine failed - Driver version %d"), version), _("Message"),
                       wxOK);
        return true;
    }

    artemis::Properties props{};
    LockedCall(m_libraryLock, m_fn.properties, m_handle, &props);
    FullSize = wxSize(props.pixelsX, props.pixelsY);
    // Starts from unbinned pixels and the whole sensor, whatever the camera was set to before.
    LockedCall(m_libraryLock, m_fn.bin, m_handle, 1, 1);
    LockedCall(m_libraryLock, m_fn.subframe, m_handle, 0, 0, props.pixelsX, props.pixelsY);
    HasShutter = (props.cameraFlags & artemis::kHasShutter) != 0;
    CameraName = names[chosen];

    // Needs the open handle, so it cannot run earlier.
    if (Gen3) SetUpCooler();
    DeviceConnected = true;
    return false;
}

void Camera_Atik16Class::SetUpCooler() {
    int temperature = 0;
    LockedCall(m_libraryLock, m_fn.temperatureSensorInfo, m_handle, 0, &temperature);
    int flags = 0, level = 0, minLevel = 0, maxLevel = 0, setPoint = 0;
    LockedCall(m_libraryLock, m_fn.coolingInfo, m_handle, &flags, &level, &minLevel, &maxLevel, &setPoint);
    // The set point is used only when the camera offers it and does not also report power-level
    // control; with both flags, or neither, kSetPointOff is sent. A cooler that is not
    // controllable is sent nothing.
    const bool toSetPoint = (flags & artemis::kCoolingSetPoint) && !(flags & artemis::kCoolingPowerLevel);
    if (flags & artemis::kCoolingControllable)
        LockedCall(m_libraryLock, m_fn.setCooling, m_handle, toSetPoint ? kSetPointCooled : kSetPointOff);
    LockedCall(m_libraryLock, m_fn.setPreview, m_handle, 1);
}

bool Camera_Atik16Class::Disconnect() {
    // A camera that the library no longer reports as connected is not closed again; the rest of
    // the clean-up runs either way.
    if (m_library && m_handle && LockedCall(m_libraryLock, m_fn.isConnected, m_handle))
        LockedCall(m_libraryLock, m_fn.disconnect, m_handle);
    // The two pauses, before and after the unload, hold the calling thread for 200 ms in all.
    TheClock().SleepMs(kSettleMs);
    m_handle = nullptr;
    UnloadLibrary();
    TheClock().SleepMs(kSettleMs);
    DeviceConnected = false;
    return false;
}

bool Camera_Atik16Class::ST4PulseGuideScope(int direction, int durationMs) {
    // The range check also protects the index into kAxes.
    if (direction < 0 || direction > 3 || !m_handle) return true;
    // The library numbers the last two axes the other way round: direction 2 is sent as 3, and 3
    // as 2.
    LockedCall(m_libraryLock, m_fn.pulseGuide, m_handle, kAxes[direction], durationMs);
    return false;
}

bool Camera_Atik16Class::StopExposure() {
    gDebugLog.LogLine("Atik16: cancel exposure");
    // The library answers 0 for success. CaptureFrame gives up on true and goes on waiting on
    // false.
    return LockedCall(m_libraryLock, m_fn.abortExposure, m_handle) == 0;
}

bool Camera_Atik16Class::CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) {
    if (!m_handle) return true;
    wxRect area;
    const bool useSubframe = CaptureArea(subframe, &area);

    if (HasShutter) LockedCall(m_libraryLock, m_fn.setDarkMode, m_handle, ShutterClosed ? 1 : 0);
    // Sent for each capture, as nothing here remembers the area used last.
    LockedCall(m_libraryLock, m_fn.subframe, m_handle, area.GetX(), area.GetY(), area.GetWidth(), area.GetHeight());
    // The limit itself stays unswitched: 2500 ms passes 0 and 2501 ms passes 1.
    LockedCall(m_libraryLock, m_fn.setAmplifierSwitched, m_handle, durationMs > kAmplifierSwitchMs ? 1 : 0);

    // The library takes seconds, so 250 ms is passed as 0.25. Any result but 0 is a failure.
    if (LockedCall(m_libraryLock, m_fn.startExposure, m_handle, static_cast<float>(durationMs) / 1000.0f) != 0) {
        Services().ShowAlert(_("Couldn't start exposure - aborting"), wxICON_WARNING);
        return true;
    }

    CameraWatchdog watchdog(durationMs, GetTimeoutMs());
    CameraHost& host = TheCameraHost();
    // Shorter waits keep the delay after a short exposure small: up to 100 ms the state is read
    // every 30 ms, above that every 100 ms.
    const int pollMs = durationMs <= kShortExposureMs ? kShortPollMs : kLongPollMs;
    while (LockedCall(m_libraryLock, m_fn.cameraState, m_handle) > 0) {
        TheClock().SleepMs(pollMs);
        if (host.PendingInterrupts()) {
            // A terminate request returns without aborting the exposure. Otherwise the abort is
            // tried, and if the library refuses it the loop keeps waiting.
            if (host.IsTerminatePending() || StopExposure()) return true;
        }
        if (watchdog.Expired()) {
            HandleCaptureFailure(1);
            return true;
        }
    }

    int x = 0, y = 0, w = 0, h = 0, binX = 0, binY = 0;
    LockedCall(m_libraryLock, m_fn.getImageData, m_handle, &x, &y, &w, &h, &binX, &binY);
    if (img.Init(FullSize)) {
        HandleCaptureFailure(0);
        return true;
    }

    // The buffer belongs to the library, so the samples are copied out and the pointer is not
    // kept.
    const unsigned short* samples = LockedCall(m_libraryLock, m_fn.imageBuffer, m_handle);
    if (useSubframe) {
        img.Subframe = area;
        img.ZeroPixels();
        // The samples hold only the subframe, row after row without gaps. With a width of 200, row
        // 3 starts at sample 600 and 400 bytes are copied to its place in the frame.
        for (int row = 0; row < area.GetHeight(); row++)
            std::memcpy(&img.PixelAt(area.GetX(), area.GetY() + row),
                        samples + static_cast<size_t>(row) * area.GetWidth(),
                        static_cast<size_t>(area.GetWidth()) * sizeof(unsigned short));
    } else {
        std::memcpy(img.Pixels, samples, img.NPixels * sizeof(unsigned short));
    }

    // The correction runs before the mean filter mixes neighbouring pixels.
    if (recon) CorrectFrame(img);
    if (Color) Mean2x2Filter(img);
    return false;
}
