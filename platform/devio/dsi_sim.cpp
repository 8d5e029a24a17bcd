/*
 * Plays the camera side of a two-step exchange: a write request stores a command packet and
 * prepares one reply, and a later read on pipe 1 consumes it. A start-exposure command also
 * rewinds the image stream that reads on pipe 2 then draws from in pieces of any size. Tests steer
 * the answers through setters and inspect the recorded packets and reads, with one mutex guarding
 * this state. Control drops that mutex before it sleeps, waits or runs the packet callback, so
 * other threads can still reach the camera meanwhile.
 */
#include "devio/dsi_sim.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "core/vez_clock.h"

namespace devio {

namespace {

const uint8_t kAcknowledge = 6;
const size_t kReplyBytes = 64;
const int kStartExposure = 3;

// Folds from the last byte down, so 0x10 0x27 gives 0x2710. With n of 0 the result is 0, which is
// how a packet without an argument reads.
uint32_t LittleEndian(const uint8_t* bytes, size_t n) {
    uint32_t v = 0;
    for (size_t i = n; i-- > 0;) v = (v << 8) | bytes[i];
    return v;
}

}  // namespace

SimDsi::SimDsi(const Options& options) : m_options(options) {}

bool SimDsi::Open() {
    std::lock_guard<std::mutex> lk(m_lock);
    if (!m_options.opens || m_open) return false;  // opened exclusively
    m_open = true;
    ++m_opens;
    return true;
}

void SimDsi::Close() {
    std::lock_guard<std::mutex> lk(m_lock);
    m_open = false;
    // An unread reply does not survive into the next open, while the exposure number and image
    // position do.
    m_reply.clear();
}

uint16_t SimDsi::Sample(int exposure, size_t k) {
    // The last term adds 13 more with every 512 samples. Sample(1, 0) is 40503, and Sample(1, 512)
    // is 4095044, which keeps its low 16 bits as 31812.
    return static_cast<uint16_t>((k * 7919u + static_cast<unsigned>(exposure) * 40503u + (k >> 9) * 13u) & 0xFFFF);
}

uint8_t SimDsi::EepromByte(unsigned address) const {
    if (m_options.erasedEeprom) return 255;
    const std::string& name = m_options.sensor;
    if (address == 8) return static_cast<uint8_t>(name.size());
    // Testing for an address above 8 first keeps the unsigned subtraction from wrapping. An
    // eight-letter name fills addresses 9 to 16, and 17 reads 0.
    if (address > 8 && address - 9 < name.size()) return static_cast<uint8_t>(name[address - 9]);
    return 0;
}

// Runs with m_lock held and needs a packet of at least three bytes, which Control has checked by
// then.
void SimDsi::Answer(const std::vector<uint8_t>& packet) {
    const uint8_t sequence = packet[1];
    const int code = packet[2];
    const uint32_t argument = LittleEndian(packet.data() + 3, packet.size() - 3);
    uint32_t result = 0;
    switch (code) {
        case 20:
            result = LittleEndian(m_options.identity, 4);
            break;
        case 21:
            result = m_options.busSpeed;
            break;
        case 30:
            result = m_options.eepromSize;
            break;
        case 31:
            result = EepromByte(argument);
            break;
        case 56:
            result = m_status;
            break;
        case 74:
            result = m_temperature;
            break;
        case 75:
            result = m_poll;
            break;
        case kStartExposure:
            ++m_exposure;
            // The next pipe 2 read begins at sample 0 of the new exposure, even if the previous
            // image was not read to its end.
            m_imageSent = 0;
            break;
        default:
            break;
    }
    // A reply nobody has read is overwritten here, so at most one is ever pending.
    m_reply.assign(7, 0);
    m_reply[0] = 7;
    m_reply[1] = sequence;
    m_reply[2] = kAcknowledge;
    for (int i = 0; i < 4; ++i) m_reply[3 + i] = static_cast<uint8_t>(result >> (8 * i));
    m_replyWithheld = false;
    auto fault = m_faults.find(code);
    if (fault == m_faults.end()) return;
    // The cast wraps the number, so sequence 255 is answered with 0.
    if (fault->second == Fault::WrongSequence) m_reply[1] = static_cast<uint8_t>(sequence + 1);
    if (fault->second == Fault::NotAcknowledged) m_reply[2] = 0x15;
    if (fault->second == Fault::NoReply) m_replyWithheld = true;
    m_faults.erase(fault);
}

// The caller must have released m_lock, or the thread that moves the clock could block on this
// camera. A negative time-out counts as zero.
void SimDsi::WaitOut(int timeoutMs) {
    const int64_t end = TheClock().MonotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Raised after the end time is fixed: a test that sees Waiting() and then advances the clock
    // by the full time-out is certain to end this wait.
    ++m_waiting;
    while (TheClock().MonotonicMs() < end && std::chrono::steady_clock::now() < realEnd) std::this_thread::yield();
    --m_waiting;
}

bool SimDsi::Control(uint32_t code, const uint8_t* in, size_t inLen, uint8_t* out, size_t outLen, size_t* returned,
                     int timeoutMs) {
    *returned = 0;
    std::unique_lock<std::mutex> lk(m_lock);
    if (!m_open) return false;
    if (code == kWriteCode) {
        // the packet travels in the output buffer
        if (inLen != 0 || !out || outLen < 3 || outLen > 7 || out[0] != outLen) {
            // Byte 0 has to repeat the packet length, from 3 without an argument to 7 with four
            // argument bytes.
            ++m_bad;
            return false;
        }
        std::vector<uint8_t> packet(out, out + outLen);
        m_packets.push_back(Packet{packet, TheClock().MonotonicMs()});
        Answer(packet);
        // The callback is copied under the lock and called after the unlock, because it may call
        // back into this camera and m_lock is not recursive.
        const std::function<void(int)> onPacket = m_onPacket;
        lk.unlock();
        if (onPacket) onPacket(packet[2]);
        return true;
    }
    if (code != kReadCode || inLen != 4 || !in || !out) {
        ++m_bad;
        return false;
    }
    const uint32_t pipe = LittleEndian(in, 4);
    // Logged before the outcome is known, so a read that fails stays in the record with 0 bytes
    // delivered.
    m_reads.push_back(PipeRead{pipe, outLen, timeoutMs, TheClock().MonotonicMs(), 0});
    const size_t readIndex = m_reads.size() - 1;
    if (pipe == 1) {
        if (m_reply.empty() || m_replyWithheld) {
            // the caller waits its time-out for the reply
            m_reply.clear();
            lk.unlock();
            if (timeoutMs > 0) TheClock().SleepMs(timeoutMs);
            return false;
        }
        // The 7-byte reply is padded with zeros to 64 bytes, or cut to a smaller buffer. A 5-byte
        // read gets the first five bytes and the rest is dropped, since the reply is cleared
        // below.
        const size_t n = std::min(outLen, std::max(m_reply.size(), kReplyBytes));
        std::memset(out, 0, n);
        std::memcpy(out, m_reply.data(), std::min(n, m_reply.size()));
        m_reply.clear();
        *returned = n;
        m_reads[readIndex].delivered = n;
        return true;
    }
    if (pipe != 2) {
        ++m_bad;
        return false;
    }
    if (m_exposure == 0 || m_imageFault == ImageFault::Nothing) {
        lk.unlock();
        WaitOut(timeoutMs);
        return false;
    }
    // The limit applies to each read, not to the whole image: with a limit of 100, two reads of
    // 512 move 100 bytes each.
    const size_t n = m_imageFault == ImageFault::Short ? std::min(outLen, m_imageLimit) : outLen;
    for (size_t i = 0; i < n; ++i) {
        // Counting from the bytes already sent lets a read end in the middle of a sample. Exposure
        // 1 opens with 0x9E, and a following read would start with 0x37.
        const size_t byte = m_imageSent + i;
        const uint16_t sample = Sample(m_exposure, byte / 2);
        out[i] = static_cast<uint8_t>(byte % 2 == 0 ? sample >> 8 : sample & 0xFF);
    }
    m_imageSent += n;
    *returned = n;
    m_reads[readIndex].delivered = n;
    return true;
}

std::vector<SimDsi::Packet> SimDsi::Packets() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_packets;
}

std::vector<int> SimDsi::Commands() const {
    std::lock_guard<std::mutex> lk(m_lock);
    std::vector<int> codes;
    for (const Packet& p : m_packets) codes.push_back(p.bytes[2]);
    return codes;
}

std::vector<uint32_t> SimDsi::ArgsOf(int code) const {
    std::lock_guard<std::mutex> lk(m_lock);
    std::vector<uint32_t> args;
    for (const Packet& p : m_packets)
        if (p.bytes[2] == code) args.push_back(LittleEndian(p.bytes.data() + 3, p.bytes.size() - 3));
    return args;
}

std::vector<SimDsi::PipeRead> SimDsi::PipeReads() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_reads;
}

int SimDsi::BadRequests() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_bad;
}

bool SimDsi::IsOpen() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_open;
}

int SimDsi::Opens() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_opens;
}

int SimDsi::Exposures() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_exposure;
}

void SimDsi::ClearRecords() {
    std::lock_guard<std::mutex> lk(m_lock);
    // Only the logs and the bad-request count are reset; a pending reply, waiting faults and the
    // exposure number stay.
    m_packets.clear();
    m_reads.clear();
    m_bad = 0;
}

void SimDsi::SetTemperatureRaw(uint16_t raw) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_temperature = raw;
}

void SimDsi::SetStatusByte(uint8_t value) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_status = value;
}

void SimDsi::SetPollResult(uint32_t value) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_poll = value;
}

void SimDsi::FaultNextReply(int code, Fault fault) {
    std::lock_guard<std::mutex> lk(m_lock);
    // A second fault set for the same command before its reply replaces the first.
    m_faults[code] = fault;
}

void SimDsi::SetOnPacket(std::function<void(int code)> onPacket) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_onPacket = std::move(onPacket);
}

void SimDsi::SetImageFault(ImageFault fault, size_t limitBytes) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_imageFault = fault;
    m_imageLimit = limitBytes;
}

}  // namespace devio
