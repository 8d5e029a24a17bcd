/*
 * Plays the driver library with one simulated camera behind it. SBIGUnivDrvCommand finds the
 * camera in s_camera and passes the command to Command, which logs it, picks the error to answer
 * and fills the result record. Exposure end, relay end and current line are kept between commands,
 * so a readout depends on the start, dump and end commands before it. The params and results
 * pointers must match the command number, since they are cast unchecked.
 */
#include "sbigudrv/sbigudrv.h"

#include <algorithm>
#include <cstring>

#include "core/vez_clock.h"

namespace sbig {

namespace {

standin::Slot<SimSbigCamera> s_camera("SBIGUDrv");

void CopyName(char* dst, size_t size, const std::string& name) {
    // Clearing first and copying at most size - 1 bytes keeps the name terminated: a 64-byte field
    // takes 63 characters. A size of 0 would wrap around, so it is not allowed.
    std::memset(dst, 0, size);
    std::memcpy(dst, name.data(), std::min(name.size(), size - 1));
}

}  // namespace

uint16_t SBIGUnivDrvCommand(uint16_t command, void* params, void* results) {
    SimSbigCamera* cam = s_camera.Get();
    // An error code would look like an answer from a loaded library, so a missing one is reported
    // by an exception.
    if (!cam) throw standin::LibraryMissing("SBIGUDrv");
    return cam->Command(command, params, results);
}

SimSbigCamera::SimSbigCamera() {
    s_camera.Install(this);
}

SimSbigCamera::~SimSbigCamera() {
    if (s_camera.Get() == this) s_camera.Install(nullptr);
}

uint16_t SimSbigCamera::Command(uint16_t command, void* params, void* results) {
    // Read once, so that one command measures everything against the same instant.
    const int64_t now = TheClock().MonotonicMs();
    auto scope = [&](const std::string& name, const std::string& args) {
        return std::make_unique<standin::CallLog::Scope>(log, name, args);
    };
    // Declared outside the switch so the log scope stays open through Pause and closes on return.
    std::unique_ptr<standin::CallLog::Scope> call;
    uint16_t err = ErrNone;
    switch (command) {
        case CmdOpenDriver:
            call = scope("OpenDriver", "");
            err = openDriverError;
            break;
        case CmdCloseDriver:
            call = scope("CloseDriver", "");
            break;
        case CmdQueryUsb: {
            call = scope("QueryUsb", "");
            auto* r = static_cast<QueryUsbResults*>(results);
            std::memset(r, 0, sizeof(*r));
            // The count covers the whole list, but only the first eight get an entry: ten cameras
            // report 10 and fill 8.
            r->camerasFound = static_cast<uint16_t>(usbCameras.size());
            for (size_t i = 0; i < usbCameras.size() && i < static_cast<size_t>(kMaxUsbCameras); i++) {
                r->cameras[i].cameraFound = 1;
                CopyName(r->cameras[i].name, sizeof(r->cameras[i].name), usbCameras[i]);
            }
            break;
        }
        case CmdOpenDevice: {
            auto* p = static_cast<OpenDeviceParams*>(params);
            call = scope("OpenDevice", standin::FormatArgs(p->deviceType, p->lptBaseAddress, p->ipAddress));
            err = openDeviceError;
            break;
        }
        case CmdCloseDevice:
            call = scope("CloseDevice", "");
            break;
        case CmdEstablishLink:
            call = scope("EstablishLink", "");
            err = linkError;
            break;
        case CmdGetCcdInfo: {
            auto* p = static_cast<GetCcdInfoParams*>(params);
            call = scope("GetCcdInfo", standin::FormatArgs(p->request));
            if (p->request == CcdTracking && !hasTracking) {
                err = ErrCameraNotFound;
                break;
            }
            if (p->request == CcdImaging && imagingInfoError) {
                err = imagingInfoError;
                break;
            }
            // Any request other than CcdTracking is answered with the imaging CCD.
            const SimCcd& ccd = p->request == CcdTracking ? tracking : imaging;
            auto* r = static_cast<GetCcdInfoResults*>(results);
            std::memset(r, 0, sizeof(*r));
            CopyName(r->name, sizeof(r->name), ccd.name);
            r->readoutModes = 1;
            // Only mode 0 is described; the other entries stay zero. The pixel sizes are BCD, so
            // 0x740 reads as 7.40 micrometres.
            r->readoutInfo[0] = ReadoutInfo{0, ccd.width, ccd.height, 0x100, ccd.pixelWidth, ccd.pixelHeight};
            break;
        }
        case CmdStartExposure: {
            auto* p = static_cast<StartExposureParams*>(params);
            call = scope("StartExposure", standin::FormatArgs(p->ccd, p->exposureTime, p->abgState, p->openShutter,
                                                              p->readoutMode, p->left, p->top, p->height, p->width));
            err = startError;
            if (!err) {
                // Hundredths of a second become milliseconds: 150 gives 1500. The cast comes
                // before the multiplication so that long exposures don't overflow 32 bits.
                m_exposureEndMs = now + static_cast<int64_t>(p->exposureTime) * 10;
                m_exposureCcd = p->ccd;
                m_line = 0;
            }
            break;
        }
        case CmdQueryCommandStatus: {
            auto* p = static_cast<QueryCommandStatusParams*>(params);
            call = scope("QueryStatus", standin::FormatArgs(p->command));
            auto* r = static_cast<QueryCommandStatusResults*>(results);
            if (p->command == CmdStartExposure || p->command == 1) {
                err = statusError;
                // 2 while exposing, 3 when done; the tracking CCD's bits sit two higher
                const bool done = !exposureNeverEnds && m_exposureEndMs >= 0 && now >= m_exposureEndMs;
                const uint16_t s = done ? 3 : 2;
                // The tracking CCD therefore reports 8 while exposing and 12 when done. Before the
                // first exposure the end is -1, which reads as still exposing.
                r->status = m_exposureCcd == CcdTracking ? static_cast<uint16_t>(s << 2) : s;
            } else if (p->command == CmdActivateRelay) {
                err = relayStatusError;
                // 1 while a relay is on. With no relay command so far the end is -1 and the status
                // is 0.
                r->status = (relaysNeverClear || (m_relayEndMs >= 0 && now < m_relayEndMs)) ? 1 : 0;
            } else {
                err = ErrBadParameter;
            }
            break;
        }
        case CmdEndExposure: {
            auto* p = static_cast<EndExposureParams*>(params);
            call = scope("EndExposure", standin::FormatArgs(p->ccd));
            err = endError;
            // The next readout starts again at the top line.
            m_line = 0;
            break;
        }
        case CmdDumpLines: {
            auto* p = static_cast<DumpLinesParams*>(params);
            call = scope("DumpLines", standin::FormatArgs(p->ccd, p->readoutMode, p->lineLength));
            m_line += p->lineLength;
            break;
        }
        case CmdReadoutLine: {
            auto* p = static_cast<ReadoutLineParams*>(params);
            call = scope("ReadoutLine", standin::FormatArgs(p->ccd, p->readoutMode, p->pixelStart, p->pixelLength));
            err = readoutError;
            if (!err) {
                auto* px = static_cast<uint16_t*>(results);
                for (int i = 0; i < p->pixelLength; i++) px[i] = Pattern(p->pixelStart + i, m_line);
                m_line++;
            }
            break;
        }
        case CmdActivateRelay: {
            auto* p = static_cast<ActivateRelayParams*>(params);
            call = scope("ActivateRelay", standin::FormatArgs(p->east, p->west, p->south, p->north));
            err = relayError;
            // One end time serves all four relays, so the status clears only after the longest: 20
            // east and 50 south give 500 ms.
            const int longest = std::max({p->east, p->west, p->south, p->north});
            m_relayEndMs = now + 10 * longest;
            break;
        }
        default:
            call = scope("Unknown", standin::FormatArgs(command));
            err = ErrBadParameter;
            break;
    }
    // Cases leave by break, not return, so failed and unknown commands pass through here too.
    Pause();
    return err;
}

}  // namespace sbig
