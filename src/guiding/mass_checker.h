// The recent history of the guide star's mass, to reject a frame whose star
// brightness jumps away from the median of the last window of time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class MassChecker {
public:
    struct Entry {
        int64_t time;  // ms
        double mass;
    };

    // windowMs: half of the history that is kept (the history spans twice it).
    explicit MassChecker(int windowMs = 15000) { SetWindow(windowMs); }

    void SetWindow(int ms) { m_windowMs = 2 * ms; }
    // Drops entries strictly older than now - window, then appends the mass.
    void AddSample(double mass);
    void Clear() { m_data.clear(); }
    // A new exposure duration clears the history: masses of different
    // exposures are not comparable.
    void SetExposureDuration(int ms);
    // With at least 3 entries: limits = [(1 - t) m, m, (1 + t) m] for the
    // median m (rank n / 2) and true when mass lies outside [limits[0], limits[2]].
    bool MassChanged(double mass, double threshold, double limits[3]);

    size_t Count() const { return m_data.size(); }

private:
    std::deque<Entry> m_data;
    int m_windowMs = 30000;
    std::vector<double> m_scratch;
    int m_exposureMs = 0;
};
