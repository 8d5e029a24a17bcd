/*
 * Answers the event server's queries and equipment requests from the main window's objects. The
 * frame, guider and gear dialog are looked up anew on each call, so no stale pointer is kept
 * between calls. Position queries report false without a guider, while calibration, connection and
 * profile requests fall back to the base class.
 */
#include "app/app_server_state.h"

#include "app/myframe.h"
#include "dialogs/gear_dialog.h"
#include "guiding/guider.h"
#include "mount/mount.h"
#include "server/server_state_source.h"

namespace {

Guider* MainGuider() {
    return pFrame ? pFrame->pGuider : nullptr;
}

// Writes x and y only for a valid point; on false the caller's values stay as they were.
bool PositionOf(const GuidePoint& pt, double* x, double* y) {
    if (!pt.IsValid()) return false;
    *x = pt.X;
    *y = pt.Y;
    return true;
}

class AppServerState : public ServerStateSource {
public:
    // The guider may be null here, which is why it is passed as an argument to a static function.
    int ExposedStateCode() override { return Guider::ExposedStateCode(MainGuider()); }
    bool HasGuider() override { return MainGuider() != nullptr; }
    bool LockPosition(double* x, double* y) override {
        Guider* guider = MainGuider();
        return guider && PositionOf(guider->GetLockPosition(), x, y);
    }
    bool StarPosition(double* x, double* y) override {
        Guider* guider = MainGuider();
        return guider && PositionOf(guider->CurrentPosition(), x, y);
    }
    bool CalibratingMount(MountSummary* out) override {
        Guider* guider = MainGuider();
        // Only a secondary calibration with a secondary mount present is answered here; the base
        // class handles the remaining cases, a missing guider among them.
        if (guider && guider->CurrentState() == STATE_CAL_SECONDARY && pSecondaryMount) {
            *out = SummaryOf(pSecondaryMount);
            return true;
        }
        return ServerStateSource::CalibratingMount(out);
    }
    bool ConnectEverything(wxString* error) override {
        GearDialog* gear = pFrame ? pFrame->pGearDialog : nullptr;
        return gear ? gear->ConnectEverything(error) : ServerStateSource::ConnectEverything(error);
    }
    bool DisconnectEverything(wxString* error) override {
        GearDialog* gear = pFrame ? pFrame->pGearDialog : nullptr;
        return gear ? gear->DisconnectEverything(error) : ServerStateSource::DisconnectEverything(error);
    }
    bool SelectProfileById(int id, wxString* error) override {
        GearDialog* gear = pFrame ? pFrame->pGearDialog : nullptr;
        return gear ? gear->SelectProfileById(id, error) : ServerStateSource::SelectProfileById(id, error);
    }
};

AppServerState s_source;

}  // namespace

void UseAppServerState(bool on) {
    RegisterServerStateSource(on ? &s_source : nullptr);
}
