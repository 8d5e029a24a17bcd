// The lock position's type: a point that drifts at a constant rate (frame
// pixels per second) from an origin point and time. Time is the wall clock
// in milliseconds; only differences matter.
#pragma once

#include <cstdint>

#include "core/point.h"

class DriftPoint : public GuidePoint {
public:
    DriftPoint() = default;

    // Takes the position, marks it valid and restarts the drift from it.
    void MoveTo(double x, double y);
    // Sets the rate (valid) and restarts the drift.
    void SetDriftRate(double rx, double ry);
    void StopDrift() { m_rate.Clear(); }
    const GuidePoint& DriftRate() const { return m_rate; }
    // When the point is valid: the origin becomes the current position and now.
    void RestartDrift();
    // When point and rate are valid: position = origin + rate x elapsed seconds.
    void AdvanceDrift();

private:
    GuidePoint m_rate;
    double m_x0 = 0.0;
    double m_y0 = 0.0;
    int64_t m_t0 = 0;
};
