// The Starfish client's command interface: one packet of 16-bit words per
// command on bulk-out, one reply on bulk-in, frames as one bulk-in transfer
// followed by the corrections of the camera kind.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cameras/fc_cam_state.h"
#include "cameras/fc_image.h"
#include "core/vez_clock.h"

namespace FcCamSpace {

namespace {

// Turns each client call into one checksummed packet on bulk-out and, where a reply is due, one
// read into the shared reply buffer, from which the result words are picked by byte offset. The
// camera number only gates a call and selects the camera kind; the traffic goes to the single
// device held in Client(). Settings kept there link the calls: the integration time decides
// whether rows carry reference columns, and that flag changes the region sent and the way a frame
// is read. A frame is taken by starting an exposure, polling the state until it is 0, then
// fetching. Calibrations drive that same public sequence.
const uint16_t kPacketMagic = 0x6663;
const long kReplyBytes = 512;
// Upper limit for one scan-line read, further capped by the reply buffer. With the 12 bytes ahead
// of the samples it leaves room for at most (4608 - 12) / 2 = 2298 samples.
const long kScanLineBytes = 4608;
const long kScanLineQueueBytes = 1024;
const size_t kScanLineData = 12;  // byte of the first sample of a scan-line reply
// Slept after each state query, so a caller can poll in a bare loop without flooding the bus.
const int kPollSleepMs = 10;
// A calibration waits for the state at most this long.
const int64_t kCalibrationWaitMs = 20000;

// These values go out as the second word of a packet, so they are part of the protocol: the gaps
// must stay and an entry must not be renumbered.
enum Command : uint16_t {
    kNop = 0,
    kRst = 1,
    kGetInfo = 2,
    kSetRegister = 3,
    kGetRegister = 4,
    kSetIntegrationTime = 5,
    kStartExposure = 6,
    kAbortExposure = 7,
    kGetState = 8,
    kSetTestPattern = 9,
    kRdScanLine = 10,
    kSetRoi = 12,
    kSetBin = 13,
    kSetRelay = 14,
    kClearRelay = 15,
    kPulseRelay = 16,
    kSetTemperature = 18,
    kGetTemperature = 19,
    kGetRawFrame = 20,
    kTurnOffCooler = 21,
    kSetReadMode = 22,
    kSetCameraGain = 23,
    kSetCameraOffset = 24,
    kSetGuiderIntegrationTime = 25,
    kStartGuiderExposure = 26,
    kAbortGuiderExposure = 27,
    kGetGuiderState = 28,
    kGetBlackPedestal = 29,
    kSetCameraProperty = 32,
};

// The 16-bit wrapping sum of the words before the checksum.
uint16_t PacketChecksum(const uint16_t* words, int count) {
    // The cast back to 16 bits after each addition gives the wrap. A packet without parameters for
    // command 0 sums 0x6663 + 0 + 8 = 0x666B.
    uint16_t sum = 0;
    for (int i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + words[i]);
    return sum;
}

// Sends one command with 0, 1, 2 or 4 parameter words.
void SendPacket(uint16_t command, std::initializer_list<uint16_t> params) {
    // Eight words are the largest packet: magic, command, length, four parameters and checksum.
    // More than four parameters would overrun this array and the 16-byte one below.
    uint16_t words[8];
    int n = 0;
    words[n++] = kPacketMagic;
    words[n++] = command;
    // The length counts the whole packet in bytes, including the three leading words and the
    // checksum. One parameter gives (1 + 4) * 2 = 10 bytes, which matches the five words sent.
    words[n++] = static_cast<uint16_t>((params.size() + 4) * 2);
    for (uint16_t p : params) words[n++] = p;
    // Here n is both the number of words summed and the index of the checksum, so it may only be
    // incremented afterwards.
    words[n] = PacketChecksum(words, n);
    ++n;
    uint8_t bytes[16];
    for (int i = 0; i < n; ++i) {
        // Words are split by hand, low byte first, so the wire order does not depend on the host:
        // the magic 0x6663 leaves as 63 66.
        bytes[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    long len = 2 * n;
    if (Client().device) Client().device->BulkOut(bytes, &len);
}

// Reads a reply of at most the reply buffer's size; the bytes read.
long ReadReply(long length) {
    // The requested length is only a ceiling. The call overwrites len with the bytes moved, and a
    // missing device or a failed transfer is reported as 0.
    long len = std::min<long>(length, sizeof Client().reply);
    if (!Client().device || !Client().device->BulkIn(Client().reply, &len)) return 0;
    return len;
}

// For commands whose reply is a short block. The reply is read even when the caller ignores it, so
// that it does not stay in the pipe and get taken for the answer to the next command. Frame and
// scan-line requests use SendPacket directly because they read their data differently.
void Exchange(uint16_t command, std::initializer_list<uint16_t> params) {
    SendPacket(command, params);
    ReadReply(kReplyBytes);
}

// Joins two reply bytes, low byte first: 34 12 gives 0x1234. The buffer is shared by all commands,
// so a result must be fetched before the next exchange overwrites it.
uint16_t ReplyWord(size_t offset) {
    return static_cast<uint16_t>(Client().reply[offset] | (Client().reply[offset + 1] << 8));
}

// The kind is the final product id of the camera's entry; an unknown camera number gives 0.
uint16_t KindOf(int camNum) {
    const CameraEntry* e = EntryOf(camNum);
    return e ? e->camFinalProduct : 0;
}

// One bulk-in transfer into samples; the bytes moved.
long ReadSamples(uint16_t* samples, size_t bytes) {
    // The caller's buffer is filled directly, so it must have room for the full byte count asked
    // for. A null buffer, a missing device and a failed transfer each return 0.
    long len = static_cast<long>(bytes);
    if (!Client().device || !samples || !Client().device->BulkIn(reinterpret_cast<uint8_t*>(samples), &len)) return 0;
    return len;
}

// Reads a frame already requested and runs the corrections of the camera
// kind; with full, also the PRO normalisation, its log line and the software
// filter. The bytes the transfer moved.
long ReadFrame(int camNum, int rows, int columns, uint16_t* buffer, bool full) {
    ClientState& s = Client();
    const size_t plain = static_cast<size_t>(rows) * columns * 2;
    long bytes = 0;
    const uint16_t kind = KindOf(camNum);
    // The order of these tests matters. A PRO frame read with full never takes the
    // reference-column path, while one read without full falls through to the last two branches.
    // IBIS is handled alike in both cases.
    if (kind == kProductPro && full) {
        bytes = ReadSamples(buffer, plain);
        WriteLogLine("   read - %d bytes\n", static_cast<int>(bytes));
        if (s.proNormalize) fcImage_PRO_doFullFrameColLevelNormalization(buffer, columns, rows);
    } else if (kind == kProductIbis) {
        bytes = ReadSamples(buffer, plain);
        fcImage_IBIS_correctColumns(buffer, columns, rows);
    } else if (s.settings.extraColumns) {
        // In this mode each row arrives with kReferenceColumns extra samples, more than the
        // caller's buffer is sized for, so the frame goes through the work buffer first.
        const size_t stride = static_cast<size_t>(columns) + kReferenceColumns;
        const size_t wide = static_cast<size_t>(rows) * stride * 2;
        // a frame larger than the work buffer is not read
        if (!s.workBuffer || wide > kWorkBufferBytes) return 0;
        bytes = ReadSamples(s.workBuffer.get(), wide);
        // Levelling gets the stride as its width, so it sees the rows with their reference columns
        // still in place. It therefore has to run before the copy into the narrower caller's
        // buffer.
        fcImage_levelRows(s.workBuffer.get(), static_cast<int>(stride), rows);
        const CameraSettings& c = s.settings;
        // The region is the one stored by fcUsb_cmd_setRoi, without the reference columns. The
        // sample count comes from the bytes that really arrived, not from the size requested, so a
        // short transfer is passed on as such.
        fcImage_copyRoi(c.roiLeft, c.roiTop, c.roiRight, c.roiBottom, s.workBuffer.get(),
                        static_cast<size_t>(bytes) / 2, buffer, rows, columns);
    } else {
        bytes = ReadSamples(buffer, plain);
    }
    // The filter works on the caller's buffer, so it comes after the corrections above and sees
    // the final rows x columns layout.
    if (full && s.settings.imageFilter != 0) fcImage_filter(s.settings.imageFilter, rows, columns, buffer);
    // In reference-column mode this counts the wide rows as transferred, so it is larger than the
    // image handed to the caller.
    return bytes;
}

// Copies count samples (one more when odd; none when last < first) from a
// scan-line reply of replyBytes, at most what the reply holds.
void CopyScanLine(UInt16 first, UInt16 last, long replyBytes, UInt16* lineBuffer) {
    // Both ends are inclusive, and an odd count is rounded up, so lineBuffer needs room for one
    // sample more than the span. For 10 to 14 the count is 5, raised to 6; if the reply has only
    // 20 bytes, (20 - 12) / 2 = 4 samples are copied. A reply of 12 bytes or fewer copies nothing.
    if (last < first || !lineBuffer) return;
    size_t count = static_cast<size_t>(last - first) + 1;
    if (count % 2 != 0) ++count;
    const size_t held = replyBytes > static_cast<long>(kScanLineData) ? (replyBytes - kScanLineData) / 2 : 0;
    std::memcpy(lineBuffer, Client().reply + kScanLineData, std::min(count, held) * sizeof(UInt16));
}

// Polls the state until it reads 0, or until the calibration wait is over.
void WaitIdle(int camNum) {
    // The loop has no sleep of its own because fcUsb_cmd_getState pauses 10 ms per call. After the
    // time limit it logs and returns normally, so the caller goes on as if the exposure had ended.
    // The monotonic clock keeps the limit independent of changes to the system time.
    const int64_t start = TheClock().MonotonicMs();
    while (FcCamFuncs::fcUsb_cmd_getState(camNum) != 0) {
        if (TheClock().MonotonicMs() - start > kCalibrationWaitMs) {
            WriteLogLine("     camera did not finish the exposure\n");
            return;
        }
    }
}

// Measures the IBIS column table from four dark frames of 10 ms.
void CalibrateIbisColumns(int camNum) {
    // Only the first row of each frame is used: its samples are summed per column into the table,
    // which is then divided by four. Samples of 100, 102, 98 and 104 sum to 404 and leave 101.
    // Without a work buffer the table stays as it was.
    ClientState& s = Client();
    if (!s.workBuffer) return;
    // Setting the time for the dark frames overwrites the stored one, so it is saved here and put
    // back at the end through the same command, which restores both the client's copy and the
    // camera.
    const uint32_t keep = s.settings.integrationTime;
    int32_t* table = IbisColumnTable();
    // The loop below adds to the table, so values from an earlier calibration must be cleared
    // first.
    std::fill(table, table + kIbisColumns, 0);
    FcCamFuncs::fcUsb_cmd_setIntegrationTime(camNum, 10);
    FcCamFuncs::fcUsb_cmd_startExposure(camNum);
    WaitIdle(camNum);  // this frame is not read
    for (int i = 0; i < 4; ++i) {
        FcCamFuncs::fcUsb_cmd_startExposure(camNum);
        WaitIdle(camNum);
        FcCamFuncs::fcUsb_cmd_getRawFrame(camNum, 1024, kIbisColumns, s.workBuffer.get());
        for (int c = 0; c < kIbisColumns; ++c) table[c] += s.workBuffer[c];
    }
    for (int c = 0; c < kIbisColumns; ++c) table[c] /= 4;
    FcCamFuncs::fcUsb_cmd_setIntegrationTime(camNum, keep);
}

}  // namespace

// Takes two exposures at integration time 1 and computes the column offsets from the second, since
// both are read into the same buffer. That buffer belongs to the caller, must hold rows x columns
// samples and is left with the last frame in it. The call blocks for at least two seconds because
// of the pause after each exposure.
void fcImage_PRO_calibrateProCamera(int camNum, UInt16* buffer, int columns, int rows) {
    WriteLogLine("fcImage_PRO_calibrateProCamera\n");
    if (!EntryOf(camNum) || !buffer || columns <= 0 || rows <= 0) return;
    ClientState& s = Client();
    const bool keepNormalize = s.proNormalize;
    const uint32_t keepTime = s.settings.integrationTime;
    // With normalisation on, fcUsb_cmd_getRawFrame would already have altered the columns, and the
    // new offsets would be measured on corrected data. The caller's choice is put back at the end.
    s.proNormalize = false;
    FcCamFuncs::fcUsb_cmd_setIntegrationTime(camNum, 1);
    for (int i = 0; i < 2; ++i) {
        FcCamFuncs::fcUsb_cmd_startExposure(camNum);
        WaitIdle(camNum);
        TheClock().SleepMs(1000);
        FcCamFuncs::fcUsb_cmd_getRawFrame(camNum, static_cast<UInt16>(rows), static_cast<UInt16>(columns), buffer);
    }
    fcImage_PRO_calcColOffsets(buffer, columns, rows);
    FcCamFuncs::fcUsb_cmd_setIntegrationTime(camNum, keepTime);
    s.proNormalize = keepNormalize;
}

// Returns 0 both for an unknown camera number and after the exchange, so the result tells a caller
// nothing about success. The other commands that end in a plain return 0 behave the same way.
int FcCamFuncs::fcUsb_cmd_nop(int camNum) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_nop\n");
    Exchange(kNop, {});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_rst(int camNum) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_rst\n");
    Exchange(kRst, {});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_getinfo(int camNum, fc_camInfo* camInfo) {
    const CameraEntry* e = EntryOf(camNum);
    if (!e || !camInfo) return 0;
    WriteLogLine("fcUsb_cmd_getinfo\n");
    SendPacket(kGetInfo, {});
    const long read = ReadReply(kReplyBytes);
    // The information starts at byte 4 of the reply. The clamp keeps a short or failed read from
    // giving a negative size, and a long one from writing past the structure: 2 bytes read gives 0
    // copied. Fields beyond the copied part keep what the caller had in them.
    const long copied = std::clamp<long>(read - 4, 0, sizeof(fc_camInfo));
    std::memcpy(camInfo, Client().reply + 4, static_cast<size_t>(copied));
    // The two strings are made by the client and must be written after the copy, which could
    // otherwise overwrite them. The serial text is built from the ids of the camera's entry, each
    // as four hex digits.
    std::snprintf(camInfo->camSerialStr, sizeof camInfo->camSerialStr, "%04x-%04x-%04x-%04x", e->camVendor,
                  e->camRawProduct, e->camFinalProduct, e->camRelease);
    std::snprintf(camInfo->camNameStr, sizeof camInfo->camNameStr, "Starfish Mono");
    WriteLogLine("fcUsb_cmd_getinfo:\n");
    WriteLogLine("     boardVersion  - 0x%02x\n", camInfo->boardVersion);
    WriteLogLine("     boardRevision - 0x%02x\n", camInfo->boardRevision);
    WriteLogLine("     fpgaVersion   - 0x%02x\n", camInfo->fpgaVersion);
    WriteLogLine("     fpgaRevision  - 0x%02x\n", camInfo->fpgaRevision);
    WriteLogLine("     width         - 0x%02x\n", camInfo->width);
    WriteLogLine("     height        - 0x%02x\n", camInfo->height);
    WriteLogLine("     pixelWidth    - 0x%02x\n", camInfo->pixelWidth);
    WriteLogLine("     pixelHeight   - 0x%02x\n", camInfo->pixelHeight);
    WriteLogLine("     camSerialStr  - %s\n", camInfo->camSerialStr);
    WriteLogLine("     camNameStr    - %s\n", camInfo->camNameStr);
    return 0;
}

int FcCamFuncs::fcUsb_cmd_setRegister(int camNum, UInt16 regAddr, UInt16 dataValue) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_setRegister\n");
    Exchange(kSetRegister, {regAddr, dataValue});
    return 0;
}

UInt16 FcCamFuncs::fcUsb_cmd_getRegister(int camNum, UInt16 regAddr) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_getRegister\n");
    Exchange(kGetRegister, {regAddr});
    return ReplyWord(4);
}

int FcCamFuncs::fcUsb_cmd_setIntegrationTime(int camNum, UInt32 theTime) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_setIntegrationTime\n");
    CameraSettings& c = Client().settings;
    // Stored before the guider branch because fcUsb_cmd_setReadMode reads this value to decide on
    // the reference columns. fcUsb_cmd_setRoi must follow it in turn, since it uses the flag that
    // call sets.
    c.integrationTime = theTime;
    if (KindOf(camNum) == kProductGuider) {
        // extra-columns mode and the region's right edge follow the new time
        fcUsb_cmd_setReadMode(camNum, c.readMode, c.dataFormat);
        fcUsb_cmd_setRoi(camNum, c.roiLeft, c.roiTop, c.roiRight, c.roiBottom);
    }
    // The 32-bit time is sent as two words, high one first: 70000 goes out as 1 and 4464.
    Exchange(kSetIntegrationTime, {static_cast<UInt16>(theTime >> 16), static_cast<UInt16>(theTime & 0xFFFF)});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_startExposure(int camNum) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_startExposure\n");
    Exchange(kStartExposure, {});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_abortExposure(int camNum) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_abortExposure\n");
    Exchange(kAbortExposure, {});
    return 0;
}

// Left out of the log, unlike its neighbours, because it is called in polling loops. An unknown
// camera number gives 0, the same value as an idle camera, so a wait on it ends at once.
UInt16 FcCamFuncs::fcUsb_cmd_getState(int camNum) {
    if (!EntryOf(camNum)) return 0;
    Exchange(kGetState, {});
    const UInt16 state = ReplyWord(4);
    TheClock().SleepMs(kPollSleepMs);
    return state;
}

int FcCamFuncs::fcUsb_cmd_setFrameGrabberTestPattern(int camNum, UInt16 thePattern) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_setFrameGrabberTestPattern\n");
    Exchange(kSetTestPattern, {thePattern});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_rdScanLine(int camNum, UInt16 lineNum, UInt16 startPixel, UInt16 endPixel,
                                     UInt16* lineBuffer) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_rdScanLine\n");
    SendPacket(kRdScanLine, {lineNum, 0, startPixel, endPixel});
    // The reply is capped here, and the number of bytes read is handed on so that the copy stops
    // at what arrived.
    const long read = ReadReply(kScanLineBytes);
    CopyScanLine(startPixel, endPixel, read, lineBuffer);
    return 0;
}

int FcCamFuncs::fcUsb_cmd_rdScanLineQueue(int camNum, UInt16 lineNum, UInt16 startPixel, UInt16 endPixel,
                                          UInt16* lineBuffer) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_rdScanLineQueue\n");
    // Half of the span is added to the start, rounded down: 100 to 199 gives 100 + 99 / 2 = 149.
    const UInt16 middle = static_cast<UInt16>(startPixel + (endPixel - startPixel) / 2);
    SendPacket(kRdScanLine, {lineNum, 0, startPixel, middle});
    SendPacket(kRdScanLine, {lineNum, 0, middle, endPixel});
    const long read = ReadReply(kScanLineQueueBytes);
    CopyScanLine(startPixel, endPixel, read, lineBuffer);
    return 0;
}

int FcCamFuncs::fcUsb_cmd_setRoi(int camNum, UInt16 left, UInt16 top, UInt16 right, UInt16 bottom) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_setRoi\n");
    CameraSettings& c = Client().settings;
    // The caller's edges are stored unchanged because ReadFrame uses them to cut the image out of
    // the wide rows; only the right edge sent to the camera is widened by the reference columns. A
    // change of the extra-columns flag therefore needs this command sent again.
    c.roiLeft = left;
    c.roiTop = top;
    c.roiRight = right;
    c.roiBottom = bottom;
    const UInt16 sentRight = static_cast<UInt16>(right + (c.extraColumns ? kReferenceColumns : 0));
    Exchange(kSetRoi, {left, top, sentRight, bottom});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_setBin(int camNum, UInt16 binValue) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_setBin\n");
    Exchange(kSetBin, {binValue});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_setRelay(int camNum, int whichRelay) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_setRelay\n");
    Exchange(kSetRelay, {static_cast<UInt16>(whichRelay)});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_clearRelay(int camNum, int whichRelay) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_clearRelay\n");
    Exchange(kClearRelay, {static_cast<UInt16>(whichRelay)});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_pulseRelay(int camNum, int whichRelay, int onTime, int offTime, bool repeats) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_pulseRelay\n");
    // Both times are masked to 15 bits, so larger values wrap instead of being limited: 40000 is
    // sent as 7232.
    Exchange(kPulseRelay, {static_cast<UInt16>(whichRelay), static_cast<UInt16>(onTime & 0x7FFF),
                           static_cast<UInt16>(offTime & 0x7FFF), static_cast<UInt16>(repeats ? 1 : 0)});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_setTemperature(int camNum, SInt16 theTemp) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_setTemperature\n");
    // The cast keeps the bit pattern, so a negative value travels in two's complement: -1000 goes
    // out as 0xFC18.
    Exchange(kSetTemperature, {static_cast<UInt16>(theTemp)});
    return 0;
}

SInt16 FcCamFuncs::fcUsb_cmd_getTemperature(int camNum) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_getTemperature\n");
    Exchange(kGetTemperature, {});
    // The word is reinterpreted as signed and returned in hundredths of a degree; only the log
    // line divides it. 0xFC18 returns -1000 and is logged as -10.0.
    const SInt16 temp = static_cast<SInt16>(ReplyWord(4));
    WriteLogLine("     Got temperature - %2.1f degrees C\n", temp / 100.0);
    return temp;
}

UInt16 FcCamFuncs::fcUsb_cmd_getTECPowerLevel(int camNum) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_getTECPowerLevel\n");
    // The temperature reply also carries the cooler's figures, so the same command is sent and a
    // later word read: byte 6 for the power level here, byte 8 for the input power flag in
    // fcUsb_cmd_getTECInPowerOK.
    Exchange(kGetTemperature, {});
    const UInt16 level = ReplyWord(6);
    WriteLogLine("     Got power level - %d percent\n", level);
    return level;
}

bool FcCamFuncs::fcUsb_cmd_getTECInPowerOK(int camNum) {
    if (!EntryOf(camNum)) return false;
    WriteLogLine("fcUsb_cmd_getTECInPowerOK\n");
    Exchange(kGetTemperature, {});
    return ReplyWord(8) != 0;
}

int FcCamFuncs::fcUsb_cmd_getRawFrame(int camNum, UInt16 numRows, UInt16 numCols, UInt16* frameBuffer) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_getRawFrame\n");
    // Only the request is sent, since the next bulk-in data is the frame itself; Exchange would
    // consume its beginning as a reply.
    SendPacket(kGetRawFrame, {});
    return static_cast<int>(ReadFrame(camNum, numRows, numCols, frameBuffer, true));
}

int FcCamFuncs::fcUsb_cmd_readRawFrame(int camNum, UInt16 numRows, UInt16 numCols, UInt16* frameBuffer) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_readRawFrame\n");
    // Sends no request, so the frame must have been asked for already. PRO normalisation and the
    // software filter are skipped, but the IBIS column correction and the removal of reference
    // columns still apply. The byte count is dropped.
    ReadFrame(camNum, numRows, numCols, frameBuffer, false);
    return 0;
}

int FcCamFuncs::fcUsb_cmd_turnOffCooler(int camNum) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_turnOffCooler\n");
    Exchange(kTurnOffCooler, {});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_setReadMode(int camNum, int readMode, int dataFormat) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_setReadMode\n");
    CameraSettings& c = Client().settings;
    c.readMode = readMode;
    c.dataFormat = dataFormat;
    const UInt16 mode = static_cast<UInt16>(readMode), format = static_cast<UInt16>(dataFormat);
    if (KindOf(camNum) == kProductIbis) {
        // IBIS frames never carry reference columns, so the flag is cleared whatever the
        // integration time.
        c.extraColumns = false;
        Exchange(kSetReadMode, {0, mode, format, 0});
    } else {
        // The limit itself still counts as short: 2000 turns the reference columns on, 2001 turns
        // them off. The flag and the first word sent have to agree, because ReadFrame sizes its
        // transfer from the flag.
        const bool longExposure = c.integrationTime > 2000;
        c.extraColumns = !longExposure;
        Exchange(kSetReadMode, {static_cast<UInt16>(longExposure ? 0 : 0xFFFF), mode, format, 0xFFFF});
    }
    return 0;
}

int FcCamFuncs::fcUsb_cmd_setCameraGain(int camNum, UInt16 theGain) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_setCameraGain\n");
    Exchange(kSetCameraGain, {theGain});
    // The column table is measured after the new gain has been sent, so that it matches it. This
    // makes a gain change on an IBIS camera slow: five exposures are run and waited for.
    if (KindOf(camNum) == kProductIbis) CalibrateIbisColumns(camNum);
    // The returned pedestal is not used here; the call sends the query and logs the value.
    fcUsb_cmd_getBlackPedestal(camNum);
    return 0;
}

int FcCamFuncs::fcUsb_cmd_setCameraOffset(int camNum, UInt16 theOffset) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_setCameraOffset\n");
    Exchange(kSetCameraOffset, {theOffset});
    fcUsb_cmd_getBlackPedestal(camNum);
    return 0;
}

int FcCamFuncs::fcUsb_cmd_setGuiderIntegrationTime(int camNum, UInt32 theTime) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_setGuiderIntegrationTime\n");
    // Shares the stored time with fcUsb_cmd_setIntegrationTime, so it replaces that value for
    // every camera kind, although the command goes only to IBIS cameras.
    Client().settings.integrationTime = theTime;
    if (KindOf(camNum) == kProductIbis)
        Exchange(kSetGuiderIntegrationTime,
                 {static_cast<UInt16>(theTime >> 16), static_cast<UInt16>(theTime & 0xFFFF)});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_startGuiderExposure(int camNum) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_startGuiderExposure\n");
    if (KindOf(camNum) == kProductIbis) Exchange(kStartGuiderExposure, {});
    return 0;
}

int FcCamFuncs::fcUsb_cmd_abortGuiderExposure(int camNum) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_abortGuiderExposure\n");
    if (KindOf(camNum) == kProductIbis) Exchange(kAbortGuiderExposure, {});
    return 0;
}

UInt16 FcCamFuncs::fcUsb_cmd_getGuiderState(int camNum) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_getGuiderState\n");
    // Other kinds report 0 without any traffic and without the polling pause.
    if (KindOf(camNum) != kProductIbis) return 0;
    Exchange(kGetGuiderState, {});
    const UInt16 state = ReplyWord(4);
    TheClock().SleepMs(kPollSleepMs);
    return state;
}

UInt16 FcCamFuncs::fcUsb_cmd_getBlackPedestal(int camNum) {
    if (!EntryOf(camNum)) return 0;
    WriteLogLine("fcUsb_cmd_getBlackPedestal\n");
    Exchange(kGetBlackPedestal, {});
    const UInt16 pedestal = ReplyWord(4);
    WriteLogLine("     Got pedestal - 0x%04x\n", pedestal);
    return pedestal;
}

void FcCamFuncs::fcUsb_cmd_setCameraProperty(int camNum, int propertyType, int propertyValue) {
    if (!EntryOf(camNum)) return;
    WriteLogLine("fcUsb_cmd_setCameraProperty\n");
    // property 5 is the client's own: the PRO column normalisation
    if (propertyType == 5) {
        Client().proNormalize = propertyValue != 0;
        return;
    }
    Exchange(kSetCameraProperty, {static_cast<UInt16>(propertyType), static_cast<UInt16>(propertyValue)});
}

void FcCamFuncs::fcUsb_cmd_setImageFilter(int camNum, int theFilter) {
    if (!EntryOf(camNum)) return;
    // Nothing is sent: the filter runs in the client, from the next fcUsb_cmd_getRawFrame on, and
    // 0 turns it off.
    Client().settings.imageFilter = theFilter;
}

void FcCamFuncs::fcUsb_setStarfishDefaultRegs(int camNum) {
    if (!EntryOf(camNum)) return;
    WriteLogLine("fcUsb_setStarfishDefaultRegs\n");
    // Read, then written back with bits 7 and 15 set and the others kept: 0x0012 becomes 0x8092.
    // The read is an argument of the write, so its exchange is finished before the write packet
    // goes out.
    fcUsb_cmd_setRegister(camNum, 95, fcUsb_cmd_getRegister(camNum, 95) | 0x8080);
    fcUsb_cmd_setRegister(camNum, 98, fcUsb_cmd_getRegister(camNum, 98) | 1);
    for (UInt16 reg : {96, 97, 99, 100}) fcUsb_cmd_setRegister(camNum, reg, 8);
}

}  // namespace FcCamSpace
