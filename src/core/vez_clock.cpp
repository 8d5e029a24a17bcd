/*
 * Keeps the clock in use behind an atomic pointer that falls back to the real clock. The pointer
 * does not own its target, so an installed clock must outlive its use.
 */
#include "core/vez_clock.h"

#include <chrono>
#include <thread>

namespace {

class RealClock : public Clock {
public:
    wxDateTime Now() override { return wxDateTime::UNow(); }
    int64_t MonotonicMs() override {
        using namespace std::chrono;
        // The steady clock ignores changes of the system time, which Now() follows.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(int ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

RealClock s_realClock;
std::atomic<Clock*> s_clock{&s_realClock};

}  // namespace

Clock& TheClock() {
    return *s_clock.load();
}

Clock* SetClock(Clock* clock) {
    Clock* prev = s_clock.exchange(clock ? clock : &s_realClock);
    return prev == &s_realClock ? nullptr : prev;
}

wxDateTime ManualClock::Now() {
    return m_start + wxTimeSpan::Milliseconds(m_ms.load());
}
