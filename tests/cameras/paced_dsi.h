// The DSI camera for the driver tests, with its read-out in view.
#pragma once

#include <vector>

#include "cameras/cam_dsi.h"
#include "cameras/dsi_camera_link.h"
#include "devio/dsi_sim.h"
#include "support/driver_harness.h"

namespace vez::test {

// The camera with its read-out in view, so that the test clock moves on only
// once the read-out thread has ended or waits for the clock itself.
class PacedDsi : public Camera_DSIClass {
public:
    ~PacedDsi() override {
        if (m_clock) m_clock->PaceSleeps(nullptr);
    }
    bool ReadingOut() const { return m_link && m_link->IsBusy(); }
    void Pace(DriverClock& clock, std::vector<devio::SimDsi*> sims) {
        m_clock = &clock;
        clock.PaceSleeps([this, sims] {
            if (!ReadingOut()) return true;
            for (devio::SimDsi* s : sims)
                if (s->Waiting()) return true;
            return false;
        });
    }

private:
    DriverClock* m_clock = nullptr;
};

}  // namespace vez::test
