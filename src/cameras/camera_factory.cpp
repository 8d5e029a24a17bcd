/*
 * Turns the text picked in the camera list into a driver object. CameraChoiceList offers "None",
 * the ASCOM cameras it finds and the built-in names. CameraFactory takes such a text, handles
 * ASCOM, "None" and the simulator itself, and searches kShellEntries for the rest. From the
 * matching row MakeDriver goes to the registered OpenCV maker, to a maker in kDriverMakers or,
 * failing both, to a Camera_ShellClass. The substring links the two tables, so it must be spelled
 * alike in both and occur in the choice text.
 */
#include <cstring>
#include <memory>
#include <wx/intl.h>

#include "cameras/cam_qguider.h"
#include "cameras/cam_qhy5ii.h"
#include "cameras/cam_ascom.h"
#include "cameras/cam_LELXUSBWebcam.h"
#include "cameras/cam_LEParallelWebcam.h"
#include "cameras/cam_LESerialWebcam.h"
#include "cameras/cam_atik16.h"
#include "cameras/cam_inova.h"
#include "cameras/cam_sac42.h"
#include "cameras/cam_dsi.h"
#include "cameras/cam_sbig.h"
#include "cameras/cam_shell.h"
#include "cameras/cam_ssag.h"
#include "cameras/cam_sspiag.h"
#include "cameras/cam_starshootdsci.h"
#include "cameras/cam_simulator.h"
#include "cameras/cam_starfish.h"
#include "cameras/cam_sxv.h"
#include "cameras/cam_zwo.h"
#include "cameras/cam_wdm.h"
#include "cameras/camera.h"
#include "core/debuglog.h"
#include "core/vez_error.h"

namespace {

// The built-in choices, untranslated.
const char* const kBuiltInChoices[] = {
    "Atik 16 series, mono",
    "Atik 16 series, color",
    "Atik Gen3, mono",
    "Atik Gen3, color",
    "CCD Labs Q-Guider",
    "Fishcamp Starfish",
    "i-Nova PLC-M",
    "StarShoot Autoguider",
    "StarShoot Planetary Imager & Autoguider",
    "Orion StarShoot DSCI",
    "MagZero MZ-5",
    "Meade DSI I, II, or III",
    "QHY 5-II",
    "QHY 5L-II",
    "ZWO ASI Camera",
    "SAC4-2",
    "SBIG",
    "SBIG Rotator",
    "Starlight Xpress SXV",
    "OpenCV webcam 1",
    "OpenCV webcam 2",
    "Windows WDM-style webcam camera",
    "Long exposure LXUSB webcam",
    "Long exposure Parallel webcam",
    "Long exposure Serial webcam",
    "Simulator",
};

// The substrings that pick a driver, tested in this order (one text may hold
// another: "SBIG Rotator" before "SBIG"), and the display name of the driver
// when it has one of its own. Drivers still to come are shells until then.
struct FactoryEntry {
    // Looked up in the choice text with a case-sensitive search.
    const char* substring;
    // Handed to the shell only; a maker from kDriverMakers does not receive it.
    const char* name;
};
const FactoryEntry kShellEntries[] = {
    {"SAC4-2", "SAC4-2"},
    {"Atik 16 series", "Atik 16"},
    {"Atik Gen3", "Atik Gen3"},
    {"CCD Labs Q-Guider", "Q-Guider"},
    {"MagZero MZ-5", "MagZero MZ-5"},
    {"QHY 5-II", "QHY 5-II"},
    {"QHY 5L-II", "QHY 5L-II"},
    {"ZWO ASI Camera", "ZWO ASI Camera"},
    {"StarShoot Autoguider", "StarShoot Autoguider"},
    {"StarShoot Planetary Imager & Autoguider", "StarShoot Planetary Imager & Autoguider"},
    {"Orion StarShoot DSCI", "StarShoot DSCI"},
    {"OpenCV webcam", "OpenCV webcam"},
    {"Windows WDM", "Windows WDM-style webcam"},
    {"Long exposure Serial webcam", "Long exposure Serial webcam"},
    {"Long exposure Parallel webcam", "Long exposure Parallel webcam"},
    {"Long exposure LXUSB webcam", "Long exposure LXUSB webcam"},
    {"Meade DSI I, II, or III", "Meade DSI"},
    {"Fishcamp Starfish", "Fishcamp Starfish"},
    {"Starlight Xpress SXV", "Starlight Xpress SXV"},
    {"SBIG Rotator", "SBIG Rotator"},
    {"SBIG", "SBIG"},
    {"i-Nova PLC-M", "i-Nova PLC-M"},
};

// The drivers this build carries, by the substring of their row above.
struct DriverMaker {
    // Compared whole with the substring of a FactoryEntry, so the order of these rows does not
    // matter, unlike in the table above.
    const char* substring;
    // A plain function pointer, so a lambda used here cannot capture anything. The caller owns the
    // result.
    GuideCamera* (*make)();
};

// Returns the base pointer whatever the driver, which gives each instance the one type that
// DriverMaker::make accepts.
template <class Driver>
GuideCamera* Make() {
    return new Driver();
}

// One driver, two names.
GuideCamera* MakeQGuider(const char* name) {
    GuideCamera* camera = new Camera_QGuiderClass();
    camera->CameraName = name;
    return camera;
}

// One driver for both Atik families; the choice's "color" is set by the factory.
GuideCamera* MakeAtik(bool gen3) {
    auto* camera = new Camera_Atik16Class();
    camera->Gen3 = gen3;
    return camera;
}

// The lambdas that use new directly spell out their return type: deduced, it would be a pointer to
// the driver class, and the lambda would not convert to the make pointer.
const DriverMaker kDriverMakers[] = {
    {"CCD Labs Q-Guider", [] { return MakeQGuider("Q-Guider"); }},
    {"MagZero MZ-5", [] { return MakeQGuider("MagZero MZ-5"); }},
    {"QHY 5-II", &Make<Camera_QHY5IIClass>},
    {"QHY 5L-II", &Make<Camera_QHY5LIIClass>},
    {"StarShoot Autoguider", &Make<Camera_SSAGClass>},
    {"StarShoot Planetary Imager & Autoguider", &Make<Camera_SSPIAGClass>},
    {"Orion StarShoot DSCI", &Make<Camera_StarShootDSCIClass>},
    {"SBIG Rotator", &Make<Camera_SBIGRotatorClass>},
    {"SBIG", &Make<Camera_SBIGClass>},
    {"Fishcamp Starfish", &Make<Camera_StarfishClass>},
    {"ZWO ASI Camera", &Make<Camera_ZWO>},
    {"Starlight Xpress SXV", &Make<Camera_SXVClass>},
    {"Windows WDM", []() -> GuideCamera* { return new Camera_WDMClass(-1); }},
    {"Long exposure Serial webcam", []() -> GuideCamera* { return new Camera_LESerialWebcamClass(0); }},
    {"Long exposure Parallel webcam", []() -> GuideCamera* { return new Camera_LEParallelWebcamClass(0); }},
    {"Long exposure LXUSB webcam", []() -> GuideCamera* { return new Camera_LELxUsbWebcamClass(0); }},
    {"SAC4-2", &Make<Camera_SAC42Class>},
    {"Atik 16 series", [] { return MakeAtik(false); }},
    {"Atik Gen3", [] { return MakeAtik(true); }},
    {"i-Nova PLC-M", &Make<Camera_INovaPLCClass>},
    {"Meade DSI I, II, or III", &Make<Camera_DSIClass>},
};

// While this is null, an OpenCV choice ends as a shell, because kDriverMakers has no row for it.
OpenCVCameraMaker s_openCVMaker = nullptr;

// The driver of a row, or its shell.
GuideCamera* MakeDriver(const FactoryEntry& e, const wxString& choice) {
    // "OpenCV webcam 2" is capture device 1, any other device 0.
    if (s_openCVMaker && std::strcmp(e.substring, "OpenCV webcam") == 0)
        return s_openCVMaker(choice.Contains("2") ? 1 : 0);
    for (const DriverMaker& m : kDriverMakers)
        if (std::strcmp(m.substring, e.substring) == 0) return m.make();
    return new Camera_ShellClass(e.name);
}

// Ignores case, so "i-Nova PLC-M" sorts among the capitalised names instead of after them.
int CameraChoiceSort(const wxString& first, const wxString& second) {
    return first.CmpNoCase(second);
}

}  // namespace

// Returning the previous maker lets a caller put it back later.
OpenCVCameraMaker RegisterOpenCVCameraMaker(OpenCVCameraMaker maker) {
    OpenCVCameraMaker prev = s_openCVMaker;
    s_openCVMaker = maker;
    return prev;
}

wxArrayString GuideCamera::CameraChoiceList() {
    wxArrayString list;
    list.Add(_("None"));
    for (const wxString& ascom : Camera_ASCOMLateClass::EnumAscomCameras()) list.Add(ascom);
    for (const char* choice : kBuiltInChoices) list.Add(choice);
    // "None" is sorted along with the rest, so it is not the first entry, and its place shifts
    // with the translation.
    list.Sort(CameraChoiceSort);
    return list;
}

GuideCamera* CameraFactory(const wxString& choice) {
    // Holds the driver while the steps below may still throw; release at the end passes ownership
    // to the caller.
    std::unique_ptr<GuideCamera> pReturn;
    try {
        if (choice.IsEmpty()) throw ERROR_INFO("CameraFactory called with choice.IsEmpty()");
        gDebugLog.LogLine("CameraFactory(%s)", choice);

        // Tested first, so an ASCOM camera whose name also contains "Simulator" or a substring
        // from the table still gets the ASCOM driver.
        if (choice.Contains("ASCOM")) {
            pReturn = std::make_unique<Camera_ASCOMLateClass>(choice);
        } else if (choice.Contains(_("None"))) {
            // The list offers this entry translated, so the test translates it as well. Null is
            // the regular answer here, not an error.
            return nullptr;
        } else if (choice.Contains("Simulator")) {
            pReturn = std::make_unique<Camera_SimClass>();
        } else {
            for (const FactoryEntry& e : kShellEntries) {
                if (choice.Contains(e.substring)) {
                    pReturn.reset(MakeDriver(e, choice));
                    // The cast gives null for other drivers. "Atik 16 series, color" sets Color to
                    // true and "Atik 16 series, mono" to false, both through the same table row.
                    if (auto* atik = dynamic_cast<Camera_Atik16Class*>(pReturn.get()))
                        atik->Color = choice.Contains("color");
                    // The first match has to win: "SBIG Rotator" also contains "SBIG", and going
                    // on would replace the driver with that of the later row.
                    break;
                }
            }
            if (!pReturn) throw ERROR_INFO("CameraFactory: Unknown camera choice");
        }
    } catch (const VezError&) {
        // A VezError is turned into null, which the caller cannot tell from the choice "None".
        pReturn.reset();
    }
    return pReturn.release();
}
