/*
 * Counts the steps of a pretend AO unit and publishes the unit through SimCamParameters, where the
 * simulated sky finds it for each frame. Connect publishes it; Disconnect and the destructor
 * withdraw it. A true result means failure.
 */
#include "cameras/stepguider_simulator.h"

#include <wx/intl.h>

#include "cameras/camera.h"
#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/vez_clock.h"

namespace {

const int kStepLimit = 45;
const int kMsPerStep = 5;

}  // namespace

StepGuiderSimulator::StepGuiderSimulator() {
    m_Name = "AO-Simulator";
}

StepGuiderSimulator::~StepGuiderSimulator() {
    // A unit deleted while still connected must not be left for the sky to read.
    if (SimCamParameters::Get().pConnectedAoSimulator == this) SimCamParameters::SetConnectedAo(nullptr);
}

bool StepGuiderSimulator::Connect() {
    if (StepGuider::Connect()) return true;
    // The position is zeroed before SetConnectedAo, so no frame is drawn with steps left from an
    // earlier connection.
    ResetPositionCounters();
    m_stepsRight = 0;
    m_stepsUp = 0;
    SimCamParameters::SetConnectedAo(this);
    gDebugLog.LogLine("AO Simulator Connected");
    // An unsuitable camera only brings a warning; the unit stays connected.
    if (!pCamera || pCamera->CameraName != "Simulator") {
        Services().ShowAlert(_("The AO Simulator only works with the Camera Simulator. You should either disconnect "
                               "the AO Simulator or connect the Camera Simulator."),
                             wxICON_WARNING);
    }
    return false;
}

bool StepGuiderSimulator::Disconnect() {
    if (StepGuider::Disconnect()) return true;
    // Another unit may have connected since, and its registration must be left alone.
    if (SimCamParameters::Get().pConnectedAoSimulator == this) {
        gDebugLog.LogLine("AO Simulator Disconnected");
        SimCamParameters::SetConnectedAo(nullptr);
    }
    return false;
}

bool StepGuiderSimulator::Step(GUIDE_DIRECTION direction, int steps) {
    // The wait comes first, so a frame drawn meanwhile shows the old position: 10 steps take 50 ms
    // and then shift the image by 1 pixel.
    TheClock().SleepMs(steps * kMsPerStep);
    switch (direction) {
        case UP:
            m_stepsUp += steps;
            break;
        case DOWN:
            m_stepsUp -= steps;
            break;
        case RIGHT:
            m_stepsRight += steps;
            break;
        case LEFT:
            m_stepsRight -= steps;
            break;
        default:
            break;
    }
    return false;
}

int StepGuiderSimulator::StepLimit(GUIDE_DIRECTION) const {
    return kStepLimit;
}
