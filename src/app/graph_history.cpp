/*
 * Keeps the recent guide steps and the statistics of a window over the newest m_length of them.
 * AddGuideStep updates running sums from the entry that arrives and the one that leaves the
 * window, while RecalcStats rebuilds them from the entries after the window itself has changed.
 * Both then call UpdateStats, which derives the RMS and oscillation figures from those sums, and
 * NotifyStatsChanged. The length setters correct bad values and store the result in the
 * configuration.
 */
#include "app/graph_history.h"

#include <algorithm>
#include <cmath>

#include "core/configuration.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "mount/guide_step_info.h"

namespace {
ConfigBranch* Global() {
    return pAppConfig ? &pAppConfig->GlobalBranch : nullptr;
}

int StoredInt(const char* key, int defaultValue) {
    ConfigBranch* g = Global();
    return g ? g->GetInt(key, defaultValue) : defaultValue;
}

// A stored count below 0 counts as 0, which the setters reject.
unsigned int StoredCount(int value) {
    return value < 0 ? 0u : static_cast<unsigned int>(value);
}

// Stands in for the oldest entry while the history is empty, so that AddGuideStep needs no
// separate path for the first step.
const GraphHistoryEntry kZeroEntry;

// Holds a length at GraphHistory::LongestLength at most; true, and logged,
// when it was longer (a hand-edited or damaged store).
bool HoldToLongest(unsigned int* v, const char* name) {
    if (*v <= GraphHistory::LongestLength) return false;
    ERROR_INFO(wxString::Format("%s > %u", name, GraphHistory::LongestLength));
    *v = GraphHistory::LongestLength;
    return true;
}
}  // namespace

// The time is the clock's at construction, in milliseconds, not one carried by the step.
GraphHistoryEntry::GraphHistoryEntry(const GuideStepInfo& step)
    : timestamp(TheClock().Now().GetValue().GetValue()),
      dx(step.cameraOffset.X),
      dy(step.cameraOffset.Y),
      ra(step.mountOffset.X),
      dec(step.mountOffset.Y),
      raDuration(step.durationRA),
      decDuration(step.durationDec),
      starSNR(step.starSNR),
      starMass(step.starMass),
      raLimited(step.raLimited),
      decLimited(step.decLimited) {}

void ResetAccumulators(TrendAccumulator acc[SERIES_COUNT]) {
    for (int i = 0; i < SERIES_COUNT; i++) acc[i] = TrendAccumulator();
}

// i is the number of values already in the window, and y0 counts only once it is full. With length
// 3 and values 1, 2, 3, sumY is 6 and sumXY 8; adding 4 gives sumXY = 8 + 2 * 4 + 1 - 6 = 11,
// which is 0 * 2 + 1 * 3 + 2 * 4. sumXY has to change first because it needs the old sumY.
void AccumulateTrend(unsigned int i, unsigned int length, double y, double y0, TrendAccumulator* acc) {
    if (i < length) {
        acc->sumY += y;
        acc->sumXY += i * y;
    } else {
        // The oldest value leaves and every position moves down by one.
        acc->sumXY = acc->sumXY + (length - 1) * y + y0 - acc->sumY;
        acc->sumY = acc->sumY + y - y0;
        acc->sumYY -= y0 * y0;
    }
    acc->sumYY += y * y;
}

// Measures the spread about the mean, not about zero: the values 1 and 3 give sqrt(2 * 10 - 4 * 4)
// / 2 = 1, and a constant offset gives 0.
double SeriesRms(unsigned int n, const TrendAccumulator& acc) {
    if (n == 0) return 0.0;
    // Rounding in the running sums can leave the radicand slightly negative.
    double radicand = std::max(0.0, n * acc.sumYY - acc.sumY * acc.sumY);
    return std::sqrt(radicand) / n;
}

namespace {
// The largest |field| over the newest n entries.
double Peak(const GraphHistoryBuf& history, unsigned int n, double GraphHistoryEntry::*field) {
    double peak = 0.0;
    unsigned int count = history.Size();
    for (unsigned int i = count - std::min(n, count); i < count; i++)
        peak = std::max(peak, std::fabs(history.At(i).*field));
    return peak;
}
}  // namespace

double PeakRa(const GraphHistoryBuf& history, unsigned int n) {
    return Peak(history, n, &GraphHistoryEntry::ra);
}

double PeakDec(const GraphHistoryBuf& history, unsigned int n) {
    return Peak(history, n, &GraphHistoryEntry::dec);
}

void FitTrendLine(const TrendAccumulator& acc, unsigned int nn, double* slope, double* intercept) {
    VEZ_ASSERT(nn > 1);
    // With fewer than two points d below would be 0, so the result is a flat line through the only
    // value, or through 0.
    if (nn <= 1) {
        *slope = 0.0;
        *intercept = nn == 1 ? acc.sumY : 0.0;
        return;
    }
    double n = nn;
    double sx = 0.5 * n * (n - 1.0);
    // Least squares over x = 0 to n - 1, where d is n times the sum of x squared less the square
    // of sx. The values 2, 3, 4 give sx 3, d 6, slope (3 * 11 - 3 * 9) / 6 = 1 and intercept 2.
    double d = n * n * (n - 1.0) * ((2.0 * n - 1.0) / 6.0 - (n - 1.0) * 0.25);
    *slope = (n * acc.sumXY - sx * acc.sumY) / d;
    *intercept = (acc.sumY - *slope * sx) / n;
}

GraphHistory::GraphHistory() {
    ResetAccumulators(m_trend);
    ResetData();
    // Stored values pass the setters' rules, so no stored value can make the
    // window reach outside the history.
    SetMinLength(StoredCount(StoredInt("/graph/minLength", 50)));
    // Has to follow SetMinLength, since the maximum is checked against the minimum. This first
    // call also sizes the history.
    SetMaxLength(StoredCount(StoredInt("/graph/maxLength", 400)));
    int length = StoredInt("/graph/length", static_cast<int>(2 * m_minLength));
    // Assigned without RecalcStats because the history is still empty. With limits of 50 and 400,
    // a stored 1000 becomes 400 and a negative value 50.
    m_length = std::clamp(StoredCount(length), m_minLength, m_maxLength);
}

bool GraphHistory::SetMinLength(unsigned int v) {
    bool rejected = false;
    try {
        if (v < 1) throw ERROR_INFO("minLength < 1");
        m_minLength = v;
    } catch (const VezError&) {
        m_minLength = 50;
        rejected = true;
    }
    if (HoldToLongest(&m_minLength, "minLength")) rejected = true;
    if (ConfigBranch* g = Global()) g->PutInt("/graph/minLength", static_cast<int>(m_minLength));
    return rejected;
}

bool GraphHistory::SetMaxLength(unsigned int v) {
    bool rejected = false;
    try {
        if (v < m_minLength) throw ERROR_INFO("maxLength < m_minLength");
    } catch (const VezError&) {
        v = m_minLength;
        rejected = true;
    }
    if (HoldToLongest(&v, "maxLength")) rejected = true;
    // The capacity is fixed once the history exists; a changed value takes
    // effect at the next start.
    if (m_history.Capacity() == 0) m_history.Init(v);
    m_maxLength = m_history.Capacity();
    if (m_length > m_maxLength) m_length = m_maxLength;
    // Stores the requested v rather than m_maxLength, which stays at the present capacity; that is
    // how the new value reaches the next start.
    if (ConfigBranch* g = Global()) g->PutInt("/graph/maxLength", static_cast<int>(v));
    return rejected;
}

// The statistics cover only the window, so a new length needs a full recalculation. Entries
// outside a shorter window stay held and count again when it is lengthened.
unsigned int GraphHistory::SetHistoryLength(unsigned int v) {
    v = std::min(v, m_history.Capacity());
    v = std::max(v, m_minLength);
    m_length = v;
    RecalcStats();
    if (ConfigBranch* g = Global()) g->PutInt("/graph/length", static_cast<int>(v));
    return v;
}

unsigned int GraphHistory::VisibleEntryCount() const {
    return std::min(m_history.Size(), m_length);
}

void GraphHistory::AddGuideStep(const GuideStepInfo& step) {
    unsigned int n = VisibleEntryCount();
    unsigned int first = m_history.Size() - n;
    const GraphHistoryEntry& oldRef = m_history.Size() > 0 ? m_history.At(first) : kZeroEntry;
    GraphHistoryEntry old = oldRef;  // the push below may overwrite it
    bool full = n >= m_length;

    AccumulateTrend(n, m_length, step.cameraOffset.X, old.dx, &m_trend[SERIES_DX]);
    AccumulateTrend(n, m_length, step.cameraOffset.Y, old.dy, &m_trend[SERIES_DY]);
    AccumulateTrend(n, m_length, step.mountOffset.X, old.ra, &m_trend[SERIES_RA]);
    AccumulateTrend(n, m_length, step.mountOffset.Y, old.dec, &m_trend[SERIES_DEC]);

    // With a length of 1 no pair of entries is ever inside the window.
    if (n >= 1 && m_length > 1) {
        // m_raSameSides counts neighbouring pairs in the window whose RA offsets have the same
        // sign; an offset of 0 matches neither side. With length 3 and RA 1, 2, -1 the count is 1;
        // adding -2 gains the pair (-1, -2) and loses (1, 2), so it stays 1.
        const GraphHistoryEntry& newest = m_history.At(m_history.Size() - 1);
        if (newest.ra * step.mountOffset.X > 0.0) ++m_raSameSides;
        if (full) {
            const GraphHistoryEntry& second = m_history.At(first + 1);
            if (old.ra * second.ra > 0.0) --m_raSameSides;
        }
    }

    m_stats.raLimitedCount += (step.raLimited ? 1 : 0);
    m_stats.decLimitedCount += (step.decLimited ? 1 : 0);
    if (full && old.raLimited) --m_stats.raLimitedCount;
    if (full && old.decLimited) --m_stats.decLimitedCount;

    GraphHistoryEntry entry(step);
    m_history.Push(entry);

    // Dithers older than the oldest entry held can no longer be drawn.
    int64_t oldest = m_history.At(0).timestamp;
    while (!m_dithers.empty() && m_dithers.front().timestamp < oldest) m_dithers.pop_front();

    // Taken again after the push, since the window has grown by one unless it was already full.
    unsigned int visible = VisibleEntryCount();
    UpdateStats(visible, &entry);

    // The window is searched again only when the old entry's value equals the peak. Exact
    // comparison works because the peak is a copy of an entry's absolute value, and the search
    // runs after the push, so it includes the new step.
    if (std::fabs(step.mountOffset.X) > m_stats.peakRa)
        m_stats.peakRa = std::fabs(step.mountOffset.X);
    else if (std::fabs(old.ra) == m_stats.peakRa)
        m_stats.peakRa = PeakRa(m_history, visible);
    if (std::fabs(step.mountOffset.Y) > m_stats.peakDec)
        m_stats.peakDec = std::fabs(step.mountOffset.Y);
    else if (std::fabs(old.dec) == m_stats.peakDec)
        m_stats.peakDec = PeakDec(m_history, visible);

    NotifyStatsChanged();
}

void GraphHistory::UpdateStats(unsigned int n, const GraphHistoryEntry* newest) {
    m_stats.rmsRa = SeriesRms(n, m_trend[SERIES_RA]);
    m_stats.rmsDec = SeriesRms(n, m_trend[SERIES_DEC]);
    m_stats.rmsTotal = std::hypot(m_stats.rmsRa, m_stats.rmsDec);
    if (n < 2) {
        m_stats.oscIndex = 0.0;
        m_stats.oscAlert = false;
    } else {
        // The share of neighbouring pairs that changed side: 11 entries have 10 pairs, and 3 on
        // the same side give 0.7, which raises the alert. 5 give 0.5, which does not, and 9 give
        // 0.1, which does.
        m_stats.oscIndex = 1.0 - static_cast<double>(m_raSameSides) / static_cast<double>(n - 1);
        m_stats.oscAlert = m_stats.oscIndex > 0.6 || m_stats.oscIndex < 0.15;
    }
    m_stats.lastEntry = newest ? *newest : GraphHistoryEntry();
}

void GraphHistory::RecalcStats() {
    ResetAccumulators(m_trend);
    unsigned int n = VisibleEntryCount();
    unsigned int first = m_history.Size() - n;
    m_raSameSides = 0;
    m_stats.raLimitedCount = 0;
    m_stats.decLimitedCount = 0;
    for (unsigned int k = 0; k < n; k++) {
        const GraphHistoryEntry& e = m_history.At(first + k);
        // k stays below m_length, so AccumulateTrend only adds here and the 0.0 passed as the
        // leaving value is not used.
        AccumulateTrend(k, m_length, e.dx, 0.0, &m_trend[SERIES_DX]);
        AccumulateTrend(k, m_length, e.dy, 0.0, &m_trend[SERIES_DY]);
        AccumulateTrend(k, m_length, e.ra, 0.0, &m_trend[SERIES_RA]);
        AccumulateTrend(k, m_length, e.dec, 0.0, &m_trend[SERIES_DEC]);
        if (k >= 1 && m_history.At(first + k - 1).ra * e.ra > 0.0) ++m_raSameSides;
        if (e.raLimited) ++m_stats.raLimitedCount;
        if (e.decLimited) ++m_stats.decLimitedCount;
    }
    m_stats.peakRa = PeakRa(m_history, n);
    m_stats.peakDec = PeakDec(m_history, n);
    UpdateStats(n, m_history.Size() > 0 ? &m_history.At(m_history.Size() - 1) : nullptr);
    NotifyStatsChanged();
}

// Also clears the star lost count, which RecalcStats leaves alone. Dither records stay until the
// next AddGuideStep removes those older than the oldest entry.
void GraphHistory::ResetData() {
    m_history.Clear();
    ResetAccumulators(m_trend);
    m_raSameSides = 0;
    UpdateStats(0, nullptr);
    m_stats.peakRa = 0.0;
    m_stats.peakDec = 0.0;
    m_stats.starLostCount = 0;
    m_stats.raLimitedCount = 0;
    m_stats.decLimitedCount = 0;
    NotifyStatsChanged();
}

// The sums cannot be corrected for several leaving entries at once, so they are rebuilt. A k above
// the number held empties the history.
void GraphHistory::DropOldestEntries(unsigned int k) {
    m_history.DropOldest(std::min(k, m_history.Size()));
    RecalcStats();
}

void GraphHistory::AddStarLost() {
    ++m_stats.starLostCount;
    NotifyStatsChanged();
}

// Records must arrive in time order: AddGuideStep discards old ones from the front and stops at
// the first that is recent enough.
void GraphHistory::AddDither(const DitherRecord& dither) {
    m_dithers.push_back(dither);
}

void GraphHistory::NotifyStatsChanged() {
    if (m_statsChanged) m_statsChanged();
}
