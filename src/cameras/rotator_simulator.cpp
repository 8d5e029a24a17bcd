/*
 * Connects only while the camera named Simulator is current, and then answers angle reads from the
 * shared simulator parameters, so a changed camera angle shows at the next read.
 */
#include "cameras/rotator_simulator.h"

#include <wx/intl.h>

#include "cameras/camera.h"
#include "cameras/sim_params.h"
#include "core/app_services.h"
#include "core/vez_assert.h"

bool RotatorSimulator::Connect() {
    if (pCamera && pCamera->CameraName == "Simulator") {
        Rotator::Connect();
        // False means success here; the refusal below returns true.
        return false;
    }
    Services().ShowAlert(_("The Rotator Simulator only works with the Camera Simulator. You must either disconnect the "
                           "Rotator Simulator or connect the Camera Simulator."),
                         wxICON_WARNING);
    return true;
}

bool RotatorSimulator::Disconnect() {
    Rotator::Disconnect();
    return false;
}

double RotatorSimulator::ReadAngle() {
    VEZ_ASSERT(IsConnected());
    return static_cast<float>(SimCamParameters::Get().cam_angle);
}
