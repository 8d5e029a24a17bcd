// The test hook of a device factory: a maker a test sets, used in place of
// the real object while it is set. Thread-safe.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

template <class T>
class MakerHook {
public:
    using Maker = std::function<T*()>;

    // The test's object, or makeReal's when no maker is set.
    template <class Real>
    T* Make(Real makeReal) {
        Maker maker;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            maker = m_maker;
        }
        return maker ? maker() : makeReal();
    }
    // Sets the maker (empty: the real object again); returns the previous one.
    Maker Set(Maker maker) {
        std::lock_guard<std::mutex> guard(m_lock);
        std::swap(m_maker, maker);
        return maker;
    }

private:
    std::mutex m_lock;
    Maker m_maker;
};
