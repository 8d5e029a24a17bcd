// The Starfish USB client: discovery with its two-stage firmware download,
// the command interface of the camera and the corrections of each frame. Its
// functions are exported from the program under their qualified names so
// that other programs can drive a Starfish camera through it. Cameras are
// addressed by camera number, 1 for the only one. The functions return 0 or
// the value read; they do not report transfer failures.
#pragma once

#include <cstdint>

namespace FcCamSpace {

typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;

// What command 2 reports of a camera.
struct fc_camInfo {
    UInt16 boardVersion;
    UInt16 boardRevision;
    UInt16 fpgaVersion;
    UInt16 fpgaRevision;
    UInt16 width;
    UInt16 height;
    UInt16 pixelWidth;
    UInt16 pixelHeight;
    char camSerialStr[32];
    char camNameStr[32];
};
static_assert(sizeof(fc_camInfo) == 80, "the record is 80 bytes");

class FcCamFuncs {
public:
    // Set-up and discovery.
    static void fcUsb_init();
    static void fcUsb_close();
    static void fcUsb_setLogging(bool logging);
    // Finds the cameras, loading their firmware; the number of cameras ready.
    static int fcUsb_FindCameras();
    // 0 idle, 1 searching raw devices, 2 raw devices counted, 3 searching
    // re-enumerated devices, 4 done.
    static int fcUsb_GetFindCamsState();
    static float fcUsb_GetFindCamsPercentComplete();
    static int fcUsb_GetNumCameras();
    static bool fcUsb_haveCamera();
    static int fcUsb_GetCameraSerialNum(int camNum);
    static int fcUsb_GetCameraVendorID(int camNum);
    static int fcUsb_GetCameraProductID(int camNum);

    // Commands.
    static int fcUsb_cmd_nop(int camNum);
    static int fcUsb_cmd_rst(int camNum);
    static int fcUsb_cmd_getinfo(int camNum, fc_camInfo* camInfo);
    static int fcUsb_cmd_setRegister(int camNum, UInt16 regAddr, UInt16 dataValue);
    static UInt16 fcUsb_cmd_getRegister(int camNum, UInt16 regAddr);
    static int fcUsb_cmd_setIntegrationTime(int camNum, UInt32 theTime);
    static int fcUsb_cmd_startExposure(int camNum);
    static int fcUsb_cmd_abortExposure(int camNum);
    // 0 when the exposure is complete.
    static UInt16 fcUsb_cmd_getState(int camNum);
    static int fcUsb_cmd_setFrameGrabberTestPattern(int camNum, UInt16 thePattern);
    // Samples first..last of a line (one more when the count is odd); the
    // buffer holds that many, and at most what the reply carries is copied.
    static int fcUsb_cmd_rdScanLine(int camNum, UInt16 lineNum, UInt16 startPixel, UInt16 endPixel, UInt16* lineBuffer);
    static int fcUsb_cmd_rdScanLineQueue(int camNum, UInt16 lineNum, UInt16 startPixel, UInt16 endPixel,
                                         UInt16* lineBuffer);
    // Inclusive sensor coordinates.
    static int fcUsb_cmd_setRoi(int camNum, UInt16 left, UInt16 top, UInt16 right, UInt16 bottom);
    static int fcUsb_cmd_setBin(int camNum, UInt16 binValue);
    static int fcUsb_cmd_setRelay(int camNum, int whichRelay);
    static int fcUsb_cmd_clearRelay(int camNum, int whichRelay);
    // The camera times the pulse; returns after the reply.
    static int fcUsb_cmd_pulseRelay(int camNum, int whichRelay, int onTime, int offTime, bool repeats);
    static int fcUsb_cmd_setTemperature(int camNum, SInt16 theTemp);
    // Hundredths of a degree Celsius.
    static SInt16 fcUsb_cmd_getTemperature(int camNum);
    static UInt16 fcUsb_cmd_getTECPowerLevel(int camNum);
    static bool fcUsb_cmd_getTECInPowerOK(int camNum);
    // Requests, reads and corrects a frame of numRows x numCols samples into
    // frameBuffer; the bytes the transfer moved.
    static int fcUsb_cmd_getRawFrame(int camNum, UInt16 numRows, UInt16 numCols, UInt16* frameBuffer);
    static int fcUsb_cmd_readRawFrame(int camNum, UInt16 numRows, UInt16 numCols, UInt16* frameBuffer);
    static int fcUsb_cmd_turnOffCooler(int camNum);
    static int fcUsb_cmd_setReadMode(int camNum, int readMode, int dataFormat);
    static int fcUsb_cmd_setCameraGain(int camNum, UInt16 theGain);
    static int fcUsb_cmd_setCameraOffset(int camNum, UInt16 theOffset);
    static int fcUsb_cmd_setGuiderIntegrationTime(int camNum, UInt32 theTime);
    static int fcUsb_cmd_startGuiderExposure(int camNum);
    static int fcUsb_cmd_abortGuiderExposure(int camNum);
    static UInt16 fcUsb_cmd_getGuiderState(int camNum);
    static UInt16 fcUsb_cmd_getBlackPedestal(int camNum);
    static void fcUsb_cmd_setCameraProperty(int camNum, int propertyType, int propertyValue);
    // 0 none, 1 3 x 3 mean, 2 5 x 5 mean, 3 hot pixels.
    static void fcUsb_cmd_setImageFilter(int camNum, int theFilter);
    static void fcUsb_setStarfishDefaultRegs(int camNum);
};

}  // namespace FcCamSpace
