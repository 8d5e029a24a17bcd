// The Starfish client's process-wide state, shared by its discovery, command
// and correction files. Not part of the exported interface.
#pragma once

#include <cstdint>
#include <memory>
#include <wx/string.h>

#include "cameras/fc_cam_funcs.h"
#include "cyusb/cyusb.h"

namespace FcCamSpace {

const uint16_t kVendorFishcamp = 0x1887;  // 6279
const uint16_t kProductGuider = 3;
const uint16_t kProductIbis = 7;
const uint16_t kProductPro = 9;
const size_t kWorkBufferBytes = 16954560;
// The largest reply a command reads: a scan line.
const size_t kReplyBufferBytes = 4608;
const int kMaxCameras = 1;

struct CameraEntry {
    uint16_t camVendor = 0;
    uint16_t camRawProduct = 0;    // 0 when the camera was found running its firmware
    uint16_t camFinalProduct = 0;  // 0 until the re-enumerated device was seen
    uint16_t camRelease = 0;       // the serial number once programmed
};

// The settings of camera 1.
struct CameraSettings {
    uint16_t roiLeft = 0, roiTop = 0, roiRight = 1279, roiBottom = 1023;
    int readMode = 0;
    int dataFormat = 4;
    uint32_t integrationTime = 50;
    bool extraColumns = false;
    int imageFilter = 0;
};

struct ClientState {
    bool initialised = false;
    bool logging = false;
    int numCamerasDiscovered = 0;
    int findState = 0;
    float percentComplete = 0.0f;
    uint16_t serialToProgram = 0;
    std::unique_ptr<cyusb::UsbDevice> device;
    std::unique_ptr<uint16_t[]> workBuffer;
    CameraEntry camerasFound[kMaxCameras];
    CameraSettings settings;
    bool proNormalize = true;
    uint8_t reply[kReplyBufferBytes] = {};
};

ClientState& Client();

// The folder of the firmware files and the log: "fishcamp" in the user files folder.
wxString FishcampFolder();
// Appends a line to the client log while logging is on (printf-style; the
// messages carry their own line ends).
void WriteLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The entry of a camera number; null for any number but 1.
CameraEntry* EntryOf(int camNum);

}  // namespace FcCamSpace

namespace FcCamSpace {

// The PRO 4M's column offsets measured from two dark frames of 1 ms read into
// buffer (columns x rows); normalisation and integration time are restored.
void fcImage_PRO_calibrateProCamera(int camNum, UInt16* buffer, int columns, int rows);

}  // namespace FcCamSpace
