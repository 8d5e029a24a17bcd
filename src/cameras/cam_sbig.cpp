/*
 * Drives the camera through numbered driver commands that all pass through SbigCommand, which
 * serves one caller at a time and returns 0 for success. Connect opens the driver, then the
 * device, then the link, and reads the chosen CCD's size; TrackingCcdInUse, set there, later
 * selects the CCD for exposure, status and readout. A capture starts the exposure, sleeps through
 * most of it, polls until it is done, ends it and reads it out line by line. The rotator class
 * owns such a camera, forwards captures and pulses to it, and turns the frames it gets back. The
 * bool results of the camera methods are true on failure.
 */
#include "cameras/cam_sbig.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <wx/intl.h>
#include <wx/tokenzr.h>

#include "cameras/camera_host.h"
#include "cameras/camera_watchdog.h"
#include "core/app_services.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/device_prompts.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "mount/guide_direction.h"
#include "sbigudrv/sbigudrv.h"

namespace {

// The library serves one caller at a time: capture and pulses meet here.
std::mutex s_libraryLock;

// Nonzero, so callers that test the result of SbigCommand for 0 treat a missing library as a
// failed command.
const uint16_t kLibraryNotLoaded = 0xFFFF;

// Every library call: one at a time, traced, and a library that cannot be
// loaded answered like any failed command.
uint16_t SbigCommand(uint16_t command, void* params, void* results) {
    // Held for one command, not for a whole capture or pulse. A relay command from another thread
    // can therefore fall between two status polls or two readout lines, and no sleep happens under
    // the lock.
    std::lock_guard<std::mutex> lk(s_libraryLock);
    try {
        uint16_t err = sbig::SBIGUnivDrvCommand(command, params, results);
        if (err) gDebugLog.LogLine("SBIG command %d failed: code %d", command, err);
        return err;
    } catch (const standin::LibraryMissing& e) {
        gDebugLog.LogLine("SBIG command %d: %s", command, e.what());
        return kLibraryNotLoaded;
    }
}

// Null when there is no configuration; Connect then uses its defaults and stores nothing.
ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}

// A name field of a record, never read past its end.
wxString BoundedName(const char* name, size_t size) {
    return wxString::FromUTF8(name, strnlen(name, size));
}

}  // namespace

bool ParseSbigIpAddress(const wxString& text, unsigned long* address) {
    // Empty parts are kept as tokens, so a doubled or trailing dot yields an empty or a fifth part
    // and the text is refused.
    wxArrayString parts = wxStringTokenize(text, ".", wxTOKEN_RET_EMPTY_ALL);
    if (parts.size() != 4) return false;
    unsigned long value = 0;
    for (const wxString& part : parts) {
        if (part.empty() || part.length() > 3) return false;
        for (wxUniChar c : part)
            if (c < '0' || c > '9') return false;
        // The checks above leave one to three digits, so the conversion cannot fail or overflow
        // and its result needs no test.
        unsigned long v = 0;
        part.ToULong(&v);
        if (v > 255) return false;
        // Earlier parts move up by eight bits: the parts 1, 2, 3 and 4 give 0x01020304. The
        // caller's variable is written after the loop, so it keeps its old value when the text is
        // refused.
        value = (value << 8) | v;
    }
    *address = value;
    return true;
}

unsigned long DecodeBcd(unsigned long bcd) {
    unsigned long value = 0;
    // Takes one hex digit at a time from the top: 0x740 passes through 0, 7 and 74 to the decimal
    // value 740. Leading zero digits leave the value at 0.
    for (int shift = 28; shift >= 0; shift -= 4) value = value * 10 + ((bcd >> shift) & 0xF);
    return value;
}

Camera_SBIGClass::Camera_SBIGClass() {
    CameraName = "SBIG";
    GuideOutputPresent = true;
    HasShutter = true;
    HasSubFrames = true;
}

Camera_SBIGClass::~Camera_SBIGClass() = default;

// From here on, a failure or a cancelled prompt goes through Disconnect, so that the driver opened
// first does not stay open. DeviceConnected is set at the very end, once the frame size is known.
bool Camera_SBIGClass::Connect() {
    if (SbigCommand(sbig::CmdOpenDriver, nullptr, nullptr)) {
        ShowMessageBox(_("Error loading SBIG driver and/or DLL"), _("Message"), wxOK);
        return true;
    }

    // The order matters: the index is stored in the profile and is also the case number below,
    // with the parallel ports from 2 on. Inserting an entry would change the meaning of stored
    // choices.
    wxArrayString interfaces;
    interfaces.Add(_("USB"));
    interfaces.Add(_("Ethernet"));
    interfaces.Add(_("LPT 0x378"));
    interfaces.Add(_("LPT 0x278"));
    interfaces.Add(_("LPT 0x3BC"));
    ConfigBranch* cfg = Profile();
    int preselect = cfg ? cfg->GetInt("/camera/sbig/interface", 0) : 0;
    // A stored index outside the list falls back to USB.
    if (preselect < 0 || preselect >= static_cast<int>(interfaces.size())) preselect = 0;
    const int iface = Prompts().ChooseOne(_("Select interface"), _("Interface"), interfaces, preselect);
    if (iface < 0) {
        Disconnect();
        return true;
    }
    // Stored before the device is opened, so the choice is preselected next time even if this
    // connect fails.
    if (cfg) cfg->PutInt("/camera/sbig/interface", iface);

    sbig::OpenDeviceParams odp{};
    switch (iface) {
        case 0: {
            odp.deviceType = sbig::DeviceUsb;
            sbig::QueryUsbResults usb{};
            // A failed query counts as no camera found. With none or one found, the general USB
            // device type stays and CmdOpenDevice decides whether there is a camera.
            if (SbigCommand(sbig::CmdQueryUsb, nullptr, &usb)) usb.camerasFound = 0;
            const int found = std::min<int>(usb.camerasFound, sbig::kMaxUsbCameras);
            if (found > 1) {
                wxArrayString names;
                for (int i = 0; i < found; i++)
                    names.Add(BoundedName(usb.cameras[i].name, sizeof(usb.cameras[i].name)));
                const int choice = Prompts().ChooseOne(_("Select USB camera"), _("Camera name"), names, 0);
                if (choice < 0) {
                    Disconnect();
                    return true;
                }
                odp.deviceType = static_cast<uint16_t>(sbig::DeviceUsb1 + std::min(choice, 3));
            }
            break;
        }
        case 1: {
            odp.deviceType = sbig::DeviceEthernet;
            const wxString stored = cfg ? cfg->GetString("/camera/sbig/ipaddr", "") : wxString();
            const wxString text = Prompts().EnterText(_("Enter IP address"), _("IP address"), stored);
            unsigned long address = 0;
            // An empty answer ends the connect silently, a malformed one leaves a line in the
            // debug log. Text is stored below only after it has parsed.
            if (text.empty() || !ParseSbigIpAddress(text, &address)) {
                if (!text.empty()) gDebugLog.LogLine("SBIG: not an IP address: %s", text);
                Disconnect();
                return true;
            }
            if (cfg) cfg->PutString("/camera/sbig/ipaddr", text);
            odp.ipAddress = static_cast<uint32_t>(address);
            break;
        }
        default: {
            static const uint16_t kBases[] = {0x378, 0x278, 0x3BC};
            // Port type and base address come from the same index: choice 3 gives DeviceLpt1 + 1
            // and base 0x278.
            odp.deviceType = static_cast<uint16_t>(sbig::DeviceLpt1 + (iface - 2));
            odp.lptBaseAddress = kBases[iface - 2];
            break;
        }
    }

    uint16_t err = SbigCommand(sbig::CmdOpenDevice, &odp, nullptr);
    if (err) {
        ShowMessageBox(wxString::Format(_("Cannot open SBIG camera: Code %d"), err), _("Error"), wxOK);
        Disconnect();
        return true;
    }
    err = SbigCommand(sbig::CmdEstablishLink, nullptr, nullptr);
    if (err) {
        ShowMessageBox(wxString::Format(_("Link to SBIG camera failed: Code %d"), err), _("Error"), wxOK);
        Disconnect();
        return true;
    }

    // Cleared first, since an earlier connect of this object may have set it. A successful info
    // query for the tracking CCD is taken as proof that the camera has one, and only then is the
    // user asked.
    TrackingCcdInUse = false;
    sbig::GetCcdInfoParams gcip{sbig::CcdTracking};
    sbig::GetCcdInfoResults info{};
    if (SbigCommand(sbig::CmdGetCcdInfo, &gcip, &info) == 0) {
        if (ShowMessageBox(_("Tracking CCD found, use it?\n\nNo = use main image CCD"), _("CCD Choice"),
                           wxYES_NO | wxICON_QUESTION) == wxYES)
            TrackingCcdInUse = true;
    }
    if (!TrackingCcdInUse) {
        gcip.request = sbig::CcdImaging;
        // Emptied so that nothing from the tracking CCD's reply is left in the main CCD's record.
        info = sbig::GetCcdInfoResults{};
        if (SbigCommand(sbig::CmdGetCcdInfo, &gcip, &info)) {
            ShowMessageBox(_("Error getting info on main CCD"), _("Error"), wxOK);
            Disconnect();
            return true;
        }
    }

    // The size is that of readout mode 0, the mode CaptureFrame asks for; the two must stay the
    // same, or lines and image width would no longer match.
    const sbig::ReadoutInfo& mode0 = info.readoutInfo[0];
    FullSize = wxSize(mode0.width, mode0.height);
    // The sizes arrive as BCD in hundredths: 0x740 decodes to 740 and becomes 7.4. If the pixels
    // are not square, the larger side counts.
    PixelSize = std::max(DecodeBcd(mode0.pixelWidth), DecodeBcd(mode0.pixelHeight)) / 100.0;
    CameraName = BoundedName(info.name, sizeof(info.name));
    DeviceConnected = true;
    return false;
}

// Ignores the results of both commands, which lets Connect use it to undo a connect that stopped
// before a device was opened. The device is closed before the driver.
bool Camera_SBIGClass::Disconnect() {
    SbigCommand(sbig::CmdCloseDevice, nullptr, nullptr);
    SbigCommand(sbig::CmdCloseDriver, nullptr, nullptr);
    DeviceConnected = false;
    return false;
}

// Ends the exposure on the CCD in use, both to abort one and to finish a complete one before
// readout. True when the command failed.
bool Camera_SBIGClass::EndExposure() {
    sbig::EndExposureParams eep{static_cast<uint16_t>(TrackingCcdInUse ? sbig::CcdTracking : sbig::CcdImaging)};
    return SbigCommand(sbig::CmdEndExposure, &eep, nullptr) != 0;
}

bool Camera_SBIGClass::CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) {
    wxRect rect;
    const bool useSubframe = CaptureArea(subframe, &rect);

    const uint16_t ccd = TrackingCcdInUse ? sbig::CcdTracking : sbig::CcdImaging;
    sbig::StartExposureParams sep{};
    sep.ccd = ccd;
    // The unit is 10 ms and the remainder is dropped: 1234 ms is sent as 123.
    sep.exposureTime = static_cast<uint32_t>(durationMs) / 10;
    sep.abgState = ccd;
    sep.openShutter = ShutterClosed ? 2 : 1;
    sep.readoutMode = 0;
    sep.left = static_cast<uint16_t>(rect.GetLeft());
    sep.top = static_cast<uint16_t>(rect.GetTop());
    sep.height = static_cast<uint16_t>(rect.GetHeight());
    sep.width = static_cast<uint16_t>(rect.GetWidth());

    // Done before the exposure starts, so a failed allocation leaves no exposure running in the
    // camera.
    if (img.Init(FullSize)) {
        HandleCaptureFailure(0);
        return true;
    }

    if (SbigCommand(sbig::CmdStartExposure, &sep, nullptr)) {
        DisconnectWithAlert(_("Cannot start exposure"));
        return true;
    }

    CameraWatchdog watchdog(durationMs, GetTimeoutMs());
    CameraHost& host = TheCameraHost();
    // Sleeps until 100 ms before the expected end and leaves the rest to the polling loop;
    // exposures of 100 ms or less go straight to polling. A terminate request returns at once. A
    // stop request ends the exposure first, and if that command fails, polling goes on.
    if (durationMs > 100) {
        const unsigned why =
            host.InterruptibleSleep(durationMs - 100, CameraHost::StopInterrupt | CameraHost::TerminateInterrupt);
        if (why & CameraHost::TerminateInterrupt) return true;
        if (why && !EndExposure()) return true;
    }

    for (;;) {
        TheClock().SleepMs(20);
        sbig::QueryCommandStatusParams qcsp{1};
        sbig::QueryCommandStatusResults qcsr{};
        if (SbigCommand(sbig::CmdQueryCommandStatus, &qcsp, &qcsr)) {
            DisconnectWithAlert(_("Cannot poll exposure"));
            return true;
        }
        unsigned status = qcsr.status;
        // The tracking CCD's state sits two bits above the imaging CCD's: a status of 12 becomes
        // 3, the value that means done for either.
        if (TrackingCcdInUse) status >>= 2;
        // Tested before interrupts and timeout, so an exposure that has already finished is still
        // read out.
        if (status == 3) break;
        if (host.PendingInterrupts()) {
            EndExposure();
            return true;
        }
        if (watchdog.Expired()) {
            EndExposure();
            HandleCaptureFailure(1);
            return true;
        }
    }

    // A completed exposure is also ended explicitly before its lines are read.
    if (EndExposure()) {
        DisconnectWithAlert(_("Cannot stop exposure"));
        return true;
    }

    const int width = FullSize.GetWidth();
    bool readError = false;
    if (useSubframe) {
        img.Subframe = rect;
        // Skips the rows above the rectangle, so the first line read out is its top row.
        sbig::DumpLinesParams dlp{ccd, 0, static_cast<uint16_t>(rect.GetTop())};
        SbigCommand(sbig::CmdDumpLines, &dlp, nullptr);
        // Only the rectangle is written below; the rest of the image must not keep old pixels.
        img.ZeroPixels();
        sbig::ReadoutLineParams rlp{ccd, 0, static_cast<uint16_t>(rect.GetLeft()),
                                    static_cast<uint16_t>(rect.GetWidth())};
        for (int row = 0; row < rect.GetHeight() && !readError; row++) {
            // Lines go to their place in the full-size image. With a width of 640, left 100 and
            // top 50, row 2 starts at 100 + 52 * 640 = 33380.
            unsigned short* dst = img.Pixels + rect.GetLeft() + (rect.GetTop() + row) * width;
            readError = SbigCommand(sbig::CmdReadoutLine, &rlp, dst) != 0;
        }
    } else {
        sbig::ReadoutLineParams rlp{ccd, 0, 0, static_cast<uint16_t>(width)};
        for (int y = 0; y < FullSize.GetHeight() && !readError; y++)
            readError = SbigCommand(sbig::CmdReadoutLine, &rlp, img.Pixels + y * width) != 0;
    }
    if (readError) {
        DisconnectWithAlert(_("Error downloading data"));
        return true;
    }

    // Reached only with a complete frame; a failed line has already ended the capture.
    if (recon) CorrectFrame(img);
    return false;
}

// Sends the pulse to one relay, the others staying 0, then waits until the camera reports the
// relays idle. The wait makes the call last as long as the pulse.
bool Camera_SBIGClass::ST4PulseGuideScope(int direction, int durationMs) {
    sbig::ActivateRelayParams rp{};
    // Relay time counts in 10 ms steps, rounded down: 125 ms is sent as 12.
    const uint16_t units = static_cast<uint16_t>(durationMs / 10);
    switch (direction) {
        case EAST:
            rp.east = units;
            break;
        case WEST:
            rp.west = units;
            break;
        case SOUTH:
            rp.south = units;
            break;
        case NORTH:
            rp.north = units;
            break;
        default:
            break;
    }
    if (SbigCommand(sbig::CmdActivateRelay, &rp, nullptr)) return true;

    // Sleeps through most of the pulse before polling: 500 ms gives 450 ms of sleep, then a query
    // about every 10 ms. The watchdog is created afterwards, so this sleep does not use up its
    // time.
    if (durationMs > 60) TheClock().SleepMs(durationMs - 50);
    CameraWatchdog watchdog(durationMs, 5000);
    for (;;) {
        TheClock().SleepMs(10);
        sbig::QueryCommandStatusParams qcsp{sbig::CmdActivateRelay};
        sbig::QueryCommandStatusResults qcsr{};
        if (SbigCommand(sbig::CmdQueryCommandStatus, &qcsp, &qcsr)) {
            Services().ShowAlert(_("Cannot check SBIG relay status"), wxICON_WARNING);
            return true;
        }
        if (qcsr.status == 0) return false;
        if (TheCameraHost().IsTerminatePending()) return true;
        if (watchdog.Expired()) {
            Services().ShowAlert(_("Timeout expired waiting for guide pulse to complete."), wxICON_WARNING);
            return true;
        }
    }
}

Camera_SBIGRotatorClass::Camera_SBIGRotatorClass() {
    CameraName = "SBIG Rotator Camera";
}

Camera_SBIGRotatorClass::~Camera_SBIGRotatorClass() = default;

// Asks for the angles first and connects the wrapped camera last, so a refused angle leaves any
// earlier wrapped camera untouched.
bool Camera_SBIGRotatorClass::Connect() {
    double degrees = 0.0;
    try {
        const wxString text = Prompts().EnterText(_("Enter RA Angle (in degrees)"), _("RA angle"), "0.0");
        // The finite check is needed because text such as "nan" or "inf" can convert to a double
        // and would spoil the rotation. Empty text, as from a cancelled prompt, is refused too.
        if (text.empty() || !text.ToDouble(&degrees) || !std::isfinite(degrees)) throw ERROR_INFO("invalid raAngle");
    } catch (const VezError&) {
        return true;
    }
    m_raAngle = degrees / 180.0 * M_PI;

    wxArrayString entries;
    entries.Add(wxString::Format(_("Unmirrored (%.2f)"), degrees - 90.0));
    entries.Add(wxString::Format(_("Mirrored (%.2f)"), degrees + 90.0));
    // For an RA angle of 30 the entries show -60.00 and 120.00. Only the second one mirrors; a
    // cancelled choice counts as unmirrored and does not stop the connect.
    m_mirror = Prompts().ChooseOne(_("Choose Dec Angle"), _("Dec Angle"), entries, 0) == 1;

    // Each connect builds a new wrapped camera and destroys the previous one. Its state is copied
    // below even after a failure, so DeviceConnected here agrees with it.
    m_pSubcamera = std::make_unique<Camera_SBIGClass>();
    const bool bError = m_pSubcamera->Connect();
    DeviceConnected = m_pSubcamera->DeviceConnected;
    FullSize = m_pSubcamera->FullSize;
    GuideOutputPresent = m_pSubcamera->ST4HasGuideOutput();
    return bError;
}

bool Camera_SBIGRotatorClass::Disconnect() {
    // There is no wrapped camera until a connect has passed the angle prompt; disconnecting then
    // counts as done.
    if (!m_pSubcamera) return false;
    m_pSubcamera->Disconnect();
    DeviceConnected = m_pSubcamera->DeviceConnected;
    return false;
}

bool Camera_SBIGRotatorClass::CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) {
    if (!m_pSubcamera) return true;
    // The darks and the defect map were taken through this camera, turned as
    // its frames are: they are held here and apply after the turn.
    const bool bError = m_pSubcamera->CaptureFrame(durationMs, img, subframe, false);
    img.RotateMirror(m_raAngle, m_mirror);
    if (!bError && recon) CorrectFrame(img);
    return bError;
}

bool Camera_SBIGRotatorClass::ST4PulseGuideScope(int direction, int durationMs) {
    if (!m_pSubcamera) return true;
    // Direction and length pass through unchanged; the angles apply to frames alone.
    return m_pSubcamera->ST4PulseGuideScope(direction, durationMs);
}
