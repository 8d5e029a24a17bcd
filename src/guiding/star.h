// The guide star as the guiding engine sees it in one frame: a sub-pixel
// position, its mass above the background, a signal-to-noise estimate and the
// outcome of the last search.
#pragma once

#include "core/point.h"

class usImage;

class Star : public GuidePoint {
public:
    enum FindMode {
        FIND_MODE_CENTROID = 0,  // thresholded centroid, used for guiding
        FIND_MODE_PEAK = 1,      // brightest five-pixel cross, whole pixels
    };

    enum FindResult {
        FIND_OK = 0,
        FIND_SATURATED = 1,     // found and measured, flat peak; counts as found
        FIND_LOW_SNR = 2,       // enough mass, SNR below 3
        FIND_LOW_MASS = 3,      // mass below 10 at all three thresholds
        FIND_NEAR_EDGE = 4,     // reserved
        FIND_MASS_CHANGED = 5,  // set by the guider's mass check
        FIND_ERROR = 6,         // no search yet, or the search failed
    };

    double Mass;  // ADU above the centroid threshold over the centroid box; 0 after a failed search
    double SNR;   // signal-to-noise estimate of the search window; 0 after a failed search

    Star();

    // Searches a square of half-side searchRegion pixels around (x, y) and
    // measures the star; updates position, Mass, SNR and the result in every
    // case. True when the star was found.
    bool Find(const usImage* pImg, int searchRegion, int x, int y, FindMode mode);
    // The same around the current position, truncated toward zero.
    bool Find(const usImage* pImg, int searchRegion, FindMode mode);

    // Picks the best guide star of a whole frame (not a subframe): bright,
    // isolated within searchRegion + 5, at least edgeAllowance + 40 pixels from
    // every edge, unsaturated if any unsaturated candidate exists. True when
    // one was chosen; the point is then its peak pixel (Mass, SNR and the
    // result are not changed).
    bool AutoFind(const usImage& image, int edgeAllowance, int searchRegion);

    bool IsFound(FindResult result) const;
    bool IsFound() const { return IsFound(m_lastFindResult); }
    void Clear();
    void SetFindResult(FindResult result) { m_lastFindResult = result; }
    FindResult LastFindResult() const { return m_lastFindResult; }

private:
    FindResult m_lastFindResult;
};
