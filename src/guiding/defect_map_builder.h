// Builds a defect map from the master darks: hot and cold pixels are those
// that deviate from the filtered dark by more than a threshold set by the
// dark's noise and two aggressiveness levels (0 .. 100).
#pragma once

#include <memory>
#include <wx/arrstr.h>

class DefectMap;
class DefectMasterDarks;

class DefectMapBuilder {
public:
    struct Stats {
        double mean = 0.0;
        double stdev = 0.0;
        unsigned short median = 0;
        unsigned short MAD = 0;  // median absolute deviation
    };

    DefectMapBuilder();
    ~DefectMapBuilder();
    DefectMapBuilder(const DefectMapBuilder&) = delete;
    DefectMapBuilder& operator=(const DefectMapBuilder&) = delete;

    // Statistics of the master dark and the candidate lists. Master darks
    // without pixels, or whose two frames differ in size, give no candidates.
    void Init(DefectMasterDarks& darks);
    const Stats& DarkStats() const;

    // Each level is limited to 0 .. 100.
    void SetAggressivenessLevels(int coldAggressiveness, int hotAggressiveness);
    int ColdPixelCount() const;
    int HotPixelCount() const;

    // Fills the map with the selected cold, then hot pixels, each in ascending
    // deviation, and sets the information lines.
    void MakeDefectMap(DefectMap& defectMap, bool verbose);
    const wxArrayString& InfoLines() const;

    // The sigma factor of a level: 2^(3 - 0.06 level).
    static double SigmaFactor(int level);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
