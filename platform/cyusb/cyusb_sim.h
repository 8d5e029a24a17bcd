// A simulated Starfish camera on the USB bus, for tests. It starts as a raw
// device (no firmware) that takes its 8051 image by vendor writes (request
// 0xA0 at the load address); when the CPU control register 0xE600 is written
// 0 it drops off the bus and comes back with its product ID | 1. It then takes
// its processor image as text lines on bulk-out, and answers command packets
// with 512-byte replies on bulk-in (4608 bytes for a scan line, the frame for
// a frame request).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cyusb/cyusb.h"
#include "standin/standin.h"

namespace cyusb {

class SimStarfishBus : public Bus {
public:
    struct Options {
        uint16_t vendor = 0x1887;
        uint16_t rawProduct = 2;  // 2 guider, 6 IBIS 1300, 8 PRO 4M
        uint16_t release = 0x1234;
        bool runningFirmware = false;  // enumerates with its final product from the start
        bool neverComesBack = false;   // stays off the bus once its 8051 starts
        int countsWhileAway = 0;       // device counts that still find nothing after it drops off
    };
    struct VendorRequest {
        uint8_t request;
        uint16_t value;
        uint16_t index;
        std::vector<uint8_t> data;
    };
    struct Packet {
        uint16_t command;
        std::vector<uint16_t> params;
        std::vector<uint8_t> bytes;
        std::thread::id thread;
        int64_t ms;  // the injected clock's monotonic time
    };

    explicit SimStarfishBus(const Options& options);
    SimStarfishBus() : SimStarfishBus(Options()) {}

    int DeviceCount(const Guid& guid) override;
    bool Identity(int index, uint16_t* vendor, uint16_t* product, uint16_t* release) override;
    bool Reset(int index) override;
    int ConfigCount(int index) override;
    int ConfigValue(int index) override;
    bool SetConfig(int index, int value) override;
    int EndPointCount(int index) override;
    bool VendorWrite(int index, uint8_t request, uint16_t value, uint16_t windex, const uint8_t* data,
                     long length) override;
    long BulkOut(int index, const uint8_t* data, long length, unsigned timeoutMs) override;
    long BulkIn(int index, uint8_t* data, long length, unsigned timeoutMs) override;

    // What the device has seen.
    std::vector<VendorRequest> VendorRequests() const;
    std::vector<std::string> ImageChunks() const;
    std::vector<Packet> Packets() const;
    std::vector<uint16_t> Commands() const;
    std::vector<long> BulkInLengths() const;
    int Resets() const;
    int SelectedConfig() const;
    // A packet arrived from one thread while another thread's reply was still due.
    bool Interleaved() const;
    uint16_t Register(uint16_t reg) const;
    uint16_t Product() const;
    unsigned BulkInTimeoutSeen() const;
    // Every call the bus took, with its thread and clock time; two calls in
    // flight at once are an overlap the driver harness reports.
    const standin::CallLog& Calls() const { return m_calls; }
    void ClearRecords();

    // What it answers.
    void SetRegister(uint16_t reg, uint16_t value);
    // After each start of an exposure the state reads non-zero this many
    // times, then 0; -1: never 0.
    void SetBusyPolls(int polls);
    // The samples of the next frames (row by row); missing samples read 0. A
    // frame transfer moves at most byteLimit bytes (-1: what is asked).
    void SetFrame(const std::vector<uint16_t>& samples, long byteLimit = -1);
    // A 16-bit little-endian value at a byte offset of every reply to a command.
    void SetReplyWord(uint16_t command, int offset, uint16_t value);

private:
    enum class Phase { Raw, Away, Final };
    static bool ParsePacket(const uint8_t* data, long length, Packet* packet);
    bool PresentLocked();

    standin::CallLog m_calls;
    mutable std::mutex m_lock;
    Options m_options;
    Phase m_phase;
    int m_awayCounts;
    int m_config = 1;
    int m_resets = 0;
    unsigned m_inTimeout = 0;
    std::vector<VendorRequest> m_vendorRequests;
    std::vector<std::string> m_image;
    std::vector<Packet> m_packets;
    std::vector<long> m_bulkInLengths;
    std::map<uint16_t, uint16_t> m_registers;
    std::map<uint16_t, std::map<int, uint16_t>> m_replyWords;
    int m_busyPolls = 0;
    int m_busyLeft = 0;
    std::vector<uint16_t> m_frame;
    long m_frameByteLimit = -1;
    // The reply due, and for whom.
    std::vector<uint8_t> m_reply;
    bool m_frameDue = false;
    bool m_replyDue = false;
    std::thread::id m_replyThread;
    bool m_interleaved = false;
};

}  // namespace cyusb
