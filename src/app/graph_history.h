// The data behind the history graph: a bounded history of recent guide steps,
// the times of recent dithers, a count of frames with a lost star, and running
// statistics over the visible window (the newest entries, as many as the
// history length): RMS and peaks of the RA and Dec offsets, the RA
// oscillation index, counts of limited pulses and the sums that straight-line
// trends are fitted from.
//
// A plain class without a window: the history pane holds one and draws from
// it, the statistics pane reads Stats(). GUI thread only; a step made on a
// worker thread reaches it as a copy on the GUI thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "app/circbuf.h"

struct GuideStepInfo;

struct GraphHistoryEntry {
    GraphHistoryEntry() = default;
    // Copies the step's values and stamps the current wall-clock time.
    explicit GraphHistoryEntry(const GuideStepInfo& step);

    int64_t timestamp = 0;  // ms since 1970-01-01 00:00 UTC
    double dx = 0.0;        // camera-axis offset from the lock position, pixels
    double dy = 0.0;
    double ra = 0.0;  // mount-axis offset, pixels along RA and Dec
    double dec = 0.0;
    int raDuration = 0;  // amount moved, ms or AO steps
    int decDuration = 0;
    double starSNR = 0.0;
    double starMass = 0.0;
    bool raLimited = false;
    bool decLimited = false;
};

struct DitherRecord {
    int64_t timestamp = 0;  // ms since 1970-01-01 00:00 UTC
    double dRa = 0.0;
    double dDec = 0.0;
};

// Sums over the visible window of one series; x is the position in the window
// (0 for the oldest visible entry).
struct TrendAccumulator {
    double sumY = 0.0;
    double sumXY = 0.0;
    double sumYY = 0.0;
};

struct GraphStats {
    GraphHistoryEntry lastEntry;  // the newest entry, zero when there is none
    double rmsRa = 0.0;
    double rmsDec = 0.0;
    double rmsTotal = 0.0;
    double oscIndex = 0.0;
    bool oscAlert = false;
    double peakRa = 0.0;
    double peakDec = 0.0;
    unsigned int starLostCount = 0;
    unsigned int raLimitedCount = 0;
    unsigned int decLimitedCount = 0;
};

using GraphHistoryBuf = CircBuf<GraphHistoryEntry>;

// The series of the four accumulators.
enum GraphSeries { SERIES_DX = 0, SERIES_DY = 1, SERIES_RA = 2, SERIES_DEC = 3, SERIES_COUNT = 4 };

void ResetAccumulators(TrendAccumulator acc[SERIES_COUNT]);
// Adds value y as the window's newest: i entries are visible before it, the
// window holds at most length; when full, y0 (the oldest visible value) leaves.
void AccumulateTrend(unsigned int i, unsigned int length, double y, double y0, TrendAccumulator* acc);
// The spread of the window's n values about their mean.
double SeriesRms(unsigned int n, const TrendAccumulator& acc);
// The largest |ra| (|dec|) over the newest n entries, 0 when none.
double PeakRa(const GraphHistoryBuf& history, unsigned int n);
double PeakDec(const GraphHistoryBuf& history, unsigned int n);
// The least-squares line through the window's n values (n > 1) at x = 0..n-1.
void FitTrendLine(const TrendAccumulator& acc, unsigned int n, double* slope, double* intercept);

class GraphHistory {
public:
    // Reads the lengths from the global "/graph/minLength", "/graph/maxLength"
    // and "/graph/length"; the capacity is fixed from then on.
    GraphHistory();

    void AddGuideStep(const GuideStepInfo& step);
    void AddStarLost();
    void AddDither(const DitherRecord& dither);
    // Empties the history and the statistics; the dither list stays.
    void ResetData();
    // Recomputes the statistics from the visible window.
    void RecalcStats();
    // Drops the k oldest entries (k <= count) and recomputes.
    void DropOldestEntries(unsigned int k);

    // The longest history (and minimum length) that is kept: 25 times the
    // default capacity.
    static constexpr unsigned int LongestLength = 10000;

    // Each returns true when the value was rejected and replaced; a value
    // above LongestLength is held at LongestLength.
    bool SetMinLength(unsigned int v);
    bool SetMaxLength(unsigned int v);
    // Kept between the minimum and the capacity; writes "/graph/length".
    // Returns the length taken.
    unsigned int SetHistoryLength(unsigned int v);

    unsigned int MinLength() const { return m_minLength; }
    unsigned int MaxLength() const { return m_maxLength; }
    unsigned int HistoryLength() const { return m_length; }
    unsigned int VisibleEntryCount() const;

    const GraphStats& Stats() const { return m_stats; }
    const GraphHistoryBuf& History() const { return m_history; }
    const std::deque<DitherRecord>& Dithers() const { return m_dithers; }
    const TrendAccumulator& Trend(GraphSeries series) const { return m_trend[series]; }
    unsigned int SameSideCount() const { return m_raSameSides; }

    // Called whenever the statistics changed (the statistics pane refreshes).
    void SetStatsChangedCallback(std::function<void()> fn) { m_statsChanged = std::move(fn); }

private:
    void UpdateStats(unsigned int n, const GraphHistoryEntry* newest);
    void NotifyStatsChanged();

    GraphHistoryBuf m_history;
    std::deque<DitherRecord> m_dithers;
    TrendAccumulator m_trend[SERIES_COUNT];
    unsigned int m_raSameSides = 0;
    GraphStats m_stats;
    unsigned int m_minLength = 50;
    unsigned int m_maxLength = 400;
    unsigned int m_length = 100;
    std::function<void()> m_statsChanged;
};
