// A test mount that reports guide rates, coordinates and its site, and slews,
// when told to.
#pragma once

#include <vector>

#include "support/test_mount.h"

namespace vez::test {

// The Get methods return true for failure and then leave the outputs untouched. Each group of
// values has a flag that turns it on, and all flags start off, so a new mount reports nothing
// until a test sets it up.
class PointingTestMount : public TestMount {
public:
    struct SlewRecord {
        double ra, dec;
    };

    bool GetGuideRates(double* pRaRate, double* pDecRate) override {
        if (!m_hasRates) return true;
        *pRaRate = m_raRate;
        *pDecRate = m_decRate;
        return false;
    }
    bool GetCoordinates(double* ra, double* dec, double* siderealTime) override {
        // Counted before the flag is tested, so queries that fail are included.
        m_coordinateQueries++;
        if (!m_hasCoordinates) return true;
        *ra = m_raHours;
        *dec = m_declinationDeg;
        *siderealTime = m_siderealHours;
        return false;
    }
    bool GetSiteLocation(double* latitude, double* longitude) override {
        if (!m_hasSite) return true;
        *latitude = m_latitude;
        *longitude = m_longitude;
        return false;
    }
    // Uses the same flag as GetCoordinates, so the two cannot disagree.
    bool ReportsPointing() override { return m_hasCoordinates; }
    bool CanSlew() override { return m_canSlew; }
    bool SlewToCoordinates(double ra, double dec) override {
        // Recorded before the result is known, so a slew set to fail is listed too. Neither the
        // coordinates nor m_slewing change; a test sets those itself.
        m_slews.push_back({ra, dec});
        return m_slewFails;
    }
    bool Slewing() override { return m_slewing; }
    // Pause and resume are only counted.
    void PauseDecGuiding() override { m_decPauses++; }
    void ResumeDecGuiding() override { m_decResumes++; }

    bool m_hasRates = false;
    double m_raRate = 0.0;  // degrees per second
    double m_decRate = 0.0;
    bool m_hasCoordinates = false;
    // Right ascension and sidereal time are in hours, declination is in degrees.
    double m_raHours = 5.5;
    double m_declinationDeg = 0.0;
    double m_siderealHours = 12.0;
    int m_coordinateQueries = 0;
    bool m_hasSite = false;
    double m_latitude = 0.0;
    double m_longitude = 0.0;
    bool m_canSlew = false;
    bool m_slewFails = false;
    bool m_slewing = false;
    std::vector<SlewRecord> m_slews;
    int m_decPauses = 0;
    int m_decResumes = 0;
};

}  // namespace vez::test
