// The injectable clock: wall time, local time with milliseconds, a monotonic
// millisecond counter and a sleep. Everything that measures or waits for time
// asks TheClock(), so tests replace it with a ManualClock and never sleep.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <wx/datetime.h>

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time with millisecond resolution.
    virtual wxDateTime Now() = 0;
    // Milliseconds from an arbitrary start; never goes backwards.
    virtual int64_t MonotonicMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

// The clock in use: the real one unless a test installed another.
Clock& TheClock();
// Installs a clock (null restores the real one); returns the previous one.
Clock* SetClock(Clock* clock);

// A clock that moves only when told to. SleepMs advances it.
class ManualClock : public Clock {
public:
    explicit ManualClock(const wxDateTime& start = wxDateTime(1, wxDateTime::Jan, 2025, 22, 0, 0, 0))
        : m_start(start) {}
    wxDateTime Now() override;
    int64_t MonotonicMs() override { return m_ms.load(); }
    void SleepMs(int ms) override { Advance(ms); }
    void Advance(int64_t ms) { m_ms += ms; }
    void SetMs(int64_t ms) { m_ms = ms; }

private:
    wxDateTime m_start;
    std::atomic<int64_t> m_ms{0};
};

// Installs a clock for the lifetime of a scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock* clock) : m_prev(SetClock(clock)) {}
    ~ScopedClock() { SetClock(m_prev); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_prev;
};
