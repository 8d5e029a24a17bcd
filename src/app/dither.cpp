/*
 * Moves the guider's lock position by a random offset and, once the guider takes it, passes the
 * offset on. MakeDither checks and scales the amount, then draws until an offset is accepted. The
 * algorithm reset, status, log, client event and history mark come after that loop, so a failed
 * dither reaches none of them. Failures are thrown as VezError and leave MakeDither as a true
 * result.
 */
#include "app/dither.h"

#include <cmath>
#include <wx/intl.h>

#include "app/frame_settings.h"
#include "app/graph_history.h"
#include "app/guider_control.h"
#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/event_server_interface.h"
#include "core/guidinglog.h"
#include "core/point.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "core/vez_random.h"
#include "mount/mount.h"

namespace {
// A uniform offset in [-amount, +amount] from one value of the generator.
double RandomOffset(double amount) {
    // The cast makes this a floating-point division. A draw at a quarter of VEZ_RAND_MAX gives
    // 0.25 * 2 - 1 = -0.5, so an amount of 3 yields -1.5.
    return (VezRand() / static_cast<double>(VEZ_RAND_MAX) * 2.0 - 1.0) * amount;
}
}  // namespace

double DitherAmountForLevel(int level) {
    static const double kAmounts[] = {0.5, 1.0, 2.0, 3.0, 5.0};
    return level >= 1 && level <= 5 ? kAmounts[level - 1] : 1.0;
}

bool MakeDither(GuiderControl& guider, const FrameSettings& settings, double amount, bool raOnly,
                GraphHistory* pHistory, DitherOffset* pOffset) {
    try {
        if (!guider.IsGuidingState()) throw ERROR_INFO("cannot dither if not guiding");
        if (!std::isfinite(amount)) throw ERROR_INFO("dither amount is not finite");

        amount *= settings.DitherScale();
        double dRa = 0.0;
        double dDec = 0.0;
        for (int round = 1;; round++) {
            dRa = RandomOffset(amount);
            // Dec is drawn even when the next line zeroes it, so a round takes two values from the
            // generator in either mode.
            dDec = RandomOffset(amount);
            if (raOnly || settings.IsDitherRaOnly()) dDec = 0.0;
            gDebugLog.LogLine("dither: size=%.2f, dRA=%.2f dDec=%.2f", amount, dRa, dDec);

            // 0 means the position was taken and 1 asks for a new draw; other results end the
            // dither without a retry.
            int result = guider.OffsetLockPosition(GuidePoint(dRa, dDec));
            if (result == 0) break;
            if (result != 1) throw ERROR_INFO("move lock failed");
            gDebugLog.LogLine("dither lock pos rejected, try again");
            // A lock position that is rejected over and over (a star at the
            // frame's edge, a huge amount) must not hang the GUI thread.
            if (round >= kMaxDitherRounds) throw ERROR_INFO("move lock failed");
        }

        gDebugLog.LogLine("dither: clearing mount guide algorithm history");
        if (pMount) pMount->ResetAlgorithmHistory();

        Services().SetStatusText(wxString::Format(_("Dither by %.2f,%.2f"), dRa, dDec), 0);
        gGuidingLog.LogDither(nullptr, dRa, dDec);
        EvtServer().EmitGuidingDithered(dRa, dDec);
        if (pHistory) {
            DitherRecord rec;
            rec.timestamp = TheClock().Now().GetValue().GetValue();
            rec.dRa = dRa;
            rec.dDec = dDec;
            pHistory->AddDither(rec);
        }
        if (pOffset) {
            pOffset->dRa = dRa;
            pOffset->dDec = dDec;
        }
    } catch (const VezError&) {
        return true;
    }
    return false;
}
