// The simulated rotator: it reports the simulator camera's angle, and works
// only beside the simulator camera.
#pragma once

#include "mount/rotator.h"

class RotatorSimulator : public Rotator {
public:
    // Fails with an alert unless the current camera is the simulator.
    bool Connect() override;
    bool Disconnect() override;
    wxString DeviceName() const override { return "Simulator"; }
    // The simulator's camera angle in degrees (single precision), without
    // the half turn of the west side of the pier. Only while connected.
    double ReadAngle() override;
};
