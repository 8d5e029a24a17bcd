/*
 * Turns a master dark and its filtered copy into a list of bad pixels in two stages. Init measures
 * the noise of the master dark and gathers candidates into two sets sorted by deviation, one for
 * cold and one for hot pixels. Changing a level only marks the selection as stale. The next count
 * or MakeDefectMap then finds where the selection starts in each set, without reading the frames
 * again. Init has to run before there is anything to select, and again whenever the frames change.
 */
#include "guiding/defect_map_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>
#include <wx/datetime.h>

#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "guiding/defect_map.h"
#include "guiding/defect_master_darks.h"

namespace {

// A candidate defect and the size of its deviation; candidates order by the
// deviation alone, so each list holds one candidate per deviation.
struct BadPx {
    unsigned short x;
    unsigned short y;
    // Positive in both lists: a pixel 300 below the filtered dark is stored as 300 in the cold
    // list, and the list alone tells the direction.
    int v;
    bool operator<(const BadPx& rhs) const { return v < rhs.v; }
};

using BadPxList = std::set<BadPx>;

// Reorders the caller's values in place, and rank must be below their number. With rank n / 2 an
// even count gives the upper middle value: 7, 1, 9, 3 at rank 2 gives 7.
unsigned short RankValue(std::vector<unsigned short>& values, size_t rank) {
    std::nth_element(values.begin(), values.begin() + rank, values.end());
    return values[rank];
}

}  // namespace

struct DefectMapBuilder::Impl {
    DefectMasterDarks* darks = nullptr;
    Stats stats;
    std::vector<unsigned short> scratch;
    wxArrayString mapInfo;
    int aggrCold = 100;
    int aggrHot = 100;
    BadPxList coldPx;
    BadPxList hotPx;
    // The selection runs from here to the end of its set. These iterators mean something only
    // while thresholdsValid is true, because clearing the sets in Init invalidates them.
    BadPxList::const_iterator coldPxSelected;
    BadPxList::const_iterator hotPxSelected;
    int coldPxCount = 0;
    int hotPxCount = 0;
    bool thresholdsValid = false;

    double ColdFactor() const { return SigmaFactor(aggrCold); }
    double HotFactor() const { return SigmaFactor(aggrHot); }
    // The cast drops the fraction: level 75 has a factor of about 0.354, so a stdev of 20 gives
    // 7.07 and a threshold of 7.
    int ColdThreshold() const { return static_cast<int>(ColdFactor() * stats.stdev); }
    int HotThreshold() const { return static_cast<int>(HotFactor() * stats.stdev); }

    void FindThresholds() {
        const int pc = ColdThreshold(), ph = HotThreshold();
        gDebugLog.LogLine("DefectMap: find thresholds aggr:(%d,%d) sigma:(%.1f,%.1f) px:(%+d,%+d)", aggrCold, aggrHot,
                          ColdFactor(), HotFactor(), -pc, ph);
        // The probe's coordinates play no part, since only v is compared. A deviation equal to the
        // threshold is selected: with 5, 12 and 40 in the set and a threshold of 12, the selection
        // starts at 12 and the count is 2.
        coldPxSelected = coldPx.lower_bound(BadPx{0, 0, pc});
        hotPxSelected = hotPx.lower_bound(BadPx{0, 0, ph});
        coldPxCount = static_cast<int>(std::distance(coldPxSelected, coldPx.cend()));
        hotPxCount = static_cast<int>(std::distance(hotPxSelected, hotPx.cend()));
        gDebugLog.LogLine("DefectMap: find thresholds found (%d,%d)", coldPxCount, hotPxCount);
        thresholdsValid = true;
    }

    void Select() {
        if (!thresholdsValid) FindThresholds();
    }
};

DefectMapBuilder::DefectMapBuilder() : m_impl(new Impl) {}

DefectMapBuilder::~DefectMapBuilder() = default;

// A higher level gives a lower factor and so more defects: level 0 gives 8, level 50 gives 1 and
// level 100 gives 0.125.
double DefectMapBuilder::SigmaFactor(int level) {
    return std::pow(2.0, 3.0 - 0.06 * level);
}

void DefectMapBuilder::Init(DefectMasterDarks& darks) {
    Impl& m = *m_impl;
    // Only the address is kept, and MakeDefectMap reads the exposure and stack count through it,
    // so the darks must outlive the last such call.
    m.darks = &darks;
    gDebugLog.LogLine("DefectMapBuilder: Init");
    m.thresholdsValid = false;
    m.coldPx.clear();
    m.hotPx.clear();
    // Cleared before the frames are checked, so an early return leaves zero statistics and empty
    // lists rather than those of an earlier dark.
    m.stats = Stats();

    const usImage& master = darks.masterDark;
    const usImage& filtered = darks.filteredDark;
    if (!master.Pixels || master.NPixels == 0 || !filtered.Pixels || filtered.Size != master.Size) {
        gDebugLog.LogLine("DefectMapBuilder: master darks missing or of different sizes, no defects");
        return;
    }

    const int n = master.NPixels;
    double mean = 0.0, m2 = 0.0;
    // Mean and squared deviations are updated in one pass, without a large sum of squares. For the
    // values 2 and 4 the mean goes from 2 to 3 and m2 from 0 to 2, so the stdev is sqrt(2 / 2) =
    // 1.
    for (int i = 0; i < n; i++) {
        const double v = master.Pixels[i];
        const double delta = v - mean;
        mean += delta / (i + 1);
        m2 += delta * (v - mean);
    }
    m.stats.mean = mean;
    m.stats.stdev = std::sqrt(m2 / n);
    // A copy is ranked because RankValue reorders its input, while the pixel positions in the
    // master are still needed below.
    m.scratch.assign(master.Pixels, master.Pixels + n);
    m.stats.median = RankValue(m.scratch, n / 2);
    for (int i = 0; i < n; i++)
        m.scratch[i] = static_cast<unsigned short>(std::abs(static_cast<int>(master.Pixels[i]) - m.stats.median));
    m.stats.MAD = RankValue(m.scratch, n / 2);
    gDebugLog.LogLine("DefectMapBuilder: Dark N = %d Mean = %.f Median = %d Standard Deviation = %.f MAD=%d", n,
                      m.stats.mean, m.stats.median, m.stats.stdev, m.stats.MAD);

    // Level 100 has the lowest threshold, so the lists cover what a lower level can select. With a
    // stdev of 40, deviations above 5 are gathered here, and level 50 later takes those of 40 or
    // more.
    const int thresh = static_cast<int>(SigmaFactor(100) * m.stats.stdev);
    gDebugLog.LogLine("DefectMapBuilder: load potential defects thresh = %d", thresh);
    const int w = master.Size.GetWidth();
    for (int i = 0; i < n; i++) {
        const int d = static_cast<int>(master.Pixels[i]) - static_cast<int>(filtered.Pixels[i]);
        const unsigned short x = static_cast<unsigned short>(i % w), y = static_cast<unsigned short>(i / w);
        if (d > thresh)
            m.hotPx.insert(BadPx{x, y, d});
        else if (-d > thresh)
            m.coldPx.insert(BadPx{x, y, -d});
    }
    gDebugLog.LogLine("DefectMapBuilder: Loaded %d cold %d hot", static_cast<int>(m.coldPx.size()),
                      static_cast<int>(m.hotPx.size()));
}

const DefectMapBuilder::Stats& DefectMapBuilder::DarkStats() const {
    return m_impl->stats;
}

void DefectMapBuilder::SetAggressivenessLevels(int coldAggressiveness, int hotAggressiveness) {
    // The limit of 100 matters for the lists too: a higher level would ask for deviations below
    // the threshold at which Init gathered its candidates.
    m_impl->aggrCold = std::min(std::max(coldAggressiveness, 0), 100);
    m_impl->aggrHot = std::min(std::max(hotAggressiveness, 0), 100);
    m_impl->thresholdsValid = false;
}

int DefectMapBuilder::ColdPixelCount() const {
    m_impl->Select();
    return m_impl->coldPxCount;
}

int DefectMapBuilder::HotPixelCount() const {
    m_impl->Select();
    return m_impl->hotPxCount;
}

const wxArrayString& DefectMapBuilder::InfoLines() const {
    return m_impl->mapInfo;
}

void DefectMapBuilder::MakeDefectMap(DefectMap& defectMap, bool verbose) {
    Impl& m = *m_impl;
    const int pc = m.ColdThreshold(), ph = m.HotThreshold();
    const usImage* master = m.darks ? &m.darks->masterDark : nullptr;

    m.mapInfo.Clear();
    m.mapInfo.Add(wxString::Format("Generated: %s", TheClock().Now().Format("%Y-%m-%d %H:%M:%S")));
    m.mapInfo.Add(wxString::Format("Camera: %s", Services().CameraName()));
    m.mapInfo.Add(wxString::Format("Dark Exposure Time: %d ms", master ? master->ExposureMs : 0));
    m.mapInfo.Add(wxString::Format("Dark Frame Count: %d", master ? master->StackCount : 0));
    m.mapInfo.Add(wxString::Format("Aggressiveness, cold: %d", m.aggrCold));
    m.mapInfo.Add(wxString::Format("Aggressiveness, hot: %d", m.aggrHot));
    m.mapInfo.Add(wxString::Format("Sigma Thresh, cold: %.2f", m.ColdFactor()));
    m.mapInfo.Add(wxString::Format("Sigma Thresh, hot: %.2f", m.HotFactor()));
    m.mapInfo.Add(wxString::Format("Mean: %.f", m.stats.mean));
    m.mapInfo.Add(wxString::Format("Stdev: %.f", m.stats.stdev));
    m.mapInfo.Add(wxString::Format("Median: %d", m.stats.median));
    m.mapInfo.Add(wxString::Format("MAD: %d", m.stats.MAD));
    m.mapInfo.Add(wxString::Format("DeltaCold: %+d", -pc));
    m.mapInfo.Add(wxString::Format("DeltaHot: %+d", ph));

    if (verbose) gDebugLog.LogLine("DefectMap: deltaCold = %+d deltaHot = %+d", -pc, ph);
    // Must come before the selected iterators are used below, as no count may have been asked for
    // since the last change of level.
    m.Select();
    // Empties only the pixels in memory; the map's profile id and its file stay as they are.
    defectMap.clear();
    const double sigma = m.stats.stdev;
    auto add = [&](BadPxList::const_iterator it, BadPxList::const_iterator end, int sign) {
        int count = 0;
        for (; it != end; ++it, count++) {
            defectMap.push_back(wxPoint(it->x, it->y));
            if (verbose) {
                const int v = sign * it->v;
                // The sign is put back for the log: a cold deviation of 300 with a stdev of 50
                // shows as -300 and -6.0 sigma. A stdev near zero shows 0.0 instead of being
                // divided by.
                gDebugLog.LogLine("DefectMap: defect @ (%d, %d) val = %d (%+.1f sigma)", it->x, it->y, v,
                                  sigma > 0.1 ? v / sigma : 0.0);
            }
        }
        return count;
    };
    const int cold = add(m.coldPxSelected, m.coldPx.cend(), -1);
    const int hot = add(m.hotPxSelected, m.hotPx.cend(), 1);
    if (verbose)
        gDebugLog.LogLine("New defect map created, count=%d (cold=%d, hot=%d)", static_cast<int>(defectMap.size()),
                          cold, hot);
}
