// The capture time-out watch that drivers start right after an exposure (or a
// guide pulse) begins: it expires once more than the duration plus the
// time-out has passed on the injected clock.
#pragma once

#include <cstdint>

#include "core/vez_clock.h"

class CameraWatchdog {
public:
    CameraWatchdog(int durationMs, int timeoutMs)
        : m_startMs(TheClock().MonotonicMs()), m_deadlineMs(static_cast<int64_t>(durationMs) + timeoutMs) {}

    // Milliseconds since the watchdog started.
    int64_t Time() const { return TheClock().MonotonicMs() - m_startMs; }
    // Strictly more than duration + time-out has passed.
    bool Expired() const { return Time() > m_deadlineMs; }

private:
    int64_t m_startMs;
    int64_t m_deadlineMs;
};
