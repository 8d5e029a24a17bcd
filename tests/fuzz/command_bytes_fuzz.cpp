// A client's bytes on the one-byte command server, split into reads at any
// points and times, then every command served on a host that only records.
// The commands must be what the protocol makes of the bytes: one per byte,
// a 15 with the four bytes after it as x and y (the rest of that read thrown
// away), or given up once its coordinates are late.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "app/command_bytes.h"
#include "fuzz/fuzz_support.h"

namespace {

class RecordingHost : public CommandServerHost {
public:
    void SetPaused(int) override {}
    bool Dither(double, bool) override { return false; }
    bool IsDitherRaOnly() override { return false; }
    int CurrentExposureDuration() override { return 1500; }
    bool IsGuiding() override { return true; }
    double AvgDistance() override { return 0.42; }
    bool AutoSelect() override { return false; }
    bool BeginLooping() override { return false; }
    bool SelectStarAndLock(double x, double y) override {
        if (x < 0 || x > 65535 || y < 0 || y > 65535) __builtin_trap();
        return false;
    }
    int SetGuiderPaused(int) override { return 0; }
    bool FlipRACal() override { return false; }
    int ExposedStateCode() override { return 101; }
    void StopCapturing() override {}
    bool StartGuiding() override { return false; }
    int GuiderState() override { return 0; }
    bool CaptureActive() override { return true; }
    int FrameCounter() override { return 300; }
    void ResetGuider(bool) override {}
    void SetStatusText(const wxString&) override {}
};

bool Same(const ByteCommand& a, const ByteCommand& b) {
    return a.code == b.code && a.x == b.x && a.y == b.y && a.expired == b.expired;
}

// The protocol written out plainly, one read at a time.
class Model {
public:
    void Feed(const uint8_t* bytes, size_t count, int64_t now) {
        Expire(now);
        for (size_t i = 0; i < count; i++) {
            if (m_waiting) {
                m_coords.push_back(bytes[i]);
                if (m_coords.size() == 4) {
                    ByteCommand c;
                    c.code = 15;
                    c.x = m_coords[0] + 256u * m_coords[1];
                    c.y = m_coords[2] + 256u * m_coords[3];
                    ready.push_back(c);
                    m_coords.clear();
                    m_waiting = false;
                    return;
                }
            } else if (bytes[i] == 15) {
                m_waiting = true;
                m_since = now;
            } else {
                ByteCommand c;
                c.code = bytes[i];
                ready.push_back(c);
            }
        }
    }
    void Expire(int64_t now) {
        if (!m_waiting || now - m_since < CommandByteReader::kCoordinateWaitMs) return;
        ByteCommand c;
        c.code = 15;
        c.expired = true;
        ready.push_back(c);
        m_coords.clear();
        m_waiting = false;
    }
    bool Waiting() const { return m_waiting; }
    std::deque<ByteCommand> ready;

private:
    bool m_waiting = false;
    int64_t m_since = 0;
    std::vector<uint8_t> m_coords;
};

}  // namespace

// Each read is a header byte (its length, 1 to 8, and the time since the
// last read, 0 to 3.1 s) and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vez::fuzz::Initialise();
    CommandByteReader reader;
    Model model;
    RecordingHost host;
    int64_t now = 1000;
    size_t at = 0;
    while (at < size) {
        const uint8_t header = data[at++];
        const size_t length = std::min<size_t>(1 + (header & 7), size - at);
        now += (header >> 3) * 100;
        if (length == 0) {
            reader.Expire(now);
            model.Expire(now);
        } else {
            reader.Feed(data + at, length, now);
            model.Feed(data + at, length, now);
        }
        at += length;
        // The server serves what is complete before it reads again.
        for (ByteCommand command; reader.Next(&command);) {
            if (model.ready.empty() || !Same(command, model.ready.front())) __builtin_trap();
            model.ready.pop_front();
            ServeCommand(host, command);
        }
        if (!model.ready.empty() || reader.Waiting() != model.Waiting()) __builtin_trap();
    }
    return 0;
}
