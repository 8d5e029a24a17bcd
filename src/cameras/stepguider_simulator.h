// The simulated adaptive-optics unit: it only keeps its step position, which
// the simulated sky turns into a shift of the image while the unit is the
// connected one. Meant for use with the simulated camera.
#pragma once

#include <atomic>

#include "cameras/sim_params.h"
#include "mount/stepguider.h"

class StepGuiderSimulator : public StepGuider, public SimAoUnit {
public:
    StepGuiderSimulator();
    ~StepGuiderSimulator() override;

    bool Connect() override;
    bool Disconnect() override;
    // Takes 5 ms per step of the injected clock; never fails.
    bool Step(GUIDE_DIRECTION direction, int steps) override;
    // 45 steps from the centre in every direction.
    int StepLimit(GUIDE_DIRECTION direction) const override;

    // Read by the camera's worker while the GUI thread steps the unit.
    int SimStepsRight() const override { return m_stepsRight.load(); }
    int SimStepsUp() const override { return m_stepsUp.load(); }

private:
    std::atomic<int> m_stepsRight{0};
    std::atomic<int> m_stepsUp{0};
};
