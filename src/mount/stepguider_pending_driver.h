// An AO choice whose driver this program does not carry yet: it can be chosen,
// but connecting fails with a message that says so.
#pragma once

#include "mount/stepguider.h"

class StepGuiderPendingDriver : public StepGuider {
public:
    // choice: the AO choice text (the device name).
    explicit StepGuiderPendingDriver(const wxString& choice);

    bool Connect() override;
    bool Step(GUIDE_DIRECTION direction, int steps) override;
    int StepLimit(GUIDE_DIRECTION direction) const override;
};
