// Every driver's frame, captured as the capture loop captures it, carries the
// requested exposure, and a frame saved from it has that EXPOSURE: one row
// per driver, each connected to its simulated device.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <wx/ffile.h>

#include "artemis/artemis.h"
#include "asicamera2/asicamera2.h"
#include "cameras/ascom_fake_camera.h"
#include "cameras/cam_LELXUSBWebcam.h"
#include "cameras/cam_LEParallelWebcam.h"
#include "cameras/cam_LESerialWebcam.h"
#include "cameras/cam_ascom.h"
#include "cameras/cam_atik16.h"
#include "cameras/cam_inova.h"
#include "cameras/cam_qguider.h"
#include "cameras/cam_qhy5ii.h"
#include "cameras/cam_sac42.h"
#include "cameras/cam_sbig.h"
#include "cameras/cam_simulator.h"
#include "cameras/cam_ssag.h"
#include "cameras/cam_sspiag.h"
#include "cameras/cam_starfish.h"
#include "cameras/cam_starshootdsci.h"
#include "cameras/cam_sxv.h"
#include "cameras/cam_wdm.h"
#include "cameras/cam_zwo.h"
#include "cameras/le_port_fakes.h"
#include "cameras/paced_dsi.h"
#include "cameras/sim_params.h"
#include "cameras/webcam_fixture.h"
#include "cmosdll/cmosdll.h"
#include "core/configuration.h"
#include "core/usimage.h"
#include "core/vez_paths.h"
#include "cyusb/cyusb_sim.h"
#include "devio/dsi_sim.h"
#include "dicamsdk/dicamsdk.h"
#include "dsci/dsci.h"
#include "fcapi/fcapi.h"
#include "lxusb/lxusb.h"
#include "qhy5ii/qhy5ii.h"
#include "sbigudrv/sbigudrv.h"
#include "ssagif/ssagif.h"
#include "sspiag/sspiag.h"
#include "support/ascom_fixture.h"
#include "support/com_fakes.h"
#include "support/driver_harness.h"
#include "support/fits_headers.h"
#include "support/test_env.h"
#include "sxusb/sxusb.h"

namespace {

using namespace vez::test;

// A driver on its simulated device, connected.
class Bench {
public:
    // Rows hand out their bench as a std::unique_ptr<Bench>, so the derived destructor, which
    // takes the driver and its simulated device down, runs only because this one is virtual.
    virtual ~Bench() = default;
    virtual GuideCamera& Camera() = 0;
};

// The harness, the simulated device, then the driver, connected after any
// set-up the device needs.
template <class Device, class Driver>
class DeviceBench : public Bench {
public:
    template <class... Args>
    explicit DeviceBench(Args&&... args) : device(std::forward<Args>(args)...) {}
    // Disconnect runs in the destructor body, before the members go, so the driver still has its
    // device and the harness to talk to.
    ~DeviceBench() override { driver.Disconnect(); }
    GuideCamera& Camera() override { return driver; }

    // The order of these three members matters: they are built from the top down and destroyed
    // from the bottom up, so the device is in place before the driver exists and outlives it.
    DriverHarness h;
    Device device;
    Driver driver;
};

// Args go to the Device's constructor alone; the Driver is default-constructed. Connect returns
// true on failure, and the EXPECT does not stop the test, so the bench is returned either way and
// the test body checks DeviceConnected itself.
template <class Device, class Driver, class... Args>
std::unique_ptr<Bench> Plain(Args... args) {
    auto b = std::make_unique<DeviceBench<Device, Driver>>(args...);
    EXPECT_FALSE(b->driver.Connect());
    return b;
}

std::unique_ptr<Bench> Sbig() {
    auto b = std::make_unique<DeviceBench<sbig::SimSbigCamera, Camera_SBIGClass>>();
    // Connect asks for the interface while it runs, so the answer has to be queued first.
    b->h.prompts.AnswerChoices({0});  // USB
    EXPECT_FALSE(b->driver.Connect());
    return b;
}

std::unique_ptr<Bench> SbigRotator() {
    auto b = std::make_unique<DeviceBench<sbig::SimSbigCamera, Camera_SBIGRotatorClass>>();
    b->h.prompts.AnswerTexts({"30"});
    // Answers are used up in order, the first 0 for the mirroring question and the second for the
    // interface. A question that finds no answer left is cancelled.
    b->h.prompts.AnswerChoices({0, 0});  // unmirrored, USB
    EXPECT_FALSE(b->driver.Connect());
    return b;
}

std::unique_ptr<Bench> INova() {
    auto b = std::make_unique<DeviceBench<dicamsdk::SimINovaCamera, Camera_INovaPLCClass>>();
    EXPECT_FALSE(b->driver.Connect());
    // The test body goes straight to CaptureWithExposure, so PrepareCapture has to be called here,
    // after the connection.
    b->driver.PrepareCapture();
    return b;
}

// Fills the Device place of DeviceBench for the simulator, which needs no simulated device beside
// it.
struct NoDevice {};

std::unique_ptr<Bench> Simulator() {
    auto b = std::make_unique<DeviceBench<NoDevice, Camera_SimClass>>();
    EXPECT_FALSE(b->driver.Connect());
    return b;
}

class StarfishBench : public Bench {
public:
    StarfishBench() {
        const wxString folder = vez::UserFilesFolder() + "/fishcamp";
        EXPECT_TRUE(vez::MakeFolder(folder));
        // Each wxFFile is a temporary that closes at the end of its statement, so both firmware
        // files are complete on disk before Connect is called.
        wxFFile(folder + "/gdr_usb.hex", "wb").Write(wxString(":0400000001020304F2\r\n:00000001FF\r\n"));
        wxFFile(folder + "/Guider_mono_rev01_intel.srec", "wb").Write(wxString("S9030000FC\n"));
        EXPECT_FALSE(driver.Connect());
    }
    ~StarfishBench() override { driver.Disconnect(); }
    GuideCamera& Camera() override { return driver; }

    DriverHarness h;
    cyusb::SimStarfishBus bus;
    // Takes the address of bus, so it stands after bus and before the driver: the bus is installed
    // when the driver is built and is taken out only after the driver has gone.
    cyusb::ScopedBus installed{&bus};
    Camera_StarfishClass driver;
};

class DsiBench : public Bench {
public:
    DsiBench() {
        set.devices.push_back(&dsi);
        // The driver gets the harness clock and the camera before Connect, so that simulated time
        // is already in step when the first exchange happens.
        driver.Pace(h.clock, {&dsi});
        EXPECT_FALSE(driver.Connect());
    }
    GuideCamera& Camera() override { return driver; }

    DriverHarness h;
    devio::DeviceSet set{"{4F756A7C-F353-47EE-851F-4B169FDD3D15}"};
    devio::SimDsi dsi;
    // Declared last so that it is destroyed first, while dsi and set, which it uses, still exist.
    PacedDsi driver;
};

// The webcams on the simulated capture kit, its stream running; the
// long-exposure ones with their switching devices.
template <class Driver>
class WebcamDriverBench : public Bench, public WebcamBench {
public:
    // Here the arguments go to the driver, not to a device: none for the plain webcam, a 0 for the
    // long-exposure ones.
    template <class... Args>
    explicit WebcamDriverBench(Args... args) : driver(args...) {
        // The same set-up is made whichever Driver this is: a parallel port, a serial port and two
        // prompt answers are all ready before Connect.
        parallel.choice = "LPT1 - 0x378";
        pAppConfig->ProfileBranch.PutString("/camera/serialLEWebcam/serialport", "ttyUSB0");
        h.prompts.AnswerChoices({0, 0});
        EXPECT_FALSE(driver.Connect());
        StreamFrames();
        kit.QueueUniform(200, 400);
    }
    ~WebcamDriverBench() override { driver.Disconnect(); }
    GuideCamera& Camera() override { return driver; }

    lxusb::SimLxUsbAdapter adapter;
    ParallelPortRecord parallel;
    SerialPortRecord serial;
    // Built from parallel and serial, so it must follow them, and precede the driver, which then
    // finds the recording ports. The harness and the kit come from the WebcamBench base and so
    // outlive all of these members.
    ScopedPortMakers makers{parallel, serial};
    Driver driver;
};

// Gives the WDM driver a constructor without arguments, so that it fits WebcamDriverBench like any
// other driver.
class WdmDriver : public Camera_WDMClass {
public:
    WdmDriver() : Camera_WDMClass(-1) {}
};

template <class Driver>
std::unique_ptr<Bench> Webcam() {
    return std::make_unique<WebcamDriverBench<Driver>>();
}

// The long-exposure drivers have a constructor argument, which the bench passes on; that is the
// one difference from Webcam above.
template <class Driver>
std::unique_ptr<Bench> LongExposureWebcam() {
    return std::make_unique<WebcamDriverBench<Driver>>(0);
}

// The scripted driver registered and listed as the ASCOM tests list it.
class AscomBench : public Bench {
public:
    AscomBench() {
        env.Register(L"ASCOM.Fake.Camera", cam.get());
        profile->AddDevice(L"Camera", L"ASCOM.Fake.Camera", L"Fake Camera");
        env.RegisterProfile(profile.get());
        env.RegisterChooser(chooser.get());
        // The list is read from the registered profile, so the registrations come first. The
        // device described as "Fake Camera" is then asked for by its listed name, "Fake Camera
        // (ASCOM)".
        Camera_ASCOMLateClass::EnumAscomCameras();
        driver = std::make_unique<Camera_ASCOMLateClass>("Fake Camera (ASCOM)");
        EXPECT_FALSE(driver->Connect());
    }
    ~AscomBench() override {
        // The driver is released before the count is read, so that calls made during its release
        // are counted too.
        driver.reset();
        EXPECT_EQ(env.WrongThreadCalls(), 0);
    }
    GuideCamera& Camera() override { return *driver; }

    DriverHarness h;
    ComTestEnv env;
    FakeRef<FakeAscomProfile> profile;
    FakeRef<FakeChooser> chooser;
    FakeRef<FakeAscomCamera> cam;
    // Held by pointer because it can be made only in the constructor body, once the cameras have
    // been enumerated.
    std::unique_ptr<Camera_ASCOMLateClass> driver;
};

// Keeps a function rather than a bench, so a device is built when its own test runs and two rows
// never have their simulated devices installed together.
struct Row {
    const char* name;
    std::function<std::unique_ptr<Bench>()> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name; otherwise it would
// print the raw bytes of the struct.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// A factory that takes no arguments is named directly. A lambda is used where the device needs
// arguments, or where a bench class has to be turned into a pointer to Bench.
const Row kRows[] = {
    {"Simulator", Simulator},
    {"Ascom", [] { return std::unique_ptr<Bench>(new AscomBench); }},
    {"QGuider", Plain<cmosdll::SimCmosCamera, Camera_QGuiderClass>},
    {"Qhy5II", [] { return Plain<qhy5ii::SimQhy5IILibrary, Camera_QHY5IIClass>("qhy5IIdll", 1280, 1024); }},
    {"Qhy5LII", [] { return Plain<qhy5ii::SimQhy5IILibrary, Camera_QHY5LIIClass>("qhy5LIIdll", 1280, 960); }},
    {"Ssag", [] { return Plain<ssagif::SimSsagLibrary, Camera_SSAGClass>("SSAGIFv2.dll"); }},
    {"Sspiag", Plain<sspiag::SimSspiagLibraries, Camera_SSPIAGClass>},
    {"StarShootDsci", Plain<dsci::SimDsciLibrary, Camera_StarShootDSCIClass>},
    {"Sbig", Sbig},
    {"SbigRotator", SbigRotator},
    {"Starfish", [] { return std::unique_ptr<Bench>(new StarfishBench); }},
    {"Zwo", Plain<asi::SimAsiLibrary, Camera_ZWO>},
    {"Sxv", Plain<sxusb::SimSxCameras, Camera_SXVClass>},
    {"Sac42", Plain<fcapi::SimSac42Camera, Camera_SAC42Class>},
    {"Atik16", [] { return Plain<artemis::SimArtemisLibrary, Camera_Atik16Class>("ArtemisCCD.dll"); }},
    {"INova", INova},
    {"Dsi", [] { return std::unique_ptr<Bench>(new DsiBench); }},
    {"Wdm", Webcam<WdmDriver>},
    {"LEParallel", LongExposureWebcam<Camera_LEParallelWebcamClass>},
    {"LESerial", LongExposureWebcam<Camera_LESerialWebcamClass>},
    {"LELxUsb", LongExposureWebcam<Camera_LELxUsbWebcamClass>},
};

class CaptureExposure : public ::testing::TestWithParam<Row> {
protected:
    // The simulator's parameters are global, so they are set to their defaults before and after
    // each row and no test passes its changes on to another.
    void SetUp() override {
        StartDebugLog();
        SimCamParameters::Set(SimCamParameters());
    }
    void TearDown() override { SimCamParameters::Set(SimCamParameters()); }
};

}  // namespace

TEST_P(CaptureExposure, TheFrameAndItsSavedFileCarryTheRequestedExposure) {
    std::unique_ptr<Bench> bench = GetParam().make();
    GuideCamera& camera = bench->Camera();
    // Stops here when a connection failed, since the checks inside the factories only record the
    // failure.
    ASSERT_TRUE(camera.DeviceConnected);
    usImage img;
    // Differs from both requests below, so a driver that never sets the exposure is caught by the
    // first frame.
    img.ExposureMs = 40;  // left from the frame's use before
    // Two different exposures go into the same frame: a driver that kept the first value would
    // still report 1500 when 700 was asked for.
    for (int ms : {1500, 700}) {
        ASSERT_FALSE(camera.CaptureWithExposure(ms, img, wxRect(), true)) << ms;
        ASSERT_GT(img.NPixels, 0) << ms;
        EXPECT_EQ(img.ExposureMs, ms);

        // The name carries the exposure, giving frame_1500.fit and frame_700.fit, so the second
        // read cannot find the first file.
        const wxString path = TempHome() + wxString::Format("/frame_%d.fit", ms);
        ASSERT_FALSE(img.WriteFits(path, wxEmptyString));
        // The key is in seconds: 1500 ms must read 1.5 and 700 ms must read 0.7. As 0.7 has no
        // exact binary form, the comparison allows for float rounding.
        EXPECT_FLOAT_EQ(ReadExposureKey(path), ms / 1000.0f) << ms;
    }
}

// The row's name becomes the end of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, CaptureExposure, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });
