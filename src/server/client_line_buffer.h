// Line framing of one event-server client: the bytes of the line being
// received (at most 1024 including its terminator) collected across reads.
// A line ends at CR, at LF or at CR LF; a CR LF pair split across two reads
// is still one terminator. Every complete line of a read is handed on, in
// order.
#pragma once

#include <cstddef>
#include <cstring>

class ClientLineBuffer {
public:
    static constexpr size_t kSize = 1024;

    enum class Outcome {
        Done,     // every byte was taken
        Stopped,  // the line handler asked to stop; *consumed bytes were taken
        TooBig,   // the buffer filled without a terminator; *consumed bytes were taken
    };

    // Takes bytes just read. Each complete line, its terminator replaced by a
    // NUL, goes to onLine(char* line), which returns false to stop. On TooBig
    // the caller discards what else can be read now (NoteDiscarded), answers
    // "too big" and resets the buffer.
    template <class OnLine>
    Outcome Feed(const char* data, size_t count, OnLine&& onLine, size_t* consumed);

    // Back to the beginning of the buffer.
    void Reset() { m_used = 0; }
    // Input thrown away after a too-big line; a CR at its end pairs with a
    // following LF.
    void NoteDiscarded(const char* data, size_t count) {
        if (count > 0) m_skipLf = data[count - 1] == '\r';
    }
    size_t Held() const { return m_used; }
    size_t Room() const { return kSize - m_used; }

private:
    char m_bytes[kSize + 1];
    size_t m_used = 0;
    bool m_skipLf = false;  // the last line ended with a CR
};

template <class OnLine>
ClientLineBuffer::Outcome ClientLineBuffer::Feed(const char* data, size_t count, OnLine&& onLine, size_t* consumed) {
    size_t i = 0;
    while (i < count) {
        if (m_skipLf) {
            m_skipLf = false;
            if (data[i] == '\n') {
                i++;
                continue;
            }
        }
        const char* p = data + i;
        const size_t scan = count - i < Room() ? count - i : Room();
        size_t k = 0;
        while (k < scan && p[k] != '\r' && p[k] != '\n') k++;
        memcpy(m_bytes + m_used, p, k);
        m_used += k;
        i += k;
        if (k < scan) {
            m_skipLf = p[k] == '\r';
            i++;
            m_bytes[m_used] = '\0';
            m_used = 0;
            if (!onLine(static_cast<char*>(m_bytes))) {
                *consumed = i;
                return Outcome::Stopped;
            }
            continue;
        }
        if (m_used == kSize) {
            *consumed = i;
            return Outcome::TooBig;
        }
    }
    *consumed = i;
    return Outcome::Done;
}
