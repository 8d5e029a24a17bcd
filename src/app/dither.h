// One dither: the guider's lock position moves by a random offset, uniform in
// [-amount, +amount] on each mount axis (RA only when asked), so that
// successive imaging exposures fall on slightly different pixels. The main
// window's dither forwards here with its dither settings.
#pragma once

class FrameSettings;
class GraphHistory;
class GuiderControl;

struct DitherOffset {
    double dRa = 0.0;   // pixels along RA
    double dDec = 0.0;  // pixels along Dec
};

// The dither amount in pixels (before the dither scale) of the dither levels
// 1 to 5 that capture programs and the manual guide window ask for: 0.5, 1, 2,
// 3 and 5; any other level gives 1.
double DitherAmountForLevel(int level);

// Rounds with a rejected lock position before the dither gives up.
constexpr int kMaxDitherRounds = 100;

// Scales the amount by the dither scale, draws offsets until the guider takes
// the new lock position, clears the primary mount's guide-algorithm history,
// shows the status, writes the guide log, tells clients and marks the dither
// in the history (when one is given). True on failure (not guiding, an amount
// that is not finite, or the lock position could not be moved); nothing has
// changed then.
bool MakeDither(GuiderControl& guider, const FrameSettings& settings, double amount, bool raOnly,
                GraphHistory* pHistory, DitherOffset* pOffset = nullptr);
