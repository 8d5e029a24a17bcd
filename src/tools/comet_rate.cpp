/*
 * Stateless helpers for comet tracking: two lock positions and an elapsed time become an hourly
 * rate, and the training state becomes display text.
 */
#include "tools/comet_rate.h"

#include <wx/intl.h>

bool CometTrainedRate(const GuidePoint& start, const GuidePoint& now, int64_t elapsedMs, GuidePoint* rate) {
    if (elapsedMs <= 0 || !start.IsValid() || !now.IsValid()) return false;
    // 3,600,000 ms make an hour: a move of 2 pixels in 360,000 ms is 2 / 0.1, or 20 pixels per
    // hour.
    const double hours = static_cast<double>(elapsedMs) / 3600000.0;
    *rate = GuidePoint(now.DeltaX(start) / hours, now.DeltaY(start) / hours);
    return true;
}

wxString CometStatusText(bool training, int64_t elapsedMs) {
    if (!training)
        return _(
            "Center the comet in the imaging camera.\nSelect a guide star and start Guiding.\nThen, click Start "
            "to begin training.");
    // Negative elapsed time counts as 0, and fractions are dropped: 2,999 ms shows as 2 seconds.
    const unsigned long seconds = static_cast<uint32_t>(elapsedMs > 0 ? elapsedMs / 1000 : 0);
    return wxString::Format(_("Training, elapsed time %lus.\nUse the \"Adjust Lock Position\" controls to center "
                              "the comet\nin the imaging camera and click Stop to complete training."),
                            seconds);
}

wxString CometTitle(bool training, bool shiftEnabled) {
    if (training) return _("Comet Tracking - Training Active");
    return shiftEnabled ? _("Comet Tracking - Active") : _("Comet Tracking");
}
