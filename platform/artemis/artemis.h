// The Atik cameras' library ("ArtemisCCD.dll", or "ArtemisHSC.dll" for the
// newer models): the entry points a driver looks up by name through dynlib,
// and a simulated library of either name with cameras behind it for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dynlib/dynlib.h"

namespace artemis {

using Handle = void*;

// What the library tells of a connected camera.
struct Properties {
    int pixelsX;
    int pixelsY;
    int cameraFlags;  // kHasShutter
};
const int kHasShutter = 0x10;

// Cooling flags of CoolingInfo.
const int kCoolingControllable = 0x02;
const int kCoolingSetPoint = 0x04;
const int kCoolingPowerLevel = 0x08;

// A device name is at most this many bytes with its terminator.
const int kDeviceNameSize = 100;

using APIVersionFn = int (*)();
using DeviceIsCameraFn = int (*)(int device);
using DeviceNameFn = int (*)(int device, char* name);
using ConnectFn = Handle (*)(int device);
using IsConnectedFn = int (*)(Handle);
using DisconnectFn = int (*)(Handle);
using PropertiesFn = int (*)(Handle, Properties* props);
using BinFn = int (*)(Handle, int x, int y);
using SubframeFn = int (*)(Handle, int x, int y, int width, int height);
using SetFlagFn = int (*)(Handle, int on);
// 0 when the exposure started.
using StartExposureFn = int (*)(Handle, float seconds);
// Above 0 while an exposure or its download runs.
using CameraStateFn = int (*)(Handle);
using GetImageDataFn = int (*)(Handle, int* x, int* y, int* width, int* height, int* binX, int* binY);
// The last frame's 16-bit samples, rows of the subframe's width.
using ImageBufferFn = unsigned short* (*)(Handle);
// 0 when the exposure was aborted.
using AbortExposureFn = int (*)(Handle);
// The library times the pulse itself.
using PulseGuideFn = int (*)(Handle, int axis, int ms);
using TemperatureSensorInfoFn = int (*)(Handle, int sensor, int* temperature);
using CoolingInfoFn = int (*)(Handle, int* flags, int* level, int* minLevel, int* maxLevel, int* setPoint);
using SetCoolingFn = int (*)(Handle, int setPoint);

// The entry points, in the order a driver looks them up.
const int kEntryCount = 21;
extern const char* const kEntryNames[kEntryCount];

// A simulated library on the injected clock. devices lists what sits at
// device numbers 0, 1, ...; an exposure lasts its time (or never ends), and
// a frame holds Pattern(x, y) over the subframe last set. Calls are logged in
// log, loads and frees in the library's log.
class SimArtemisLibrary : public standin::SimDevice {
public:
    explicit SimArtemisLibrary(const std::string& name);
    ~SimArtemisLibrary();
    SimArtemisLibrary(const SimArtemisLibrary&) = delete;
    SimArtemisLibrary& operator=(const SimArtemisLibrary&) = delete;

    static unsigned short Pattern(int x, int y) { return static_cast<unsigned short>(100 + x + 7 * y); }

    struct Device {
        std::string name;
        bool isCamera;
    };

    dynlib::Library library;
    std::vector<Device> devices{{"Atik 16IC", true}};
    int apiVersion = 42;
    bool connectRefused = false;
    Properties properties{1280, 1024, 0};
    int coolingFlags = 0;
    int startResult = 0;
    int abortResult = 0;
    bool exposureNeverEnds = false;

    // The simulated camera's side, called by the entry points.
    bool HasDevice(int device) const { return device >= 0 && device < static_cast<int>(devices.size()); }
    Handle Self() { return this; }
    bool connected = false;
    int subX = 0, subY = 0, subW = 0, subH = 0;
    int64_t exposureEnd = -1;
    std::vector<unsigned short> frame;
};

}  // namespace artemis
