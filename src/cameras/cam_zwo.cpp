/*
 * Makes single exposures out of a camera that runs as a video stream. CaptureFrame sends changed
 * settings, drops frames already waiting, starts the stream if it is stopped, sleeps through the
 * exposure and then polls for the next frame. The stream stays open afterwards; a new region size,
 * a stop request or a time-out ends it, and the next capture starts it again. Library calls share
 * one lock, so guide pulses from another worker fit between the calls of a capture.
 */
#include "cameras/cam_zwo.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <wx/intl.h>

#include "asicamera2/asicamera2.h"
#include "cameras/cam_qhy5ii.h"
#include "cameras/camera_host.h"
#include "cameras/camera_watchdog.h"
#include "core/debuglog.h"
#include "core/device_prompts.h"
#include "core/usimage.h"

namespace {

const int kAlign = 32;
const int kControlKeptAtMinimum = 6;
// What a call answers when the library could not bind it.
const int kNotBound = -1;

// Captures and pulses on two workers meet here: one library call at a time.
std::mutex s_asiLock;

// Every library call but the first of a connect: one at a time, and a call
// the library cannot bind answered as a failed call with a debug-log line
// (the library binds each entry at its first call).
template <class F, class... A>
int Asi(F fn, A... args) {
    // Held for the whole library call, so a call that waits for a frame holds back the other
    // worker's calls meanwhile. The mutex is not recursive: fn must not come back through Asi.
    std::lock_guard<std::mutex> lk(s_asiLock);
    try {
        return fn(args...);
    } catch (const asi::LoadFailure& e) {
        gDebugLog.LogLine("ZWO: %s", e.what());
        return kNotBound;
    }
}

wxString LoadFailureMessage(const asi::LoadFailure& e) {
    switch (e.kind) {
        case asi::LoadFailure::ModuleMissing:
            return wxString::Format(_("Could not load DLL %s"), asi::kLibraryFile);
        case asi::LoadFailure::EntryMissing:
            return wxString::Format(_("Function %s was not found in %s"), e.entry, asi::kLibraryFile);
        // Leaves the switch for the last return, which also answers a kind outside the three
        // listed.
        case asi::LoadFailure::OrdinalMissing:
            break;
    }
    return wxString::Format(_("Function ordinal %d was not found in %s"), e.ordinal, asi::kLibraryFile);
}

void ErrorBox(wxMessageBoxProxy& proxy, const wxString& message) {
    proxy.ShowMessageBox(message, _("Error"), wxOK | wxICON_ERROR);
}

// One axis of ZwoRegion.
void AlignAxis(int start, int length, int sensor, int* outStart, int* outLength) {
    // With a 1000 pixel axis, start 100 and length 50 give 96 to 160, 64 pixels. Start 980 and
    // length 15 give 960 to 1024, past the edge, so the start moves back to 936; it is then no
    // multiple of 32, but the area is still inside.
    int lo = start / kAlign * kAlign;
    const int hi = (start + length + kAlign - 1) / kAlign * kAlign;
    int n = hi - lo;
    if (n > sensor) {
        lo = 0;
        n = sensor;
    } else if (lo + n > sensor) {
        lo = sensor - n;
    }
    *outStart = lo;
    *outLength = n;
}

}  // namespace

wxRect ZwoRegion(const wxRect& area, const wxSize& sensor) {
    int x, y, w, h;
    AlignAxis(area.GetX(), area.GetWidth(), sensor.GetWidth(), &x, &w);
    AlignAxis(area.GetY(), area.GetHeight(), sensor.GetHeight(), &y, &h);
    return wxRect(x, y, w, h);
}

// The gain flag is provisional; Connect sets it again from the controls the camera reports.
Camera_ZWO::Camera_ZWO() {
    CameraName = "ZWO ASI Camera";
    GuideOutputPresent = true;
    HasSubFrames = true;
    HasGainControl = true;
}

Camera_ZWO::~Camera_ZWO() = default;

bool Camera_ZWO::Connect() {
    // The first call binds the library: a missing library or entry is told
    // here, not met later.
    int count = 0;
    {
        // Called directly and not through Asi, which would reduce the exception to a failure code
        // and lose the detail that the message needs.
        std::lock_guard<std::mutex> lk(s_asiLock);
        try {
            count = asi::ASIGetNumOfConnectedCameras();
        } catch (const asi::LoadFailure& e) {
            gDebugLog.LogLine("ZWO: %s", e.what());
            ErrorBox(*this, LoadFailureMessage(e));
            return true;
        }
    }
    if (count <= 0) {
        ErrorBox(*this, _("No ZWO cameras detected."));
        return true;
    }

    // Each entry keeps its library index, so the camera chosen is the one opened.
    wxArrayString names;
    std::vector<int> indexes;
    for (int i = 0; i < count; i++) {
        asi::CameraProperty prop;
        if (Asi(asi::ASIGetCameraProperty, &prop, i) != asi::Success) continue;
        // The name sits in a fixed array; strnlen stops at its end even if no terminator is there.
        names.Add(wxString::FromUTF8(prop.name, strnlen(prop.name, sizeof(prop.name))));
        indexes.push_back(i);
    }
    // A single readable camera is taken without asking. An empty list also leaves 0 here, and the
    // test for it below comes before the index is used.
    int choice = 0;
    if (names.size() > 1) {
        choice = Prompts().ChooseOne(_("Select camera"), _("Camera name"), names, 0);
        if (choice < 0 || choice >= static_cast<int>(indexes.size())) return true;
    }

    // The properties are read again for the chosen camera, as the loop kept only names and
    // indexes. A size of 0 or less is refused because the buffer and the regions are built from
    // it.
    asi::CameraProperty info;
    if (indexes.empty() || Asi(asi::ASIGetCameraProperty, &info, indexes[choice]) != asi::Success ||
        info.maxWidth <= 0 || info.maxHeight <= 0) {
        ErrorBox(*this, _("Failed to get camera properties for ZWO ASI Camera."));
        return true;
    }
    const int index = indexes[choice];
    if (Asi(asi::ASIOpenCamera, index) != asi::Success) {
        ErrorBox(*this, _("Failed to open ZWO ASI Camera."));
        return true;
    }

    // Set as soon as the camera is open, because Disconnect closes it only when DeviceConnected is
    // true, and the failure path below relies on that.
    m_cameraIndex = index;
    DeviceConnected = true;
    CameraName = wxString::FromUTF8(info.name, strnlen(info.name, sizeof(info.name)));
    FullSize = wxSize(info.maxWidth, info.maxHeight);
    // One byte per sensor pixel, enough for any region ZwoRegion returns.
    m_buffer.assign(static_cast<size_t>(info.maxWidth) * info.maxHeight, 0);
    PixelSize = info.pixelSize;

    int controls = 0;
    if (Asi(asi::ASIGetNumOfControls, index, &controls) != asi::Success) {
        Disconnect();
        ErrorBox(*this, _("Failed to get camera properties for ZWO ASI Camera."));
        return true;
    }
    HasGainControl = false;
    // Forgets the control ids of an earlier camera before the list is searched.
    m_gainControl = m_exposureControl = -1;
    for (int i = 0; i < controls; i++) {
        asi::ControlCaps caps;
        if (Asi(asi::ASIGetControlCaps, index, i, &caps) != asi::Success) continue;
        // A gain control that cannot be written does not count; the range kept here is what
        // CaptureFrame maps the percentage onto.
        if (caps.kind == asi::KindGain && caps.writable) {
            HasGainControl = true;
            m_gainControl = caps.id;
            m_gainMin = static_cast<int>(caps.minValue);
            m_gainMax = static_cast<int>(caps.maxValue);
        } else if (caps.kind == asi::KindExposure) {
            m_exposureControl = caps.id;
        } else if (caps.kind == kControlKeptAtMinimum) {
            Asi(asi::ASISetControlValue, index, caps.id, caps.minValue, 0);
        }
    }

    // Matches the region sent just below, so a first full-frame capture finds nothing to change.
    m_frame = wxRect(wxPoint(0, 0), FullSize);
    gDebugLog.LogLine("ZWO: frame (%d,%d)+(%d,%d)", 0, 0, FullSize.GetWidth(), FullSize.GetHeight());
    Asi(asi::ASISetStartPos, index, 0, 0);
    Asi(asi::ASISetROIFormat, index, FullSize.GetWidth(), FullSize.GetHeight(), 1, asi::kImageRaw8);
    return false;
}

// Does nothing when the stream is not running, so callers need not check. Clearing m_capturing is
// what makes the next CaptureFrame start it again.
bool Camera_ZWO::StopCapture() {
    if (m_capturing) {
        gDebugLog.LogLine("ZWO: stopcapture");
        Asi(asi::ASIStopVideoCapture, m_cameraIndex);
        m_capturing = false;
    }
    return true;
}

// The stream ends before the camera is closed. A repeated call finds both flags false and makes no
// library call.
bool Camera_ZWO::Disconnect() {
    StopCapture();
    if (DeviceConnected) Asi(asi::ASICloseCamera, m_cameraIndex);
    DeviceConnected = false;
    // Swapping with an empty vector gives the memory back, which clear() does not promise.
    std::vector<unsigned char>().swap(m_buffer);
    return false;
}

// Both comparisons must be made before m_frame is overwritten. A new size stops the stream first,
// and CaptureFrame restarts it; a move alone is sent while it runs. A refusal by the library is
// only logged.
void Camera_ZWO::SendRegion(const wxRect& region) {
    const bool sizeChanged = region.GetSize() != m_frame.GetSize();
    const bool moved = region.GetPosition() != m_frame.GetPosition();
    m_frame = region;
    const int x = region.GetX(), y = region.GetY(), w = region.GetWidth(), h = region.GetHeight();
    gDebugLog.LogLine("ZWO: frame (%d,%d)+(%d,%d)", x, y, w, h);
    if (sizeChanged) {
        StopCapture();
        const int status = Asi(asi::ASISetROIFormat, m_cameraIndex, w, h, 1, asi::kImageRaw8);
        if (status != asi::Success) gDebugLog.LogLine("ZWO: setImageFormat(%d,%d) => %d", w, h, status);
    }
    if (moved) {
        const int status = Asi(asi::ASISetStartPos, m_cameraIndex, x, y);
        if (status != asi::Success) gDebugLog.LogLine("ZWO: setStartPos(%d,%d) => %d", x, y, status);
    }
}

// Returns true on failure and also when an interrupt ends the capture.
bool Camera_ZWO::CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) {
    if (!DeviceConnected) return true;
    if (img.Init(FullSize)) {
        HandleCaptureFailure(0);
        return true;
    }

    wxRect area;
    // Two rectangles from here on: area is what the caller gets, region the aligned rectangle
    // around it that the camera reads.
    const bool useSubframe = CaptureArea(subframe, &area);
    const wxRect region = useSubframe ? ZwoRegion(area, FullSize) : wxRect(wxPoint(0, 0), FullSize);
    const int index = m_cameraIndex;

    long value = 0;
    int automatic = 0;
    // The control is set in microseconds, 1500 ms as 1500000, and written only when the camera
    // holds another value.
    const long exposureUs = static_cast<long>(durationMs) * 1000;
    if (Asi(asi::ASIGetControlValue, index, m_exposureControl, &value, &automatic) == asi::Success &&
        value != exposureUs) {
        gDebugLog.LogLine("ZWO: set CONTROL_EXPOSURE %d", static_cast<int>(exposureUs));
        Asi(asi::ASISetControlValue, index, m_exposureControl, exposureUs, 0);
    }
    // Maps the percentage onto the camera's own range, multiplying before dividing: with 10 to
    // 110, 50 percent gives 10 + 100 * 50 / 100 = 60.
    const long gain = m_gainMin + (m_gainMax - m_gainMin) * GuideCameraGain / 100;
    if (Asi(asi::ASIGetControlValue, index, m_gainControl, &value, &automatic) == asi::Success && value != gain) {
        gDebugLog.LogLine("ZWO: set CONTROL_GAIN %d%% %d", GuideCameraGain, static_cast<int>(gain));
        Asi(asi::ASISetControlValue, index, m_gainControl, gain, 0);
    }

    if (region != m_frame) SendRegion(region);

    // Frames made before this request are dropped.
    for (unsigned i = 1; i <= 2; i++) {
        // The image serves as scratch space here, at two bytes per pixel more than large enough
        // for an 8-bit frame; its pixels are all rewritten below. The wait of 0 ends the loop at
        // once when no old frame is there.
        const int status = Asi(asi::ASIGetVideoData, index, reinterpret_cast<unsigned char*>(img.Pixels),
                               static_cast<long>(img.NPixels) * 2, 0);
        if (status != asi::Success) break;
        gDebugLog.LogLine("ZWO: getimagedata clearbuf %u ret %d", i, status);
    }

    if (!m_capturing) {
        gDebugLog.LogLine("ZWO: startcapture");
        Asi(asi::ASIStartVideoCapture, index);
        m_capturing = true;
    }

    // A 2000 ms exposure with a timeout of 5000 gets a limit of 17000 ms.
    CameraWatchdog watchdog(durationMs, durationMs + GetTimeoutMs() + 10000);
    CameraHost& host = TheCameraHost();
    const unsigned ended =
        host.InterruptibleSleep(durationMs, CameraHost::StopInterrupt | CameraHost::TerminateInterrupt);
    if (ended) {
        // A stop request ends the stream; with a terminate request, alone or together with a stop,
        // the capture returns without that call.
        if (!(ended & CameraHost::TerminateInterrupt)) StopCapture();
        return true;
    }

    // Short waits let the loop look for interrupts and the time limit at least about every 100 ms,
    // and free the library lock in between for guide pulses.
    const int waitMs = std::min(durationMs, 100);
    const long frameBytes =
        std::min(static_cast<long>(region.GetWidth()) * region.GetHeight(), static_cast<long>(m_buffer.size()));
    for (;;) {
        const int status = Asi(asi::ASIGetVideoData, index, m_buffer.data(), frameBytes, waitMs);
        // Tested first, so a frame that has arrived is used even if an interrupt came or the limit
        // passed meanwhile.
        if (status == asi::Success) break;
        if (host.PendingInterrupts()) {
            StopCapture();
            return true;
        }
        if (watchdog.Expired()) {
            gDebugLog.LogLine("ZWO: getimagedata ret %d", status);
            StopCapture();
            HandleCaptureFailure(1);
            return true;
        }
    }

    if (useSubframe) {
        img.ZeroPixels();
        img.Subframe = area;
        // Place of the area inside the region: an area starting at x = 100 in a region starting at
        // 96 gives offX = 4. Rows in the buffer are one region width apart, those in the image one
        // full frame width.
        const int offX = area.GetX() - region.GetX(), offY = area.GetY() - region.GetY();
        for (int i = 0; i < area.GetHeight(); i++) {
            const unsigned char* src = m_buffer.data() + static_cast<size_t>(offY + i) * region.GetWidth() + offX;
            WidenBytes(src, &img.PixelAt(area.GetX(), area.GetY() + i), area.GetWidth());
        }
    } else {
        WidenBytes(m_buffer.data(), img.Pixels, img.NPixels);
    }

    if (recon) CorrectFrame(img);
    return false;
}

// The lock is free during the sleep, so a capture can go on while the pulse lasts. The off call
// follows an interrupted sleep too; without it the guide output would stay on.
bool Camera_ZWO::ST4PulseGuideScope(int direction, int durationMs) {
    Asi(asi::ASIPulseGuideOn, m_cameraIndex, direction);
    TheCameraHost().InterruptibleSleep(durationMs, CameraHost::StopInterrupt | CameraHost::TerminateInterrupt);
    Asi(asi::ASIPulseGuideOff, m_cameraIndex, direction);
    return false;
}
