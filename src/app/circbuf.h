// A fixed-capacity ring buffer: pushing onto a full buffer overwrites the
// oldest entry. Entries are counted from the oldest (index 0). The capacity
// is set once; the requirements below are programming errors, never input.
#pragma once

#include "core/vez_assert.h"

template <typename T>
class CircBuf {
public:
    CircBuf() = default;
    ~CircBuf() { delete[] m_ary; }
    CircBuf(const CircBuf&) = delete;
    CircBuf& operator=(const CircBuf&) = delete;

    // Allocates capacity default entries; called once.
    void Init(unsigned int capacity) {
        VEZ_ASSERT(capacity > 0);
        VEZ_ASSERT(m_ary == 0);
        if (capacity == 0 || m_ary) return;
        m_ary = new T[capacity];
        m_capacity = capacity;
    }

    void Push(const T& t) {
        if (!m_ary) return;
        m_ary[m_head] = t;
        m_head = (m_head + 1) % m_capacity;
        if (m_size == m_capacity)
            m_tail = (m_tail + 1) % m_capacity;
        else
            ++m_size;
    }

    // Forgets the n oldest entries.
    void DropOldest(unsigned int n) {
        VEZ_ASSERT(m_size >= n);
        if (n > m_size) n = m_size;
        if (m_capacity) m_tail = (m_tail + n) % m_capacity;
        m_size -= n;
    }

    // The n-th entry from the oldest.
    const T& At(unsigned int n) const {
        VEZ_ASSERT(n < m_size);
        return m_ary[(m_tail + n) % m_capacity];
    }
    T& At(unsigned int n) {
        VEZ_ASSERT(n < m_size);
        return m_ary[(m_tail + n) % m_capacity];
    }

    unsigned int Size() const { return m_size; }
    unsigned int Capacity() const { return m_capacity; }

    void Clear() { m_size = m_head = m_tail = 0; }

private:
    T* m_ary = nullptr;
    unsigned int m_head = 0;  // where the next entry goes
    unsigned int m_tail = 0;  // the oldest entry
    unsigned int m_size = 0;
    unsigned int m_capacity = 0;
};
