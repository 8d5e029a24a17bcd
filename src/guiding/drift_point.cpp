/*
 * Computes a drifting position from a fixed origin instead of the previous position, so uneven
 * calls add no error; a new position or rate restarts from where the point is.
 */
#include "guiding/drift_point.h"

#include "core/vez_clock.h"

namespace {
int64_t NowMs() {
    return TheClock().MonotonicMs();
}
}  // namespace

void DriftPoint::MoveTo(double x, double y) {
    Assign(x, y);
    RestartDrift();
}

void DriftPoint::SetDriftRate(double rx, double ry) {
    m_rate.Assign(rx, ry);
    RestartDrift();
}

void DriftPoint::RestartDrift() {
    if (!IsValid()) return;
    m_x0 = X;
    m_y0 = Y;
    m_t0 = NowMs();
}

void DriftPoint::AdvanceDrift() {
    if (!IsValid() || !m_rate.IsValid()) return;
    // At 0.5 pixels per second, 4000 ms move X to m_x0 + 2.
    double t = (NowMs() - m_t0) / 1000.0;
    X = m_x0 + m_rate.X * t;
    Y = m_y0 + m_rate.Y * t;
}
