/*
 * Turns the byte stream of a client connection into whole commands and carries each one out. The
 * reader's Feed queues commands in arrival order and holds back only a command 15 that still lacks
 * coordinate bytes; Expire closes a wait that has run too long, and Next drains the queue.
 * ServeCommand then maps a command code to calls on the host or the global devices and yields the
 * reply byte. The reader takes its time from the caller and keeps no clock of its own.
 */
#include "app/command_bytes.h"

#include "app/dither.h"
#include "cameras/cam_simulator.h"
#include "cameras/camera.h"
#include "core/debuglog.h"
#include "core/guidinglog.h"
#include "core/vez_error.h"
#include "mount/mount.h"

// ---------------------------------------------------------------- reading

void CommandByteReader::Feed(const unsigned char* bytes, size_t count, int64_t nowMs) {
    // An overdue wait is closed before the new bytes are looked at; otherwise the first byte of a
    // later command would be swallowed as a coordinate.
    Expire(nowMs);
    size_t i = 0;
    while (i < count) {
        // The waiting state outlives the call, so coordinates may be split over reads: 15 and 0x2C
        // in one read, then 0x01 0x64 0x00 in the next, still make one command.
        if (m_partialStarted) {
            while (i < count && m_partial.size() < 4) m_partial.push_back(bytes[i++]);
            // The bytes so far and the start time stay as they are, so a slow trickle of bytes
            // does not extend the time limit.
            if (m_partial.size() < 4) return;
            ByteCommand c;
            c.code = kSetLockPosition;
            // The low byte comes first: 0x2C 0x01 gives 44 + 256 = 300. Two bytes limit each value
            // to 0 through 65535.
            c.x = m_partial[0] | (m_partial[1] << 8);
            c.y = m_partial[2] | (m_partial[3] << 8);
            m_ready.push_back(c);
            m_partial.clear();
            m_partialStarted = false;
            // The rest of this read is thrown away.
            return;
        }
        const unsigned char b = bytes[i++];
        if (b == kSetLockPosition) {
            m_partialStarted = true;
            m_partialSince = nowMs;
            continue;
        }
        ByteCommand c;
        c.code = b;
        m_ready.push_back(c);
    }
}

// The overdue command is queued, not discarded, so that it still passes through ServeCommand and
// the client gets its one reply. The limit is inclusive: a wait of 1999 ms goes on, one of 2000 ms
// ends.
void CommandByteReader::Expire(int64_t nowMs) {
    if (!m_partialStarted || nowMs - m_partialSince < kCoordinateWaitMs) return;
    ByteCommand c;
    c.code = kSetLockPosition;
    c.expired = true;
    m_ready.push_back(c);
    m_partial.clear();
    m_partialStarted = false;
}

bool CommandByteReader::Next(ByteCommand* command) {
    if (m_ready.empty()) return false;
    *command = m_ready.front();
    m_ready.pop_front();
    return true;
}

// ---------------------------------------------------------------- serving

namespace {

void Processing(const char* word) {
    gDebugLog.LogLine("processing socket request %s", word);
}

void Note(const char* word) {
    gGuidingLog.LogServerCommand(nullptr, word);
}

// The five dither levels sit in two separate code ranges, 3 to 5 and 12 to 13. The 0 for other
// codes is not reached from ServeCommand, which passes just these five.
int MoveLevel(unsigned char code) {
    switch (code) {
        case 3:
            return 1;
        case 4:
            return 2;
        case 5:
            return 3;
        case 12:
            return 4;
        case 13:
            return 5;
        default:
            return 0;
    }
}

void SetLockPosition(CommandServerHost& host, const ByteCommand& command) {
    // Tested first because an expired command carries x = 0 and y = 0, which would otherwise be
    // taken for a real position.
    if (command.expired) {
        gDebugLog.LogLine("processing socket request SETLOCKPOSITION: coordinates not received within %d ms, dropped",
                          static_cast<int>(CommandByteReader::kCoordinateWaitMs));
        return;
    }
    const int x = static_cast<int>(command.x);
    const int y = static_cast<int>(command.y);
    if (host.SelectStarAndLock(x, y)) {
        gDebugLog.LogLine("processing socket request SETLOCKPOSITION for (%d, %d) failed", x, y);
        return;
    }
    gDebugLog.LogLine("processing socket request SETLOCKPOSITION for (%d, %d) succeeded", x, y);
    host.SetStatusText(wxString::Format("Lock set to %d,%d", x, y));
    gGuidingLog.LogLockPositionSet(nullptr);
}

void ClearCalibrations() {
    if (pMount) pMount->ClearCalibration();
    if (pSecondaryMount) pSecondaryMount->ClearCalibration();
}

void FlipSimulatorCamera() {
    // Both tests must hold: the camera's name and its actual class. A null camera or a failed cast
    // leaves everything as it is.
    if (!pCamera || pCamera->CameraName != "Simulator") return;
    if (Camera_SimClass* sim = dynamic_cast<Camera_SimClass*>(pCamera)) sim->FlipPierSide();
}

}  // namespace

// The reply starts at 0 and stays there for commands that set none, such as pause, stop or a lock
// position. A VezError ends the command with the reply as it was at that moment, so a failed
// dither or a distance request without guiding answers 0.
unsigned char ServeCommand(CommandServerHost& host, const ByteCommand& command) {
    unsigned char reply = 0;
    try {
        switch (command.code) {
            case 1:
            case 112:
                Processing("PAUSE");
                host.SetPaused(1);
                break;
            case 2:
            case 114:
                Processing("RESUME");
                host.SetPaused(0);
                break;
            case 3:
            case 4:
            case 5:
            case 12:
            case 13: {
                Processing("MOVEn");
                if (host.Dither(DitherAmountForLevel(MoveLevel(command.code)), host.IsDitherRaOnly()))
                    throw ERROR_INFO("dither failed");
                // The reply is the exposure in whole seconds: 2500 ms gives 2. A result of 0, as
                // from 500 ms, is raised to 1 because 0 already means that the dither failed.
                reply = static_cast<unsigned char>(host.CurrentExposureDuration() / 1000);
                if (reply == 0) reply = 1;
                break;
            }
            case 10: {
                Processing("REQDIST");
                if (!host.IsGuiding()) throw ERROR_INFO("cannot request distance if not guiding");
                const double d = host.AvgDistance();
                // The distance goes out in hundredths of a pixel, cut off rather than rounded: 1.5
                // gives 150. The limit is tested before the cast, since converting a double beyond
                // the byte's range is undefined.
                reply = d > 2.55 ? 255 : static_cast<unsigned char>(d * 100.0);
                gDebugLog.LogLine("SOCKSVR: Sending pixel error of %.2f", reply / 100.0);
                break;
            }
            case 14: {
                Processing("AUTOFINDSTAR");
                const bool failed = host.AutoSelect();
                reply = failed ? 0 : 1;
                // Looping starts only once a star was found, and its own result does not alter the
                // reply.
                if (!failed) host.BeginLooping();
                Note("AUTO FIND STAR");
                break;
            }
            case 15:
                SetLockPosition(host, command);
                break;
            case 16: {
                Processing("FLIPRACAL");
                // The guider is held paused while the calibration is turned. The earlier pause
                // type is put back whether the flip succeeds or reports failure, so a full pause
                // (2) does not end up as a lesser one.
                const int previous = host.SetGuiderPaused(1);
                reply = 1;
                if (host.FlipRACal()) reply = 0;
                host.SetGuiderPaused(previous);
                Note("FLIP RA CAL");
                break;
            }
            case 17:
                Processing("GETSTATUS");
                reply = static_cast<unsigned char>(host.ExposedStateCode());
                break;
            case 18:
                Processing("STOP");
                host.StopCapturing();
                Note("STOP");
                break;
            case 19:
                Processing("LOOP");
                host.BeginLooping();
                Note("LOOP");
                break;
            case 20: {
                Processing("STARTGUIDING");
                // The outcome goes only to the debug log; the client gets 0 either way and can ask
                // for the state with command 17.
                const bool failed = host.StartGuiding();
                gDebugLog.LogLine("StartGuiding returned %d, guider state is %d", failed ? 1 : 0, host.GuiderState());
                Note("START GUIDING");
                break;
            }
            case 21:
                Processing("LOOPFRAMECOUNT");
                if (host.CaptureActive()) {
                    const int frames = host.FrameCounter();
                    // The count is clamped to the byte: 300 frames answer 255 and a negative count
                    // 0. Without an active capture the reply is 0 too.
                    reply = frames > 255 ? 255 : static_cast<unsigned char>(frames < 0 ? 0 : frames);
                }
                break;
            case 22:
                Processing("CLEARCAL");
                ClearCalibrations();
                Note("CLEAR CAL");
                break;
            case 23:
                Processing("flip camera simulator");
                FlipSimulatorCamera();
                break;
            case 24:
                Processing("deselect");
                host.ResetGuider(true);
                break;
            default:
                gDebugLog.LogLine("SOCKSVR: Unknown command char received from client: %d", command.code);
                reply = 1;
                break;
        }
    } catch (const VezError&) {
        // Logged when raised; the reply keeps its value.
    }
    return reply;
}
