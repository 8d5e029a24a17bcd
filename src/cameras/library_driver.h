// What the drivers of device libraries share: a call into a device library
// while holding the driver's library lock, so
// that a guide pulse from one worker never runs inside the library at the
// same time as a capture on another. The lock is never held across a sleep.
#pragma once

#include <mutex>
#include <utility>

template <class F, class... A>
auto LockedCall(std::mutex& lock, F fn, A&&... args) -> decltype(fn(std::forward<A>(args)...)) {
    std::lock_guard<std::mutex> lk(lock);
    return fn(std::forward<A>(args)...);
}

// The guide-port bits of the CMOS guide cameras' libraries (north 0x40,
// south 0x20, east 0x10, west 0x80); 0 for a direction other than 0..3.
inline int CmosGuideBits(int direction) {
    static const int kBits[] = {0x40, 0x20, 0x10, 0x80};
    return direction >= 0 && direction < 4 ? kBits[direction] : 0;
}
