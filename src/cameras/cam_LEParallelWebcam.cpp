/*
 * Maps control words to three data bits of a parallel port, which the object owns from Connect to
 * Disconnect. LEControl collects the bits to clear and the bits to set, then hands both masks to
 * the port in one call. The port has to be connected before the base class is, since the base
 * class sends the idle word while connecting.
 */
#include "cameras/cam_LEParallelWebcam.h"

#include <cstdint>

#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/parallel_port.h"
#include "core/vez_error.h"

namespace {

const char* const kPortKey = "/camera/parallelLEWebcam/parallelport";

const uint8_t kExposureBit = 0x01;
const uint8_t kAmpBit = 0x04;
const uint8_t kLine3Bit = 0x08;

ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}

}  // namespace

Camera_LEParallelWebcamClass::Camera_LEParallelWebcamClass(int deviceNumber) : Camera_LEWebcamClass(deviceNumber) {
    CameraName = "Parallel LE Webcam";
}

Camera_LEParallelWebcamClass::~Camera_LEParallelWebcamClass() {
    Camera_LEParallelWebcamClass::Disconnect();
}

bool Camera_LEParallelWebcamClass::Connect() {
    try {
        m_pParallelPort = CreateParallelPort();
        if (!m_pParallelPort) throw ERROR_INFO("LEParallelWebcamClass::Connect: parallel port is NULL");

        ConfigBranch* profile = Profile();
        const wxString stored = profile ? profile->GetString(kPortKey, "") : wxString();
        const wxString choice = m_pParallelPort->SelectPort(stored);
        gDebugLog.LogLine("Camera_LEParallelWebcamClass::Connect: parallel port choice is: %s", choice);
        // An empty choice counts as a failed connect, and the stored port name stays as it was.
        if (choice.IsEmpty()) throw ERROR_INFO("no parallel port selected");

        if (m_pParallelPort->Connect(choice))
            throw ERROR_INFO("LEParallelWebcamClass::Connect: parallel port connect failed");
        // Stored only once the port has connected, so a choice that fails does not replace the
        // last working one.
        if (profile) profile->PutString(kPortKey, choice);

        if (Camera_LEWebcamClass::Connect()) throw ERROR_INFO("base class Connect() failed");
        return false;
    } catch (const VezError&) {
        Camera_LEParallelWebcamClass::Disconnect();
        return true;
    }
}

bool Camera_LEParallelWebcamClass::Disconnect() {
    // Deleting null does nothing, so this may run again from the destructor or after a Connect
    // that failed early. With the pointer null, LEControl reports failure.
    delete m_pParallelPort;
    m_pParallelPort = nullptr;
    try {
        if (Camera_LEWebcamClass::Disconnect()) throw ERROR_INFO("Base class Disconnect() failed");
        return false;
    } catch (const VezError&) {
        return true;
    }
}

bool Camera_LEParallelWebcamClass::LEControl(int actions) {
    // No bit can land in both masks, as each pair is decided by an if/else. LE_LONG_WORD sets 0x0D
    // and clears nothing; LE_FINAL_WORD sets 0x09 and clears 0x04, the amplifier. Phase bits have
    // no line here, and the two start bits share one.
    uint8_t clearBits = 0, setBits = 0;
    if (actions & LE_EXPOSURE_STOP)
        clearBits |= kExposureBit;
    else if (actions & (LE_EXPOSURE_START_1 | LE_EXPOSURE_START_2))
        setBits |= kExposureBit;
    if (actions & LE_AMP_OFF)
        clearBits |= kAmpBit;
    else if (actions & LE_AMP_ON)
        setBits |= kAmpBit;
    if (actions & LE_LINE3_OFF)
        clearBits |= kLine3Bit;
    else if (actions & LE_LINE3_ON)
        setBits |= kLine3Bit;

    try {
        if (!m_pParallelPort || m_pParallelPort->ManipulateByte(clearBits, setBits))
            throw ERROR_INFO("LEParallelWebcamClass::LEControl: ReadByte failed");
        return false;
    } catch (const VezError&) {
        return true;
    }
}
