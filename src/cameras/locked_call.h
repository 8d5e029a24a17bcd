// A call into a device library while holding the driver's library lock, so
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
