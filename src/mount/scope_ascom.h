// The telescope mount behind an ASCOM telescope driver, reached late-bound
// through COM automation. The driver object is created on the GUI thread and
// registered in the global interface table; the background connect, the
// worker that sends the guide pulses and the callers of the pointing queries
// each take their own pointer from the table for one operation.
//
// The ids of every member used on the guiding path are resolved at connect;
// a pulse costs the "PulseGuide" call and the "IsPulseGuiding" and
// "Slewing" reads that wait for it.
#pragma once

#include <atomic>
#include <memory>
#include <wx/arrstr.h>

#include "core/comdispatch.h"
#include "mount/scope.h"

class ScopeASCOM : public Scope {
public:
    explicit ScopeASCOM(const wxString& choice);
    // Revokes the registration; does not disconnect the driver.
    ~ScopeASCOM() override;

    bool HasNonGuiMove() const override { return true; }
    bool OffersSetupDialog() const override;
    void ShowSetupDialog() override;
    bool Connect() override;
    bool Disconnect() override;

    double GetDeclination() override;
    bool GetGuideRates(double* pRaRate, double* pDecRate) override;
    bool GetCoordinates(double* ra, double* dec, double* siderealTime) override;
    bool GetSiteLocation(double* latitude, double* longitude) override;
    bool CanSlew() override;
    bool SlewToCoordinates(double ra, double dec) override;
    bool CanDetectSlewing() override { return true; }
    bool Slewing() override;
    PierSide SideOfPier() override;
    bool ReportsPointing() override { return true; }
    bool CanPulseGuide() override { return m_bCanPulseGuide; }

    MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION direction, int durationMs) override;

    // The installed telescopes: "ASCOM Telescope Chooser" first, then each
    // driver's display name; empty without the device profile.
    static wxArrayString EnumAscomScopes();

private:
    // The driver for the calling thread, created (and registered) on first
    // use; true on success.
    bool Create(ComDispatch& driver);
    bool IsGuiding(ComDispatch& scope);
    bool IsSlewing(ComDispatch& scope);
    void AbortSlew(ComDispatch& scope);
    // Raises when the mount slews and guiding must stop.
    void CheckSlewing(ComDispatch& scope, MOVE_RESULT* pResult);

    // Shared with a background connect, which may outlive the mount.
    std::shared_ptr<InterfaceTableEntry> m_gitEntry;

    DISPID dispid_connected = -1;
    DISPID dispid_ispulseguiding = -1;
    DISPID dispid_slewing = -1;
    DISPID dispid_pulseguide = -1;
    DISPID dispid_declination = -1;
    DISPID dispid_rightascension = -1;
    DISPID dispid_siderealtime = -1;
    DISPID dispid_sitelatitude = -1;
    DISPID dispid_sitelongitude = -1;
    DISPID dispid_slewtocoordinates = -1;
    DISPID dispid_raguiderate = -1;
    DISPID dispid_decguiderate = -1;
    DISPID dispid_sideofpier = -1;
    DISPID dispid_abortslew = -1;

    // Written on the GUI thread, read (and cleared) by pulses and queries.
    std::atomic<bool> m_bCanCheckPulseGuiding{false};
    std::atomic<bool> m_bCanGetCoordinates{false};
    std::atomic<bool> m_bCanGetGuideRates{false};
    std::atomic<bool> m_bCanSlew{false};
    std::atomic<bool> m_bCanPulseGuide{false};
    std::atomic<bool> m_bStuckPulseWorkaround{false};

    wxString m_choice;
};
