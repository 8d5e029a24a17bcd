/*
 * Keeps the manual guide numbers in range and maps stored levels and direction indices to
 * positions and untranslated labels, without any state.
 */
#include "tools/manual_guide.h"

#include <algorithm>
#include <wx/intl.h>

const char* const ManualDitherTypeItems[MANUAL_DITHER_TYPE_COUNT] = {
    wxTRANSLATE("MOVE1 (+/- 0.5)"), wxTRANSLATE("MOVE2 (+/- 1.0)"), wxTRANSLATE("MOVE3 (+/- 2.0)"),
    wxTRANSLATE("MOVE4 (+/- 3.0)"), wxTRANSLATE("MOVE5 (+/- 5.0)"),
};

int ClampPulseDuration(int ms) {
    return std::clamp(ms, MANUAL_PULSE_MIN_MS, MANUAL_PULSE_MAX_MS);
}

int DitherChoiceForStoredLevel(int level) {
    // Level 3 gives position 2; a stored 0 or 9 becomes 4 and so position 3.
    if (level < 1 || level > MANUAL_DITHER_TYPE_COUNT) level = MANUAL_DITHER_DEFAULT_LEVEL;
    return level - 1;
}

const char* ManualGuideButtonLabel(int direction, bool isAo) {
    static const char* const kMount[] = {wxTRANSLATE("North"), wxTRANSLATE("South"), wxTRANSLATE("East"),
                                         wxTRANSLATE("West")};
    static const char* const kAo[] = {wxTRANSLATE("Up"), wxTRANSLATE("Down"), wxTRANSLATE("Right"),
                                      wxTRANSLATE("Left")};
    // Both tables hold four labels, so other values get empty text.
    if (direction < 0 || direction > 3) return "";
    return isAo ? kAo[direction] : kMount[direction];
}
