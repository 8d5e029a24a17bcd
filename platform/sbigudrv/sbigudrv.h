// The SBIG universal driver library: one entry point taking a command number
// and a parameter and a result record. This platform has no such library:
// without a simulated camera the library does not load, and every command
// raises standin::LibraryMissing as a library that failed to load on first
// use does. A test installs a SimSbigCamera to stand for the library with one
// camera behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/standin.h"

namespace sbig {

enum Command : uint16_t {
    CmdEndExposure = 2,
    CmdReadoutLine = 3,
    CmdDumpLines = 4,
    CmdActivateRelay = 7,
    CmdEstablishLink = 9,
    CmdGetCcdInfo = 11,
    CmdQueryCommandStatus = 12,
    CmdOpenDriver = 17,
    CmdCloseDriver = 18,
    CmdOpenDevice = 27,
    CmdCloseDevice = 28,
    CmdQueryUsb = 40,
    CmdStartExposure = 50,
};

// Error codes; 0 is success.
enum : uint16_t {
    ErrNone = 0,
    ErrCameraNotFound = 1,
    ErrExposureInProgress = 2,
    ErrNoExposureInProgress = 3,
    ErrBadParameter = 6,
    ErrLinkFailed = 18,
    ErrDeviceNotOpen = 29,
};

enum : uint16_t {
    DeviceLpt1 = 1,
    DeviceLpt2 = 2,
    DeviceLpt3 = 3,
    DeviceUsb = 0x7F00,
    DeviceEthernet = 0x7F01,
    DeviceUsb1 = 0x7F02,  // ... DeviceUsb1 + 3 = the fourth and later
};

enum : uint16_t {
    CcdImaging = 0,
    CcdTracking = 1,
};

struct OpenDeviceParams {
    uint16_t deviceType;
    uint16_t lptBaseAddress;
    uint32_t ipAddress;
};

struct UsbCameraEntry {
    uint16_t cameraFound;
    uint16_t cameraType;
    char name[64];
    char serialNumber[10];
};
static_assert(sizeof(UsbCameraEntry) == 78, "one USB list entry is 78 bytes");

const int kMaxUsbCameras = 8;
struct QueryUsbResults {
    uint16_t camerasFound;
    UsbCameraEntry cameras[kMaxUsbCameras];
};

struct GetCcdInfoParams {
    uint16_t request;  // CcdImaging or CcdTracking
};

struct ReadoutInfo {
    uint16_t mode;
    uint16_t width;
    uint16_t height;
    uint16_t gain;
    uint32_t pixelWidth;   // BCD, hundredths of a micrometre
    uint32_t pixelHeight;  // BCD
};

struct GetCcdInfoResults {
    uint16_t firmwareVersion;
    uint16_t cameraType;
    char name[64];
    uint16_t readoutModes;
    ReadoutInfo readoutInfo[20];
};

struct StartExposureParams {
    uint16_t ccd;
    uint32_t exposureTime;  // hundredths of a second
    uint16_t abgState;
    uint16_t openShutter;  // 1 open, 2 closed
    uint16_t readoutMode;
    uint16_t left;
    uint16_t top;
    uint16_t height;
    uint16_t width;
};

struct QueryCommandStatusParams {
    uint16_t command;
};
struct QueryCommandStatusResults {
    uint16_t status;
};

struct EndExposureParams {
    uint16_t ccd;
};

struct DumpLinesParams {
    uint16_t ccd;
    uint16_t readoutMode;
    uint16_t lineLength;
};

struct ReadoutLineParams {
    uint16_t ccd;
    uint16_t readoutMode;
    uint16_t pixelStart;
    uint16_t pixelLength;
};

// Durations in hundredths of a second.
struct ActivateRelayParams {
    uint16_t east;
    uint16_t west;
    uint16_t south;
    uint16_t north;
};

// The library's one entry point; 0 on success, else an error code.
uint16_t SBIGUnivDrvCommand(uint16_t command, void* params, void* results);

// One CCD of the simulated camera.
struct SimCcd {
    std::string name;
    uint16_t width;
    uint16_t height;
    uint32_t pixelWidth;   // BCD
    uint32_t pixelHeight;  // BCD
};

// A simulated camera on the injected clock. Exposures complete when their
// time has passed; line n of a frame holds the pixels Pattern(x, n); the
// relays clear when their longest duration has passed (or never). Each
// command is logged by its name with its arguments.
class SimSbigCamera : public standin::SimDevice {
public:
    SimSbigCamera();
    ~SimSbigCamera();
    SimSbigCamera(const SimSbigCamera&) = delete;
    SimSbigCamera& operator=(const SimSbigCamera&) = delete;

    static uint16_t Pattern(int x, int y) { return static_cast<uint16_t>(1000 + x + 3 * y); }

    std::vector<std::string> usbCameras;  // what the USB list answers
    SimCcd imaging{"ST-i", 648, 486, 0x740, 0x740};
    bool hasTracking = false;
    SimCcd tracking{"Tracking CCD", 192, 165, 0x900, 0x740};
    bool exposureNeverEnds = false;
    bool relaysNeverClear = false;
    // Error codes a command answers (0: it works).
    uint16_t openDriverError = 0, openDeviceError = 0, linkError = 0, imagingInfoError = 0, startError = 0,
             statusError = 0, endError = 0, readoutError = 0, relayError = 0, relayStatusError = 0;
    uint16_t Command(uint16_t command, void* params, void* results);

private:
    int64_t m_exposureEndMs = -1;
    int m_exposureCcd = 0;
    int64_t m_relayEndMs = -1;
    int m_line = 0;
};

}  // namespace sbig
