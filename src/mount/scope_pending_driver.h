// The mount choices whose drivers this program does not carry yet (the GPUSB
// and GPINT guide adapters): they can be chosen and configured, but
// connecting fails with a message that says so.
#pragma once

#include "mount/scope.h"

class ScopePendingDriver : public Scope {
public:
    // choice: the mount choice text (the device name); kind: what the user
    // chose, for the message.
    ScopePendingDriver(const wxString& choice, const wxString& kind);

    bool Connect() override;
    MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION direction, int durationMs) override;

private:
    wxString m_kind;
};
