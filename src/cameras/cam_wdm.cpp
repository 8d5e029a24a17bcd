/*
 * Turns an endless stream of 8-bit video frames into single exposures. Connect lets the user
 * choose a device and a mode, then starts the stream with the capture state idle, so frames arrive
 * and are dropped. A capture arms the state with BeingCapture, waits, and disarms it with
 * EndCapture; in between, OnFrame adds the frames to the image on the delivery thread. The two
 * sides meet in m_captureMode, the counters and m_stackBuffer, changed under m_frameLock.
 */
#include "cameras/cam_wdm.h"

#include <algorithm>
#include <string>
#include <vector>
#include <wx/intl.h>
#include <wx/window.h>

#include "cameras/camera_host.h"
#include "cameras/frame_sum.h"
#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/device_prompts.h"
#include "core/usimage.h"
#include "core/vez_assert.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"

using vidcapture::Failed;

namespace {

// A frame whose 8-bit values sum to no more than this does not count: the
// device sends black frames while it starts.
const uint64_t kCountThreshold = 100;
// The capture side's waits for the delivery thread.
const int kPollMs = 10;
// Bounds each of the two waits in EndCapture: 101 polls of 10 ms, so a device that stops
// delivering holds a capture for about a second per wait.
const int kMaxPolls = 101;

}  // namespace

// The size is provisional: Connect replaces it with that of the active mode. Dialog mode 1 offers
// the settings only while connected, as OpenSettingsDialog needs the kit's object.
Camera_WDMClass::Camera_WDMClass(int deviceNumber) : m_deviceNumber(deviceNumber) {
    CameraName = "Windows Camera";
    FullSize = wxSize(640, 480);
    PropertyDialogMode = 1;
    HasReadDelay = false;
    DeviceConnected = false;
}

Camera_WDMClass::~Camera_WDMClass() {
    // the stream must end before the callback's object goes
    if (m_pVidCap) Camera_WDMClass::Disconnect();
}

// Returns true on failure. The failure paths throw to the one handler at the end, which gives the
// kit's object back; an earlier connection is ended first so that its object is not lost when the
// pointer is overwritten.
bool Camera_WDMClass::Connect() {
    vidcapture::VidPlatform& platform = vidcapture::VidPlatform::Get();
    if (m_pVidCap) Camera_WDMClass::Disconnect();
    try {
        m_pVidCap = platform.AcquireVideoCapture();
        if (Failed(m_pVidCap->Init())) {
            ShowMessageBox(_("Error initializing WDM services"), _("Error"), wxOK | wxICON_ERROR);
            throw ERROR_INFO("CVFAILED(VidCap->Init())");
        }

        int nDevices = 0;
        if (Failed(m_pVidCap->GetNumDevices(nDevices))) {
            ShowMessageBox(_("Error detecting WDM devices"), _("Error"), wxOK | wxICON_ERROR);
            throw ERROR_INFO("CVFAILED(m_pVidCap->GetNumDevices(nDevices))");
        }

        // With no device listed there is nothing to choose from, so device 0 is tried and a
        // refusal is reported by the connect step below.
        if (nDevices <= 0) {
            m_deviceNumber = 0;
        } else {
            // A device whose name cannot be read still gets a row, because the chosen row is used
            // directly as the device index.
            wxArrayString rows;
            for (int i = 0; i < nDevices; i++) {
                std::string name;
                if (Failed(m_pVidCap->GetDeviceInfo(i, &name)))
                    rows.Add(wxString::Format(_("%d: Not available"), i));
                else
                    rows.Add(wxString::Format("%d: %s", i, wxString::FromUTF8(name.c_str())));
            }
            m_deviceNumber = Prompts().ChooseOne(_("Select WDM camera"), _("Camera choice"), rows, 0);
            if (m_deviceNumber == -1) throw ERROR_INFO("m_deviceNumber == -1");
        }

        if (Failed(m_pVidCap->Connect(m_deviceNumber))) {
            ShowMessageBox(wxString::Format(_("Error connecting to WDM device #%d"), m_deviceNumber), _("Error"),
                           wxOK | wxICON_ERROR);
            throw ERROR_INFO("Error connecting to WDM device");
        }

        // The first call, without a buffer, only asks for the length; the extra byte keeps the
        // name terminated. If either call fails, CameraName stays as it was.
        int length = 0;
        if (!Failed(m_pVidCap->GetDeviceName(nullptr, length)) && length >= 0) {
            std::vector<char> name(static_cast<size_t>(length) + 1, '\0');
            if (!Failed(m_pVidCap->GetDeviceName(name.data(), length))) CameraName = wxString::FromUTF8(name.data());
        }

        int nModes = 0;
        if (Failed(m_pVidCap->GetNumSupportedModes(nModes))) nModes = 0;
        wxArrayString modes;
        // Unreadable modes get no row, so rows and mode numbers can differ: if mode 1 of 0 to 2
        // fails, row 1 stands for mode 2.
        std::vector<int> modeIndex;
        for (int i = 0; i < nModes; i++) {
            vidcapture::VideoMode mode;
            if (Failed(m_pVidCap->GetModeInfo(i, &mode))) continue;
            modes.Add(wxString::Format("%dx%d (%s)", mode.width, mode.height, wxString::FromUTF8(mode.format.c_str())));
            modeIndex.push_back(i);
        }
        const int row = Prompts().ChooseOne(_("Select camera mode"), _("Camera mode"), modes, 0);
        // An empty mode list ends here too, since no row is below a size of 0.
        if (row < 0 || row >= static_cast<int>(modeIndex.size())) throw ERROR_INFO("user did not choose a mode");
        const int chosen = modeIndex[row];

        if (Failed(m_pVidCap->SetMode(chosen))) {
            ShowMessageBox(wxString::Format(_("Error activating video mode %d"), chosen), _("Error"),
                           wxOK | wxICON_ERROR);
            throw ERROR_INFO("setmode() failed");
        }

        // The size is read back from the device after the switch. It matters beyond display:
        // BeingCapture allocates the image from FullSize, and OnFrame limits its additions by it.
        vidcapture::VideoMode current;
        if (Failed(m_pVidCap->GetCurrentMode(&current))) {
            ShowMessageBox(wxString::Format(_("Error probing video mode %d"), chosen), _("Error"), wxOK | wxICON_ERROR);
            throw ERROR_INFO("GetCurrentMode() failed");
        }
        FullSize = wxSize(current.width, current.height);

        // Must come before the stream starts, as frames can arrive at once while no image is
        // armed.
        SetCaptureMode(CAPTURE_IDLE);
        if (Failed(m_pVidCap->StartImageCap(vidcapture::kImageGrey8, &Camera_WDMClass::CaptureCallback, this))) {
            ShowMessageBox(_("Failed to start image capture!"), _("Error"), wxOK | wxICON_ERROR);
            throw ERROR_INFO("StartImageCap() failed");
        }

        Services().SetStatusText(wxString::Format(_("%d x %d mode activated"), current.width, current.height), 1);
        DeviceConnected = true;
        return false;
    } catch (const VezError&) {
        // Clearing the pointer makes a later Disconnect or the destructor do nothing.
        if (m_pVidCap) {
            m_pVidCap->Uninit();
            platform.Release(m_pVidCap);
        }
        m_pVidCap = nullptr;
        return true;
    }
}

bool Camera_WDMClass::Disconnect() {
    ReleaseCapture();
    DeviceConnected = false;
    return false;
}

// Takes the connection down in the reverse order of its building: stream, device, kit, then the
// object itself. A second call returns at once.
void Camera_WDMClass::ReleaseCapture() {
    if (!m_pVidCap) return;
    m_pVidCap->Stop();
    m_pVidCap->Disconnect();
    m_pVidCap->Uninit();
    vidcapture::VidPlatform::Get().Release(m_pVidCap);
    m_pVidCap = nullptr;
}

void Camera_WDMClass::OpenSettingsDialog() {
    if (!m_pVidCap) return;
    wxWindow* parent = TheCameraHost().ConnectParent();
    m_pVidCap->ShowPropertyDialog(parent ? parent->GetHandle() : nullptr);
}

// The kit calls a plain function; user is the object pointer that Connect passed to StartImageCap.
bool Camera_WDMClass::CaptureCallback(vidcapture::Result status, const vidcapture::GreyImage* image, void* user) {
    return static_cast<Camera_WDMClass*>(user)->OnFrame(status, image);
}

// Runs on the delivery thread and holds the lock for the whole addition. Failed and ignored frames
// raise m_nCallbacks as well, which lets EndCapture give up on a device that sends nothing usable.
// The result is false only for a failed status.
bool Camera_WDMClass::OnFrame(vidcapture::Result status, const vidcapture::GreyImage* image) {
    std::lock_guard<std::mutex> lk(m_frameLock);
    m_nCallbacks++;
    int mode = m_captureMode;
    // The local copy turns idle as well, so the frame that acknowledges the stop is itself not
    // added.
    if (mode == CAPTURE_STOP_REQUESTED) {
        mode = CAPTURE_IDLE;
        m_captureMode = mode;
    }
    if (Failed(status) || mode == CAPTURE_IDLE) return !Failed(status);

    unsigned short* stack = m_stackBuffer;
    if (!image || !image->pixels || !stack) return true;
    // the kit delivers frames of the active mode; never more than the stack holds
    const long long frame = static_cast<long long>(image->width) * image->height;
    // With a 640 x 480 mode the limit is 307200 values; a 320 x 240 frame would add just its
    // 76800, and a larger frame is cut off at the limit.
    const long long pixels = static_cast<long long>(FullSize.GetWidth()) * FullSize.GetHeight();
    const int count = static_cast<int>(std::max(0LL, std::min(frame, pixels)));
    // The addition happens before the test, so a dim frame stays in the image without being
    // counted: a sum of 100 does not count, 101 does.
    if (AddBytesSaturating(image->pixels, stack, count) > kCountThreshold) {
        m_nFrames++;
        // A single-frame capture goes idle with its first counted frame and ignores the rest; a
        // stack moves to CAPTURE_STACKING, in which frames go on being added.
        if (mode == CAPTURE_ONE_FRAME)
            m_captureMode = CAPTURE_IDLE;
        else if (mode == CAPTURE_STACK_FRAMES)
            m_captureMode = CAPTURE_STACKING;
    }
    return true;
}

void Camera_WDMClass::SetCaptureMode(int mode) {
    std::lock_guard<std::mutex> lk(m_frameLock);
    m_captureMode = mode;
}

// Returns true on failure. The stop request comes before Init because Init may replace the pixel
// memory that an earlier capture left in m_stackBuffer.
bool Camera_WDMClass::BeingCapture(usImage& img, int captureMode) {
    VEZ_ASSERT(captureMode == CAPTURE_ONE_FRAME || captureMode == CAPTURE_STACK_FRAMES);
    if (captureMode != CAPTURE_ONE_FRAME && captureMode != CAPTURE_STACK_FRAMES) return true;
    try {
        // the delivery thread lets go of any earlier image first
        SetCaptureMode(CAPTURE_STOP_REQUESTED);
        if (img.Init(FullSize)) {
            HandleCaptureFailure(0);
            throw ERROR_INFO("img.Init() failed");
        }
        // Frames are added to what the image holds, so it has to start from zero.
        img.ZeroPixels();
        // Counters, buffer and mode change under one lock, so no frame meets the new mode with the
        // old buffer or counts.
        std::lock_guard<std::mutex> lk(m_frameLock);
        m_nFrames = 0;
        m_nCallbacks = 0;
        m_stackBuffer = img.Pixels;
        m_captureMode = captureMode;
        return false;
    } catch (const VezError&) {
        return true;
    }
}

// Works in two waits. The first gives a short capture the chance to get a counted frame, but ends
// after three callbacks, an interrupt or the poll limit; the second waits for OnFrame to
// acknowledge the stop.
void Camera_WDMClass::EndCapture() {
    CameraHost& host = TheCameraHost();
    int polls = 0;
    while (true) {
        const int mode = m_captureMode;
        if ((mode != CAPTURE_ONE_FRAME && mode != CAPTURE_STACK_FRAMES) || m_nFrames > 0 || m_nCallbacks >= 3) break;
        if (polls >= kMaxPolls || host.PendingInterrupts()) {
            gDebugLog.LogLine("breaking out of lower loop");
            break;
        }
        TheClock().SleepMs(kPollMs);
        polls++;
    }

    // Taking the lock waits for a frame being added; every frame after it
    // sees the request and adds nothing.
    SetCaptureMode(CAPTURE_STOP_REQUESTED);

    polls = 0;
    // Running out of polls here leaves the request standing; the next frame to arrive still
    // acknowledges it and adds nothing.
    while (m_captureMode != CAPTURE_IDLE) {
        if (polls >= kMaxPolls) {
            gDebugLog.LogLine("breaking out of lower loop");
            break;
        }
        TheClock().SleepMs(kPollMs);
        polls++;
    }
}

// Takes no duration: the first wait in EndCapture is what lets the frame arrive.
bool Camera_WDMClass::CaptureOneFrame(usImage& img, const wxRect&, bool recon) {
    try {
        if (BeingCapture(img, CAPTURE_ONE_FRAME)) throw ERROR_INFO("BeingCapture() failed");
        EndCapture();
        if (recon) CorrectFrame(img);
        return false;
    } catch (const VezError&) {
        return true;
    }
}

bool Camera_WDMClass::CaptureFrame(int durationMs, usImage& img, const wxRect&, bool recon) {
    try {
        if (BeingCapture(img, CAPTURE_STACK_FRAMES)) throw ERROR_INFO("BeingCapture() failed");
        // a stop or terminate request ends the exposure early; the frames so far are the result
        TheCameraHost().InterruptibleSleep(durationMs);
        EndCapture();
        // Shows the counted frames only; dim ones that were added are not in this number.
        Services().SetStatusText(wxString::Format(_("%d frames"), m_nFrames.load()), 1);
        if (recon) CorrectFrame(img);
        return false;
    } catch (const VezError&) {
        return true;
    }
}
