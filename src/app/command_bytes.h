// The one-byte command server's protocol, without sockets: a connection's
// bytes are split into commands, and each command is carried out on what the
// host gives and answered with one reply byte.
//
// A client sends one command byte and gets exactly one reply byte; command 15
// (set the lock position) carries x and y as unsigned 16-bit little-endian
// values. Reading never waits: complete commands are served in the order they
// came; bytes that follow a complete command 15 in the same read are thrown
// away; coordinates that do not arrive within kCoordinateWaitMs are given up
// (the command is answered 0 and does nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>
#include <wx/string.h>

// The port of the command server: 4299 + the instance number.
constexpr unsigned kCommandServerBasePort = 4299;

// One command as read from a connection.
struct ByteCommand {
    unsigned char code = 0;
    unsigned x = 0;  // command 15 only
    unsigned y = 0;
    bool expired = false;  // command 15 whose coordinates never came
};

class CommandByteReader {
public:
    static constexpr int64_t kCoordinateWaitMs = 2000;
    static constexpr unsigned char kSetLockPosition = 15;

    // The bytes of one read, received at nowMs.
    void Feed(const unsigned char* bytes, size_t count, int64_t nowMs);
    // Turns a command 15 waiting for its coordinates since kCoordinateWaitMs
    // or longer into an expired command.
    void Expire(int64_t nowMs);
    // Takes the oldest complete command; false when there is none.
    bool Next(ByteCommand* command);
    // A command 15 is waiting for its coordinates.
    bool Waiting() const { return m_partialStarted; }

private:
    std::deque<ByteCommand> m_ready;
    std::vector<unsigned char> m_partial;  // command 15's coordinate bytes so far
    bool m_partialStarted = false;
    int64_t m_partialSince = 0;
};

// What the commands read and drive: the main window, its guider and camera.
class CommandServerHost {
public:
    virtual ~CommandServerHost() = default;
    // 0 none, 1 guiding paused, 2 full pause.
    virtual void SetPaused(int type) = 0;
    // True on failure.
    virtual bool Dither(double amount, bool raOnly) = 0;
    virtual bool IsDitherRaOnly() = 0;
    // ms; 0 without a camera.
    virtual int CurrentExposureDuration() = 0;
    virtual bool IsGuiding() = 0;
    // The guider's smoothed distance, pixels.
    virtual double AvgDistance() = 0;
    // True on failure.
    virtual bool AutoSelect() = 0;
    // True on failure.
    virtual bool BeginLooping() = 0;
    // True when no star could be selected there.
    virtual bool SelectStarAndLock(double x, double y) = 0;
    // The guider's pause type; returns the previous one.
    virtual int SetGuiderPaused(int type) = 0;
    // True on failure.
    virtual bool FlipRACal() = 0;
    // The state as reported to clients (0-4, 100 paused, 101 looping).
    virtual int ExposedStateCode() = 0;
    virtual void StopCapturing() = 0;
    // True when guiding cannot start.
    virtual bool StartGuiding() = 0;
    virtual int GuiderState() = 0;
    virtual bool CaptureActive() = 0;
    virtual int FrameCounter() = 0;
    virtual void ResetGuider(bool fullReset) = 0;
    virtual void SetStatusText(const wxString& text) = 0;
};

// Carries out one command; returns the reply byte. Mounts and the camera are
// the global devices.
unsigned char ServeCommand(CommandServerHost& host, const ByteCommand& command);
