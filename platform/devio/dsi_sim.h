// A simulated DSI camera behind its USB driver's interface, for tests. It
// takes command packets by the driver's write request ([length, sequence,
// code, argument little-endian]) and answers each on pipe 1 with [length,
// sequence, 6, result little-endian]: the identity (command 20), the bus
// speed (21), the EEPROM size and bytes (30, 31), the status byte (56), the
// temperature (74) and the exposure poll (75); 0 for everything else. After
// each start of an exposure (command 3) pipe 2 carries that exposure's image
// data, Sample(exposure, k) for k = 0, 1, ... as big-endian pairs of bytes.
// A reply can come with a wrong sequence number, without the acknowledge
// byte, or not at all (the read then sleeps its time-out on the injected
// clock); image data can come short or not at all (the read then ends once
// its time-out has passed on the injected clock, which another thread moves).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devio/devio.h"

namespace devio {

class SimDsi : public Device {
public:
    // The driver's requests: write a command packet, read from a pipe.
    static const uint32_t kWriteCode = 2236549;
    static const uint32_t kReadCode = 2236546;

    enum class Fault { WrongSequence, NotAcknowledged, NoReply };
    enum class ImageFault { None, Short, Nothing };

    struct Options {
        std::string sensor = "ICX254AL";  // the sensor name in the EEPROM (at 8: length, then the text)
        bool erasedEeprom = false;        // every EEPROM byte reads 255
        uint8_t identity[4] = {10, 1, 1, 0};
        uint8_t eepromSize = 64;
        uint8_t busSpeed = 1;  // 0 full speed, 1 high speed
        bool opens = true;     // false: the device file cannot be opened
    };
    // The options of a camera with that sensor on that bus.
    static Options Sensor(const std::string& name, uint8_t busSpeed = 1) {
        Options o;
        o.sensor = name;
        o.busSpeed = busSpeed;
        return o;
    }

    struct Packet {
        std::vector<uint8_t> bytes;
        int64_t ms;  // the injected clock's monotonic time
    };
    struct PipeRead {
        uint32_t pipe;
        size_t length;
        int timeoutMs;
        int64_t ms;
        size_t delivered;
    };

    explicit SimDsi(const Options& options);
    SimDsi() : SimDsi(Options()) {}

    bool Open() override;
    void Close() override;
    bool Control(uint32_t code, const uint8_t* in, size_t inLen, uint8_t* out, size_t outLen, size_t* returned,
                 int timeoutMs) override;

    // What the camera has seen.
    std::vector<Packet> Packets() const;
    // The command codes, in order.
    std::vector<int> Commands() const;
    // The argument (little-endian) of each packet of a command, in order.
    std::vector<uint32_t> ArgsOf(int code) const;
    std::vector<PipeRead> PipeReads() const;
    // Requests with another code, or a malformed packet or pipe number.
    int BadRequests() const;
    bool IsOpen() const;
    // A read is waiting for its time-out to pass on the injected clock.
    bool Waiting() const { return m_waiting.load() > 0; }
    int Opens() const;
    int Exposures() const;
    void ClearRecords();

    // What it answers.
    void SetTemperatureRaw(uint16_t raw);
    void SetStatusByte(uint8_t value);
    void SetPollResult(uint32_t value);
    // The next reply to that command comes with the fault (once).
    void FaultNextReply(int code, Fault fault);
    // Every image read from now on: whole, at most limitBytes, or nothing.
    void SetImageFault(ImageFault fault, size_t limitBytes = 0);
    // Called with the code of every packet taken, on the sender's thread.
    void SetOnPacket(std::function<void(int code)> onPacket);

    // Sample k of the image data of exposure n (counted from 1).
    static uint16_t Sample(int exposure, size_t k);

private:
    // Waits until the time-out has passed on the injected clock (and at most
    // ten seconds of real time, so that a test that never moves its clock
    // fails instead of hanging).
    void WaitOut(int timeoutMs);
    void Answer(const std::vector<uint8_t>& packet);
    uint8_t EepromByte(unsigned address) const;

    mutable std::mutex m_lock;
    Options m_options;
    bool m_open = false;
    int m_opens = 0;
    std::vector<Packet> m_packets;
    std::vector<PipeRead> m_reads;
    int m_bad = 0;
    uint16_t m_temperature = 0;
    uint8_t m_status = 0;
    uint32_t m_poll = 100000;
    std::map<int, Fault> m_faults;
    ImageFault m_imageFault = ImageFault::None;
    size_t m_imageLimit = 0;
    // The reply due on pipe 1 (none: empty).
    std::vector<uint8_t> m_reply;
    bool m_replyWithheld = false;
    // The exposure whose image data pipe 2 carries, and the bytes sent of it.
    int m_exposure = 0;
    size_t m_imageSent = 0;
    std::function<void(int)> m_onPacket;
    std::atomic<int> m_waiting{0};
};

}  // namespace devio
