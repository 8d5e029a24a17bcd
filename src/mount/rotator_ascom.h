// The camera rotator behind an ASCOM rotator driver, reached late-bound by
// member name (no ids are kept). The driver object is created on the GUI
// thread and registered in the global interface table; the background
// connect and every thread that reads the angle take their own pointer.
#pragma once

#include <wx/arrstr.h>

#include "mount/rotator.h"

class RotatorAscomImpl;

class RotatorAscom : public Rotator {
public:
    explicit RotatorAscom(const wxString& choice);
    // Revokes the registration; does not disconnect the driver.
    ~RotatorAscom() override;

    // Failures are alerts; true on failure.
    bool Connect() override;
    // Never fails: the rotator ends disconnected whatever the driver says.
    bool Disconnect() override;
    void ShowSetupDialog() override;
    wxString DeviceName() const override;
    // The driver's "Position" in degrees; POSITION_UNKNOWN (after an alert)
    // when it cannot be read.
    double ReadAngle() override;

    // "ASCOM Rotator Chooser" first, then the installed rotators' display
    // names; empty without the device profile.
    static wxArrayString EnumAscomRotators();

private:
    RotatorAscomImpl* m_pImpl;
};
