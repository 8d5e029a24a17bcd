// A test mount that reports guide rates and coordinates when told to.
#pragma once

#include "support/test_mount.h"

namespace vez::test {

class PointingTestMount : public TestMount {
public:
    bool GetGuideRates(double* pRaRate, double* pDecRate) override {
        if (!m_hasRates) return true;
        *pRaRate = m_raRate;
        *pDecRate = m_decRate;
        return false;
    }
    bool GetCoordinates(double* ra, double* dec, double* siderealTime) override {
        m_coordinateQueries++;
        if (!m_hasCoordinates) return true;
        *ra = 5.5;
        *dec = m_declinationDeg;
        *siderealTime = 12.0;
        return false;
    }
    bool m_hasRates = false;
    double m_raRate = 0.0;  // degrees per second
    double m_decRate = 0.0;
    bool m_hasCoordinates = false;
    double m_declinationDeg = 0.0;
    int m_coordinateQueries = 0;
};

}  // namespace vez::test
