// The ZWO ASI camera library ("ASICamera2.dll"), bound at its first call.
// This platform has no such camera: without a simulated library the library
// counts no camera and every other call fails. A test installs a
// SimAsiLibrary: cameras with readable or unreadable properties, a list of
// controls, and a video stream that makes a frame every so many clock ms. It
// can also stand for a library that does not bind: the module missing, or
// one entry left out (by name or by ordinal), which raise asi::LoadFailure
// as a library bound at first use does.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/standin.h"

namespace asi {

// The library's file name, as a failure to bind it names it.
extern const char* const kLibraryFile;

// Every call but the camera count returns a status; 0 is success.
enum : int {
    Success = 0,
    ErrInvalidIndex = 1,
    ErrInvalidControl = 3,
    ErrCameraClosed = 4,
    ErrTimeout = 11,
    ErrOutOfBoundary = 13,
};

// The image type of 8 bits per pixel.
const int kImageRaw8 = 3;

// The kinds of a control that the driver looks for.
enum : int {
    KindGain = 0,
    KindExposure = 1,
};

// A call of the library could not be bound: the module is missing, or an
// entry (named, or imported by ordinal) is not in it.
class LoadFailure : public std::runtime_error {
public:
    enum Kind { ModuleMissing, EntryMissing, OrdinalMissing };
    LoadFailure(Kind kind, const std::string& entry, int ordinal);
    Kind kind;
    std::string entry;  // EntryMissing
    int ordinal;        // OrdinalMissing
};

struct CameraProperty {
    char name[64];  // not always terminated
    int maxWidth;
    int maxHeight;
    double pixelSize;  // micrometres
};

struct ControlCaps {
    char name[64];
    int id;    // passed to the value calls
    int kind;  // KindGain, KindExposure, ...
    int writable;
    long minValue;
    long maxValue;
};

int ASIGetNumOfConnectedCameras();
int ASIGetCameraProperty(CameraProperty* property, int index);
int ASIOpenCamera(int index);
int ASICloseCamera(int index);
int ASIGetNumOfControls(int index, int* count);
int ASIGetControlCaps(int index, int control, ControlCaps* caps);
int ASIGetControlValue(int index, int id, long* value, int* automatic);
int ASISetControlValue(int index, int id, long value, int automatic);
int ASISetStartPos(int index, int x, int y);
int ASISetROIFormat(int index, int width, int height, int binning, int imageType);
int ASIStartVideoCapture(int index);
int ASIStopVideoCapture(int index);
// Copies one frame of the stream (waiting up to waitMs for it) into buffer,
// at most size bytes; Success when a frame was copied.
int ASIGetVideoData(int index, unsigned char* buffer, long size, int waitMs);
int ASIPulseGuideOn(int index, int direction);
int ASIPulseGuideOff(int index, int direction);

// The ordinal of an entry (its place in the library's export table), for a
// test that leaves an entry out by ordinal; 0 for an unknown name.
int OrdinalOf(const std::string& entry);

struct SimAsiCamera {
    std::string name;
    int maxWidth = 1280;
    int maxHeight = 960;
    double pixelSize = 3.75;
    bool propertyReadable = true;
    bool opens = true;
};

struct SimAsiControl {
    int id;
    int kind;
    bool writable;
    long minValue, maxValue, value;
    bool capsReadable = true;
    bool valueReadable = true;
};

// A simulated library on the injected clock. Every call is logged by its
// entry name with its arguments. Once started, the stream makes a frame every
// frameIntervalMs (never when 0), keeping at most the two latest unread; a
// frame holds Pattern(x, y) at each sensor position of the region of interest,
// and a fetch copies the region's bytes, at most the size it is given.
class SimAsiLibrary : public standin::SimDevice {
public:
    SimAsiLibrary();
    ~SimAsiLibrary();
    SimAsiLibrary(const SimAsiLibrary&) = delete;
    SimAsiLibrary& operator=(const SimAsiLibrary&) = delete;

    static unsigned char Pattern(int x, int y) { return static_cast<unsigned char>((x + 7 * y) & 0xFF); }

    std::vector<SimAsiCamera> cameras{SimAsiCamera{"ZWO ASI120MM", 1280, 960, 3.75}};
    // A gain 0..300, an exposure in microseconds, and a control of kind 6.
    std::vector<SimAsiControl> controls{
        {0, KindGain, true, 0, 300, 50}, {1, KindExposure, true, 64, 2000000000L, 10000}, {6, 6, true, 40, 100, 80}};
    bool controlCountFails = false;
    bool moduleMissing = false;  // every call raises ModuleMissing
    int frameIntervalMs = 10;
    std::string missingEntry;  // raises EntryMissing when called
    int missingOrdinal = 0;    // the entry of that ordinal raises OrdinalMissing

    // The simulated camera's side, called by the entry points.
    int Property(CameraProperty* property, int index) const;
    int Open(int index);
    int Close(int index);
    int ControlCount(int index, int* count) const;
    int Caps(int index, int control, ControlCaps* caps) const;
    int GetValue(int index, int id, long* value) const;
    int SetValue(int index, int id, long value);
    int StartPos(int index, int x, int y);
    int Format(int index, int width, int height);
    int Start(int index);
    int Stop(int index);
    int Fetch(int index, unsigned char* buffer, long size, int waitMs);

    bool Streaming() const { return m_streaming; }
    int openCamera = -1;
    int roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;

private:
    bool Valid(int index) const;
    int64_t Produced() const;

    bool m_streaming = false;
    int64_t m_streamStart = 0;
    int64_t m_nextFrame = 0;  // the number of the next frame to hand out
};

}  // namespace asi
