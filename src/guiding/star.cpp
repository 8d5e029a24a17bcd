/*
 * Measures one star in a square window of a 16-bit frame. Find passes over the window once for its
 * minimum and mean, then over the interior for the peak position, the three highest values and the
 * signal ratio. Peak mode stops there, while centroid mode weighs a small box around the peak by
 * brightness above a threshold. Errors thrown in the search are caught in Find, so success and
 * failure share the closing steps that store position and result.
 */
#include "guiding/star.h"

#include <algorithm>
#include <cstdint>

#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_error.h"

Star::Star() : Mass(0.0), SNR(0.0), m_lastFindResult(FIND_ERROR) {}

bool Star::IsFound(FindResult result) const {
    return IsValid() && (result == FIND_OK || result == FIND_SATURATED);
}

void Star::Clear() {
    GuidePoint::Clear();
    Mass = SNR = 0.0;
    m_lastFindResult = FIND_ERROR;
}

bool Star::Find(const usImage* pImg, int searchRegion, FindMode mode) {
    return Find(pImg, searchRegion, static_cast<int>(X), static_cast<int>(Y), mode);
}

bool Star::Find(const usImage* pImg, int searchRegion, int base_x, int base_y, FindMode mode) {
    FindResult result = FIND_OK;
    double newX = base_x, newY = base_y;

    try {
        gDebugLog.LogLine("Star::Find(0x%p, %d, %d, %d)", static_cast<const void*>(pImg), searchRegion, base_x, base_y);

        if (base_x < 0 || base_y < 0) throw ERROR_INFO("coordinates are invalid");
        if (!pImg || !pImg->Pixels) throw ERROR_INFO("no image");

        const int width = pImg->Size.GetWidth();
        int minx, miny, maxx, maxy;
        if (pImg->Subframe.GetWidth() > 0) {
            minx = pImg->Subframe.GetLeft();
            maxx = pImg->Subframe.GetRight();
            miny = pImg->Subframe.GetTop();
            maxy = pImg->Subframe.GetBottom();
        } else {
            minx = 0;
            maxx = width - 1;
            miny = 0;
            maxy = pImg->Size.GetHeight() - 1;
        }

        // Coordinates in 64 bits: a huge search region cannot overflow them.
        const int start_x = static_cast<int>(std::max<int64_t>(int64_t(base_x) - searchRegion, minx));
        const int end_x = static_cast<int>(std::min<int64_t>(int64_t(base_x) + searchRegion, maxx));
        const int start_y = static_cast<int>(std::max<int64_t>(int64_t(base_y) - searchRegion, miny));
        const int end_y = static_cast<int>(std::min<int64_t>(int64_t(base_y) + searchRegion, maxy));
        // Both ends are inclusive, hence the + 1: a half-side of 15 clear of the edges gives 31 x
        // 31 = 961 pixels.
        const double A = static_cast<double>(end_x - start_x + 1) * (end_y - start_y + 1);
        // Rows are the full frame width apart even with a subframe, whose bounds are full-frame
        // coordinates.
        auto px = [pImg, width](int x, int y) -> unsigned { return pImg->Pixels[x + static_cast<size_t>(y) * width]; };

        // Background of the whole window.
        unsigned localMin = 65535;
        uint64_t sum = 0;
        for (int y = start_y; y <= end_y; y++)
            for (int x = start_x; x <= end_x; x++) {
                const unsigned v = px(x, y);
                localMin = std::min(localMin, v);
                sum += v;
            }
        const double localMean = A > 0 ? sum / A : 0.0;

        // Peak and noise over the interior.
        unsigned maxL = 0;
        int peak_x = base_x, peak_y = base_y;
        uint64_t S = 0;
        unsigned max = 0, nearmax1 = 0, nearmax2 = 0;
        // The outermost ring is left out because the cross below reads all four neighbours.
        for (int y = start_y + 1; y <= end_y - 1; y++)
            for (int x = start_x + 1; x <= end_x - 1; x++) {
                const unsigned p = px(x, y);
                const unsigned L = 2 * p + px(x + 1, y) + px(x - 1, y) + px(x, y + 1) + px(x, y - 1);
                // On equal sums the later pixel in scan order wins.
                if (L >= maxL) {
                    maxL = L;
                    peak_x = x;
                    peak_y = y;
                }
                const unsigned s = p - localMin;
                S += s;
                // Equal values fill successive places, so three pixels at the peak value make max
                // and nearmax2 equal.
                if (s > max) {
                    nearmax2 = nearmax1;
                    nearmax1 = max;
                    max = s;
                } else if (s > nearmax1) {
                    nearmax2 = nearmax1;
                    nearmax1 = s;
                } else if (s > nearmax2) {
                    nearmax2 = s;
                }
            }

        // With max 200, A 961 and S 9610 this gives 20; a flat interior at the minimum has S = 0
        // and gets 0.
        SNR = S > 0 ? max * A / static_cast<double>(S) : 0.0;

        if (mode == FIND_MODE_PEAK) {
            newX = peak_x;
            newY = peak_y;
            Mass = max;
        } else {
            // max + localMin is the raw peak, so the first threshold lies a tenth of the way from
            // mean to peak: 1000 and 2000 give 1100. The next two are tried only while mass stays
            // below 10.
            const double thresholds[] = {localMean + (max + localMin - localMean) / 10.0, localMean,
                                         static_cast<double>(localMin)};
            const int bx0 = std::max(peak_x - 7, start_x), bx1 = std::min(peak_x + 7, end_x);
            const int by0 = std::max(peak_y - 7, start_y), by1 = std::min(peak_y + 7, end_y);
            double mass = 0.0, cx = 0.0, cy = 0.0;
            for (int t = 0; t < 3 && mass < 10.0; t++) {
                cx = cy = mass = 1e-6;
                for (int y = by0; y <= by1; y++)
                    for (int x = bx0; x <= bx1; x++) {
                        const double d = px(x, y) - thresholds[t];
                        if (d > 0.0) {
                            cx += x * d;
                            cy += y * d;
                            mass += d;
                        }
                    }
            }
            Mass = mass;
            if (mass < 10.0) {
                result = FIND_LOW_MASS;
            } else if (SNR < 3.0) {
                result = FIND_LOW_SNR;
            } else {
                newX = cx / mass;
                newY = cy / mass;
                // Saturated when the third-highest value nearly equals the highest: at max 60000 a
                // gap of 29 qualifies (1900515 < 1920000), a gap of 30 does not.
                if ((max - nearmax2) * 65535u < 32u * max) result = FIND_SATURATED;
            }
        }
    } catch (const VezError&) {
        result = FIND_ERROR;
    }

    // Failures come here too, with newX and newY still at the search centre. IsFound also checks
    // validity, so the position is stored first.
    Assign(newX, newY);
    m_lastFindResult = result;
    const bool found = IsFound(result);
    if (!found) Mass = SNR = 0.0;

    gDebugLog.LogLine("Star::Find returns %d (%d), X=%.2f, Y=%.2f, Mass=%.f, SNR=%.1f", found, result, X, Y, Mass, SNR);
    return found;
}
