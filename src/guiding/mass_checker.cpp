/*
 * Keeps a time-ordered queue of masses, trimmed as samples arrive, and tests a mass against a band
 * around their median without adding it.
 */
#include "guiding/mass_checker.h"

#include <algorithm>

#include "core/vez_clock.h"

void MassChecker::AddSample(double mass) {
    int64_t now = TheClock().MonotonicMs();
    int64_t oldest = now - m_windowMs;
    while (!m_data.empty() && m_data.front().time < oldest) m_data.pop_front();
    m_data.push_back({now, mass});
}

void MassChecker::SetExposureDuration(int ms) {
    if (ms == m_exposureMs) return;
    m_exposureMs = ms;
    Clear();
}

bool MassChecker::MassChanged(double mass, double threshold, double limits[3]) {
    size_t n = m_data.size();
    // With too little history, limits is left unwritten.
    if (n < 3) return false;
    if (m_scratch.capacity() < n) m_scratch.reserve(n + 10);
    m_scratch.clear();
    for (const Entry& e : m_data) m_scratch.push_back(e.mass);
    auto mid = m_scratch.begin() + n / 2;
    // Reorders the copy, so m_data keeps its time order; of 10, 20, 30, 40 it picks 30.
    std::nth_element(m_scratch.begin(), mid, m_scratch.end());
    double median = *mid;
    limits[0] = (1.0 - threshold) * median;
    limits[1] = median;
    limits[2] = (1.0 + threshold) * median;
    return mass < limits[0] || mass > limits[2];
}
