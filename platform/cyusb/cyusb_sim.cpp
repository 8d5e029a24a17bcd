/*
 * Simulates one camera at index 0 that goes through three phases. In Raw it takes vendor requests
 * until a certain firmware write sends it Away; polls of DeviceCount then bring it back as Final,
 * where bulk transfers work. There each valid command packet prepares one reply, and the next bulk
 * read collects it. Traffic is recorded for tests to inspect, and one lock guards the simulated
 * state because commands may come from several threads.
 */
#include "cyusb/cyusb_sim.h"

#include <algorithm>
#include <cstring>

#include "core/vez_clock.h"

namespace cyusb {

namespace {

const uint16_t kCpuControl = 0xE600;
const uint8_t kFirmwareLoad = 0xA0;
const long kReplyBytes = 512;
const long kScanLineBytes = 4608;
const uint16_t kCmdGetInfo = 2;
const uint16_t kCmdSetRegister = 3;
const uint16_t kCmdGetRegister = 4;
const uint16_t kCmdStartExposure = 6;
const uint16_t kCmdGetState = 8;
const uint16_t kCmdScanLine = 10;
const uint16_t kCmdGetFrame = 20;

// Stores the low byte first, so 0x1234 becomes 34 12. A word that would run past the end is
// dropped, which lets SetReplyWord name an offset beyond a short reply.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    if (offset + 1 >= bytes.size()) return;
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

SimStarfishBus::SimStarfishBus(const Options& options)
    : m_options(options),
      m_phase(options.runningFirmware ? Phase::Final : Phase::Raw),
      m_awayCounts(options.countsWhileAway) {}

bool SimStarfishBus::PresentLocked() {
    return m_phase != Phase::Away;
}

// Polling is what makes time pass for an absent device. With countsWhileAway at 2, the first two
// polls return 0 and the third returns 1 and switches to Final.
int SimStarfishBus::DeviceCount(const Guid&) {
    standin::CallLog::Scope call(m_calls, "DeviceCount");
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_phase == Phase::Away) {
        if (m_options.neverComesBack) return 0;
        if (m_awayCounts > 0) {
            --m_awayCounts;
            return 0;
        }
        m_phase = Phase::Final;
    }
    return 1;
}

bool SimStarfishBus::Identity(int index, uint16_t* vendor, uint16_t* product, uint16_t* release) {
    standin::CallLog::Scope call(m_calls, "Identity", index);
    std::lock_guard<std::mutex> lock(m_lock);
    // The product reported below depends on the phase: Final sets the lowest bit, so a raw product
    // of 0x10 is seen as 0x11 once the firmware runs.
    if (index != 0 || !PresentLocked()) return false;
    *vendor = m_options.vendor;
    *product = m_phase == Phase::Final ? (m_options.rawProduct | 1) : m_options.rawProduct;
    *release = m_options.release;
    return true;
}

bool SimStarfishBus::Reset(int index) {
    standin::CallLog::Scope call(m_calls, "Reset", index);
    std::lock_guard<std::mutex> lock(m_lock);
    if (index != 0 || !PresentLocked()) return false;
    // A reset is only counted; phase, registers and configuration stay as they are.
    ++m_resets;
    return true;
}

int SimStarfishBus::ConfigCount(int) {
    return 1;
}

int SimStarfishBus::ConfigValue(int) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_config;
}

bool SimStarfishBus::SetConfig(int index, int value) {
    standin::CallLog::Scope call(m_calls, "SetConfig", index, value);
    std::lock_guard<std::mutex> lock(m_lock);
    m_config = value;
    return true;
}

int SimStarfishBus::EndPointCount(int) {
    return 3;
}

bool SimStarfishBus::VendorWrite(int index, uint8_t request, uint16_t value, uint16_t windex, const uint8_t* data,
                                 long length) {
    standin::CallLog::Scope call(m_calls, "VendorWrite", index, request, value, windex, length);
    std::lock_guard<std::mutex> lock(m_lock);
    // Vendor requests are taken only before the firmware runs. A refused one appears in the call
    // log but not among the vendor requests.
    if (index != 0 || m_phase != Phase::Raw) return false;
    m_vendorRequests.push_back(VendorRequest{request, value, windex, std::vector<uint8_t>(data, data + length)});
    // Only a single zero byte written to this address ends the Raw phase. A byte of 1 there, or a
    // load to another address, is recorded and changes nothing else.
    if (request == kFirmwareLoad && value == kCpuControl && length == 1 && data[0] == 0) m_phase = Phase::Away;
    return true;
}

// A packet is a row of 16-bit words, low byte first: marker, command, length in bytes, parameters,
// and the sum of all words before it. Command 2 without parameters is 0x6663, 0x0002, 0x0008,
// 0x666D.
bool SimStarfishBus::ParsePacket(const uint8_t* data, long length, Packet* packet) {
    // The accepted lengths leave room for 0, 1, 2 or 4 parameters. They also guarantee at least
    // four whole words, which the fixed indexes below need.
    if (length != 8 && length != 10 && length != 12 && length != 16) return false;
    std::vector<uint16_t> words(length / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (words[0] != 0x6663 || words[2] != length) return false;
    uint16_t sum = 0;
    // The sum wraps at 16 bits and leaves out the last word, which holds the expected value.
    for (size_t i = 0; i + 1 < words.size(); ++i) sum = static_cast<uint16_t>(sum + words[i]);
    if (sum != words.back()) return false;
    packet->command = words[1];
    packet->params.assign(words.begin() + 3, words.end() - 1);
    packet->bytes.assign(data, data + length);
    return true;
}

long SimStarfishBus::BulkOut(int index, const uint8_t* data, long length, unsigned) {
    standin::CallLog::Scope call(m_calls, "BulkOut", index, length);
    std::lock_guard<std::mutex> lock(m_lock);
    if (index != 0 || m_phase != Phase::Final) return -1;
    Packet packet;
    // Data that is not a valid packet is kept as an image chunk and reported as fully sent. It
    // prepares no reply and leaves a waiting one in place.
    if (!ParsePacket(data, length, &packet)) {
        m_image.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        return length;
    }
    packet.thread = std::this_thread::get_id();
    packet.ms = TheClock().MonotonicMs();
    // A command from another thread while a reply is still uncollected means two exchanges
    // overlapped. The flag stays set from then on, even through ClearRecords.
    if (m_replyDue && m_replyThread != packet.thread) m_interleaved = true;
    m_packets.push_back(packet);

    m_replyDue = true;
    m_replyThread = packet.thread;
    m_frameDue = packet.command == kCmdGetFrame;
    // The reply is built from zeros each time, so a new command replaces one that was not read.
    m_reply.assign(packet.command == kCmdScanLine ? kScanLineBytes : kReplyBytes, 0);
    // The first two words, marker and command, are echoed, so answers start at byte 4.
    std::copy(data, data + 4, m_reply.begin());
    const std::vector<uint16_t>& p = packet.params;
    switch (packet.command) {
        case kCmdSetRegister:
            if (p.size() >= 2) m_registers[p[0]] = p[1];
            break;
        case kCmdGetRegister:
            // A register that was not set before reads as 0.
            if (!p.empty()) PutWord(m_reply, 4, m_registers[p[0]]);
            break;
        case kCmdStartExposure:
            m_busyLeft = m_busyPolls;
            break;
        case kCmdGetState:
            // The state is written before the count drops, so a count of 2 answers 1, 1, 0. A
            // negative count is not lowered and stays busy for good.
            PutWord(m_reply, 4, m_busyLeft != 0 ? 1 : 0);
            if (m_busyLeft > 0) --m_busyLeft;
            break;
        // The 4608 bytes hold 12 leading bytes and 2298 samples; the last sample, at byte 4606,
        // reads 2298.
        case kCmdScanLine:
            // sample i of the line after byte 12 reads i + 1
            for (size_t i = 12; i + 1 < m_reply.size(); i += 2)
                PutWord(m_reply, i, static_cast<uint16_t>((i - 12) / 2 + 1));
            break;
        case kCmdGetInfo:
        default:
            break;
    }
    // Words set by a test go in last, so they override computed answers and even the echoed
    // header.
    auto words = m_replyWords.find(packet.command);
    if (words != m_replyWords.end())
        for (const auto& w : words->second) PutWord(m_reply, static_cast<size_t>(w.first), w.second);
    return length;
}

long SimStarfishBus::BulkIn(int index, uint8_t* data, long length, unsigned timeoutMs) {
    standin::CallLog::Scope call(m_calls, "BulkIn", index, length);
    std::lock_guard<std::mutex> lock(m_lock);
    // Time-out and length are noted before the checks, so reads that fail are recorded as well.
    m_inTimeout = timeoutMs;
    m_bulkInLengths.push_back(length);
    if (index != 0 || m_phase != Phase::Final || !m_replyDue) return -1;
    // One command allows one read; a second read without a new command fails with -1.
    m_replyDue = false;
    if (m_frameDue) {
        m_frameDue = false;
        long n = length;
        // A negative limit means no limit. With a limit of 100, a read of 512 bytes returns 100,
        // which plays a transfer cut short.
        if (m_frameByteLimit >= 0 && n > m_frameByteLimit) n = m_frameByteLimit;
        for (long i = 0; i < n; ++i) {
            // Two bytes make one sample, low byte first, so bytes 6 and 7 come from sample 3.
            // Beyond the end of the frame the data is zero.
            const size_t sample = static_cast<size_t>(i / 2);
            const uint16_t v = sample < m_frame.size() ? m_frame[sample] : 0;
            data[i] = static_cast<uint8_t>(i % 2 == 0 ? v & 0xFF : v >> 8);
        }
        return n;
    }
    // A read shorter than the reply gets its beginning, and the rest is lost because the reply no
    // longer counts as due.
    const long n = std::min<long>(length, static_cast<long>(m_reply.size()));
    std::memcpy(data, m_reply.data(), static_cast<size_t>(n));
    return n;
}

std::vector<SimStarfishBus::VendorRequest> SimStarfishBus::VendorRequests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_vendorRequests;
}

std::vector<std::string> SimStarfishBus::ImageChunks() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_image;
}

// Returns a copy made under the lock, as the other record getters do, so a test can go through it
// while transfers continue.
std::vector<SimStarfishBus::Packet> SimStarfishBus::Packets() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_packets;
}

std::vector<uint16_t> SimStarfishBus::Commands() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<uint16_t> commands;
    for (const Packet& p : m_packets) commands.push_back(p.command);
    return commands;
}

std::vector<long> SimStarfishBus::BulkInLengths() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bulkInLengths;
}

int SimStarfishBus::Resets() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_resets;
}

int SimStarfishBus::SelectedConfig() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_config;
}

bool SimStarfishBus::Interleaved() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_interleaved;
}

uint16_t SimStarfishBus::Register(uint16_t reg) const {
    std::lock_guard<std::mutex> lock(m_lock);
    // Looks the register up without creating an entry, which the const method could not do with
    // the index operator.
    auto it = m_registers.find(reg);
    return it == m_registers.end() ? 0 : it->second;
}

// Gives the product of the current phase without an entry in the call log. While the device is
// away it still answers, with the raw product.
uint16_t SimStarfishBus::Product() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_phase == Phase::Final ? (m_options.rawProduct | 1) : m_options.rawProduct;
}

unsigned SimStarfishBus::BulkInTimeoutSeen() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_inTimeout;
}

// Empties the traffic records only. Phase, registers, reset count and a pending reply carry on, so
// a test can drop the start-up traffic and go on with the same device.
void SimStarfishBus::ClearRecords() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_vendorRequests.clear();
    m_image.clear();
    m_packets.clear();
    m_bulkInLengths.clear();
    m_calls.Clear();
}

// Writes the same map as the register command, so the value is what the next read command returns.
void SimStarfishBus::SetRegister(uint16_t reg, uint16_t value) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_registers[reg] = value;
}

void SimStarfishBus::SetBusyPolls(int polls) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_busyPolls = polls;
    // Sets the running count too, so the device is busy at once and not only after the next
    // exposure command.
    m_busyLeft = polls;
}

// The samples serve every later frame read until they are replaced; reading does not use them up.
void SimStarfishBus::SetFrame(const std::vector<uint16_t>& samples, long byteLimit) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_frame = samples;
    m_frameByteLimit = byteLimit;
}

// The offset counts bytes from the start of the reply. The word goes into all later replies to
// this command, while a reply already prepared is not changed.
void SimStarfishBus::SetReplyWord(uint16_t command, int offset, uint16_t value) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_replyWords[command][offset] = value;
}

}  // namespace cyusb
