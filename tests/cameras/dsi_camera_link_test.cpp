// The DSI USB client against the simulated camera: identification and
// geometry, the command packets and their replies, the exposure settings and
// their updates, the exposure's polls, the frame decode, the read-out thread
// and the failures.
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "cameras/dsi_camera_link.h"
#include "devio/dsi_sim.h"
#include "support/driver_harness.h"

using devio::SimDsi;

namespace {

const char kClass[] = "{4f756a7c-f353-47ee-851f-4b169fdd3d15}";
using Bytes = std::vector<uint8_t>;
using Codes = std::vector<int>;
using Args = std::vector<uint32_t>;

// Holds one simulated camera and one link to it. Most tests plug in or configure first, clear the
// packet records, and then check exactly which commands the next call sends.
class DsiLink : public ::testing::Test {
protected:
    // A new link on a new simulated camera (the old link closed first).
    void Plug(const SimDsi::Options& options = SimDsi::Options()) {
        // The next line destroys the old camera, and closing a link still uses its camera, so the
        // link has to go before it.
        link.reset();
        dsi = std::make_unique<SimDsi>(options);
        set.devices = {dsi.get()};
        link = std::make_unique<DsiCameraLink>();
    }
    // Opens and configures as the camera driver does, then forgets the packets.
    void OpenAndConfigure(const SimDsi::Options& options = SimDsi::Options()) {
        Plug(options);
        ASSERT_TRUE(link->Open(1)) << link->LastError();
        // The arguments are exposure in ms, gain, offset, read-out flag and threshold. An ASSERT
        // in a helper leaves only the helper, so a test goes on after a failure here.
        ASSERT_TRUE(link->Configure(1000, 63, 255, 1, 0));
        dsi->ClearRecords();
    }
    // The codes sent since the last clear, from the start of the exposure on.
    Codes CodesFromStart() const {
        // Code 3 starts an exposure. If none was sent the result is empty; otherwise the settings
        // sent before it are cut off.
        Codes all = dsi->Commands();
        auto it = std::find(all.begin(), all.end(), 3);
        return Codes(it, all.end());
    }
    // Advances the clock until the read-out thread has ended (or 5 s pass).
    bool AdvanceUntilIdle() {
        // The limit is in real time, so a stuck thread cannot hang the test, while the simulated
        // clock moves 100 ms a turn. The short real sleep lets the read-out thread act on each
        // advance.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (link->IsBusy()) {
            if (std::chrono::steady_clock::now() > end) return false;
            h.clock.Advance(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Leaves the simulated clock alone, so it suits only a read-out that can finish without
    // simulated time passing. It gives up after 5 real seconds.
    bool WaitReady() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!link->ImageReady())
            if (std::chrono::steady_clock::now() > end) return false;
        return true;
    }

    // The link is declared last and so destroyed first, while the camera, the device set and the
    // harness it relies on are still there.
    vez::test::DriverHarness h;
    devio::DeviceSet set{kClass};
    std::unique_ptr<SimDsi> dsi;
    std::unique_ptr<DsiCameraLink> link = std::make_unique<DsiCameraLink>();
};

// The expected active image: interleaved fields (first-field rows even) from
// row y - 4, or progressive rows from row y; columns from x.
std::vector<uint16_t> ExpectedFrame(int exposure, const DsiCameraLink& l) {
    // Offsets and row width come from the link itself, so this checks the decoding and not the
    // geometry, which has its own test. The exposure argument is a running number, not a time:
    // callers pass 1 for the first frame of a newly plugged camera.
    std::vector<uint16_t> out;
    const size_t rw = l.RowWidth();
    for (int r = 0; r < l.GetImageHeight(); ++r) {
        size_t rowStart;
        if (l.IsInterlaced()) {
            // With a y offset of 15, output row 0 is interleaved row 11, which is odd and so row 5
            // of the second field; output row 1 is interleaved row 12, row 6 of the first. The max
            // keeps a small offset from giving a negative row.
            const int j = std::max(l.YOffset() - 4, 0) + r;
            // The second field is stored straight after the first, so its rows start
            // FirstFieldPixels samples further on.
            rowStart = (j % 2 ? l.FirstFieldPixels() : 0) + (j / 2) * rw;
        } else {
            rowStart = (l.YOffset() + r) * rw;
        }
        for (int c = 0; c < l.GetImageWidth(); ++c) out.push_back(SimDsi::Sample(exposure, rowStart + l.XOffset() + c));
    }
    return out;
}

}  // namespace

// One row per sensor name, with the bus speed varied because it changes the row width: widths are
// multiples of 256 samples on the fast bus (768, 1024, 1536) and of 32 on the slow one (544, 800,
// 1440). An erased EEPROM still opens as a DSI Color, and a name that matches no model opens as
// Unknown.
TEST_F(DsiLink, OpenIdentifiesTheModelAndItsGeometry) {
    const struct {
        const char* sensor;  // null: an erased EEPROM
        uint8_t bus;
        const char* model;
        int number;
        bool color;
        int width, height, rowWidth, first, second, x, y;
        uint8_t aux;
        Args fieldRows;  // commands 73 and 71
    } cases[] = {
        {nullptr, 1, "DSI Color", 1, true, 508, 489, 768, 253, 252, 23, 15, 0, {}},
        {"ICX404AK", 0, "DSI Color", 1, true, 508, 489, 544, 253, 252, 23, 15, 0, {}},
        {"ICX254AL", 0, "DSI Pro", 1, false, 508, 489, 544, 253, 252, 23, 15, 0, {}},
        {"ICX429ALL", 1, "DSI II Pro", 2, false, 748, 577, 1024, 299, 298, 30, 13, 1, {299, 298}},
        {"ICX429AKL", 0, "DSI II Color", 2, true, 748, 577, 800, 299, 298, 30, 13, 1, {299, 298}},
        {"ICX285AL", 1, "DSI III Pro", 3, false, 1360, 1024, 1536, 0, 1050, 40, 10, 0, {0, 1050}},
        {"ICX285AQ", 0, "DSI III Color", 3, true, 1360, 1024, 1440, 0, 1050, 40, 10, 0, {0, 1050}},
        {"ICX999", 1, "Unknown", 0, true, 508, 488, 768, 253, 252, 23, 13, 0, {}},
    };
    for (const auto& c : cases) {
        SimDsi::Options o = SimDsi::Sensor(c.sensor ? c.sensor : "", c.bus);
        // The null sensor name stands for the erased EEPROM, which is a separate option and not
        // the same as an empty name.
        o.erasedEeprom = !c.sensor;
        Plug(o);
        const std::string what = c.sensor ? c.sensor : "erased";
        ASSERT_TRUE(link->Open(1)) << what << ": " << link->LastError();
        EXPECT_STREQ(link->ModelName(), c.model) << what;
        EXPECT_EQ(link->Model(), c.number) << what;
        EXPECT_EQ(link->IsColor(), c.color) << what;
        EXPECT_EQ(link->IsDsiII(), c.number == 2) << what;
        EXPECT_EQ(link->IsDsiIII(), c.number == 3) << what;
        EXPECT_EQ(link->IsInterlaced(), c.number != 3) << what;
        EXPECT_EQ(link->HighSpeedBus(), c.bus == 1) << what;
        EXPECT_EQ(link->GetImageWidth(), c.width) << what;
        EXPECT_EQ(link->GetImageHeight(), c.height) << what;
        EXPECT_EQ(link->RowWidth(), c.rowWidth) << what;
        EXPECT_EQ(link->FirstFieldRows(), c.first) << what;
        EXPECT_EQ(link->SecondFieldRows(), c.second) << what;
        EXPECT_EQ(link->TotalRows(), c.first + c.second) << what;
        EXPECT_EQ(link->FirstFieldPixels(), c.first * c.rowWidth) << what;
        EXPECT_EQ(link->SecondFieldPixels(), c.second * c.rowWidth) << what;
        EXPECT_EQ(link->XOffset(), c.x) << what;
        EXPECT_EQ(link->YOffset(), c.y) << what;
        EXPECT_EQ(link->AuxFlag(), c.aux) << what;
        EXPECT_EQ(link->ReadoutMode(), 1) << what;
        // The arguments of 73 come first and those of 71 after them, matching the first-field and
        // second-field row counts. Models that are sent neither command must give an empty list.
        Args rows = dsi->ArgsOf(73);
        for (uint32_t v : dsi->ArgsOf(71)) rows.push_back(v);
        EXPECT_EQ(rows, c.fieldRows) << what;
        EXPECT_TRUE(link->IsConnected()) << what;
        EXPECT_FALSE(link->HasError()) << what;
        // Closed by hand while the camera still exists, so that its release can be checked before
        // the next Plug replaces it.
        link->Close();
        EXPECT_FALSE(dsi->IsOpen()) << what;
    }
}

TEST_F(DsiLink, OpenSpeaksThePacketsAndPipesOfTheDriver) {
    Plug();
    ASSERT_TRUE(link->Open(1));
    const std::vector<SimDsi::Packet> packets = dsi->Packets();
    ASSERT_GE(packets.size(), 4u);
    // A packet begins with its own length, then a sequence number, then the command code. The
    // sequence starts at 1 with the first command of an open.
    EXPECT_EQ(packets[0].bytes, (Bytes{3, 1, 0}));
    EXPECT_EQ(packets[1].bytes, (Bytes{3, 2, 1}));
    EXPECT_EQ(packets[2].bytes, (Bytes{3, 3, 20}));
    EXPECT_EQ(packets[3].bytes, (Bytes{3, 4, 30}));
    // the sensor name: EEPROM bytes 8 to 27 with a 64-byte EEPROM, then the bus speed
    Codes expected = {0, 1, 20, 30};
    // Bytes 8 to 27 are read one command at a time, which makes 20 commands of code 31.
    expected.insert(expected.end(), 20, 31);
    expected.push_back(21);
    EXPECT_EQ(dsi->Commands(), expected);
    EXPECT_EQ(dsi->ArgsOf(31).front(), 8u);
    EXPECT_EQ(dsi->ArgsOf(31).back(), 27u);
    EXPECT_EQ(link->SensorName(), "ICX254AL");
    // every reply is a 64-byte read of pipe 1; the simulated driver saw no request it did not know
    for (const SimDsi::PipeRead& r : dsi->PipeReads()) {
        EXPECT_EQ(r.pipe, 1u);
        EXPECT_EQ(r.length, 64u);
        EXPECT_GT(r.timeoutMs, 0);
    }
    EXPECT_EQ(dsi->BadRequests(), 0);

    // a small EEPROM is read only as far as it goes
    SimDsi::Options small = SimDsi::Sensor("ICX254AL");
    // With 12 bytes there are only four to read, 8 to 11. The name is cut to "ICX", which matches
    // no sensor, so the open succeeds with an unknown model.
    small.eepromSize = 12;
    Plug(small);
    ASSERT_TRUE(link->Open(1));
    EXPECT_EQ(dsi->ArgsOf(31), (Args{8, 9, 10, 11}));
    EXPECT_EQ(link->SensorName(), "ICX");
    EXPECT_STREQ(link->ModelName(), "Unknown");
}

// Devices are numbered from 1, so 2 asks for one that is not there. A setUp function changes the
// camera before it is plugged in, while a faultCode spoils the reply to one command; -1 means no
// fault, and the fault beside it is then unused.
TEST_F(DsiLink, OpenFailuresSayWhyAndReleaseTheDevice) {
    const struct {
        const char* what;
        int device;
        void (*setUp)(SimDsi::Options&);
        int faultCode;
        SimDsi::Fault fault;
        const char* error;
    } cases[] = {
        {"second device", 2, nullptr, -1, SimDsi::Fault::NoReply, "Could not open device"},
        {"not openable", 1, [](SimDsi::Options& o) { o.opens = false; }, -1, SimDsi::Fault::NoReply,
         "Could not open device"},
        {"firmware", 1, [](SimDsi::Options& o) { o.identity[2] = 2; }, -1, SimDsi::Fault::NoReply,
         "Family/Model/Firmware error in Open()"},
        {"family", 1, [](SimDsi::Options& o) { o.identity[0] = 11; }, -1, SimDsi::Fault::NoReply,
         "Family/Model/Firmware error in Open()"},
        {"identity lost", 1, nullptr, 20, SimDsi::Fault::NotAcknowledged, "Family/Model/Firmware error in Open()"},
        {"EEPROM", 1, nullptr, 31, SimDsi::Fault::NoReply, "EEPROM read error"},
        {"bus speed", 1, [](SimDsi::Options& o) { o.busSpeed = 2; }, -1, SimDsi::Fault::NoReply, "Unknown busspeed"},
        // a failed exchange after the identity leaves the link unusable: the open fails
        {"bus speed lost", 1, nullptr, 21, SimDsi::Fault::WrongSequence, "Response id mismatch"},
    };
    for (const auto& c : cases) {
        SimDsi::Options o;
        if (c.setUp) c.setUp(o);
        Plug(o);
        // Set after the camera is plugged in and before the open, so the fault waits for the first
        // reply to that command.
        if (c.faultCode >= 0) dsi->FaultNextReply(c.faultCode, c.fault);
        // A fresh link for each case, as the error flag stays set once raised and would carry over
        // into the next.
        DsiCameraLink failing;
        EXPECT_FALSE(failing.Open(c.device)) << c.what;
        EXPECT_STREQ(failing.LastError(), c.error) << c.what;
        EXPECT_TRUE(failing.HasError()) << c.what;
        EXPECT_FALSE(failing.IsConnected()) << c.what;
        EXPECT_FALSE(dsi->IsOpen()) << c.what;
    }
    // no device at all
    set.devices.clear();
    EXPECT_EQ(CountDsiDevices(), 0);
    EXPECT_FALSE(link->Open(1));
    EXPECT_STREQ(link->LastError(), "Could not open device");
}

// Commands 0 and 1 are the first two an open sends. Bad replies to them leave no error behind,
// whereas the table above shows that a bad reply to 20, 31 or 21 makes the open fail.
TEST_F(DsiLink, FailuresOfTheFirstTwoCommandsAreForgotten) {
    Plug();
    dsi->FaultNextReply(0, SimDsi::Fault::WrongSequence);
    dsi->FaultNextReply(1, SimDsi::Fault::NoReply);
    EXPECT_TRUE(link->Open(1));
    EXPECT_FALSE(link->HasError());
}

TEST_F(DsiLink, ASecondOpenFailsAndLeavesTheLinkAsItWas) {
    OpenAndConfigure();
    EXPECT_FALSE(link->Open(1));
    EXPECT_STREQ(link->LastError(), "Device already connected");
    // The records were cleared after configuring, so an empty list shows that the second open was
    // refused before anything was sent.
    EXPECT_TRUE(dsi->Commands().empty());
    EXPECT_TRUE(link->IsConnected());
    // The refusal sets the message but not the error flag. That matters because a raised flag
    // would make the exposure below fail.
    EXPECT_FALSE(link->HasError());
    std::vector<uint16_t> frame(508 * 489);
    EXPECT_TRUE(link->ReadImage(frame.data(), false));
}

TEST_F(DsiLink, ReplyFaultsSetTheStickyErrorAndEveryLaterExposureFails) {
    const struct {
        SimDsi::Fault fault;
        const char* error;
    } cases[] = {{SimDsi::Fault::WrongSequence, "Response id mismatch"},
                 {SimDsi::Fault::NotAcknowledged, "Response length mismatch"},
                 {SimDsi::Fault::NoReply, "Response id mismatch"}};
    for (const auto& c : cases) {
        // Opened anew for each fault, because the error flag is never cleared by a later good
        // exchange.
        OpenAndConfigure();
        dsi->SetStatusByte(0x5A);
        dsi->FaultNextReply(56, c.fault);
        // A failed exchange returns 0, and the camera's real byte is 0x5A, so the two cannot be
        // confused.
        EXPECT_EQ(link->ReadStatusByte(), 0);
        EXPECT_STREQ(link->LastError(), c.error);
        EXPECT_TRUE(link->HasError());
        EXPECT_EQ(link->ReadStatusByte(), 0x5A);  // the next exchange works, the error stays
        EXPECT_TRUE(link->HasError());
        std::vector<uint16_t> frame(508 * 489);
        // The camera would answer again by now; it is the flag alone that makes the link refuse
        // the exposure.
        EXPECT_FALSE(link->ReadImage(frame.data(), false));
        EXPECT_FALSE(link->ImageReady());
    }
}

TEST_F(DsiLink, TheGenericCommandSendsWhatTheTableSays) {
    OpenAndConfigure();
    dsi->SetStatusByte(7);
    EXPECT_EQ(link->Command(56, 0), 7u);
    link->Command(55, 10000);
    link->Command(53, 257);
    link->Command(31, 9);
    link->Command(3, 0);
    const std::vector<SimDsi::Packet> p = dsi->Packets();
    ASSERT_EQ(p.size(), 5u);
    // The opening exchanges have already used some sequence numbers, so the first packet's number
    // is taken as the base. The casts below let the count pass from 255 to 0.
    const uint8_t s = p[0].bytes[1];
    EXPECT_EQ(p[0].bytes, (Bytes{3, s, 56}));
    // The argument's size depends on the code: four bytes here, two for 53, one for 31 and none
    // for 56 and 3. It goes low byte first, so 10000, which is 0x2710, is sent as 10 27 00 00. The
    // length byte counts the whole packet, 3 + 4 = 7.
    EXPECT_EQ(p[1].bytes, (Bytes{7, uint8_t(s + 1), 55, 0x10, 0x27, 0, 0}));
    EXPECT_EQ(p[2].bytes, (Bytes{5, uint8_t(s + 2), 53, 0x01, 0x01}));
    EXPECT_EQ(p[3].bytes, (Bytes{4, uint8_t(s + 3), 31, 9}));
    EXPECT_EQ(p[4].bytes, (Bytes{3, uint8_t(s + 4), 3}));
    EXPECT_FALSE(link->HasError());

    // codes with a result but no argument length are refused without sending
    dsi->ClearRecords();
    for (int code : {70, 72, 4, 111}) {
        EXPECT_EQ(link->Command(code, 0), 0u) << code;
        EXPECT_STREQ(link->LastError(), "Unknown command");
    }
    EXPECT_TRUE(dsi->Commands().empty());
    EXPECT_TRUE(link->HasError());
}

TEST_F(DsiLink, TheSequenceNumberWrapsAt256) {
    OpenAndConfigure();
    // More than 256 commands, so the number passes 255 at least once wherever it started. The
    // absence of an error afterwards shows that the replies were still matched across the wrap.
    for (int i = 0; i < 300; ++i) link->Command(22, 0);
    const std::vector<SimDsi::Packet> p = dsi->Packets();
    for (size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i].bytes[1], uint8_t(p[i - 1].bytes[1] + 1));
    EXPECT_FALSE(link->HasError());
}

// Every argument comes out of a few inputs. Code 55 is the exposure times ten, so 999 ms gives
// 9990. Code 69 is 20 on the slow bus, and on the fast one 3 or 7 as the flag is 1 or 0. Code 65
// is 1 only with the fast bus and flag 1. The 1000 ms rows give 67 = 1 and 59 = 0, and the two
// shorter ones the reverse. Code 105 changes with the auxiliary flag, 216 or 88.
TEST_F(DsiLink, ConfigureSendsTheExposureSetUp) {
    const struct {
        uint8_t bus, flag;
        unsigned ms, threshold;
        int offset;
        uint8_t aux;
        // The offset, code 53, is centred on 255. From there up it is the distance, so 510 gives
        // 255. Below, it is 256 plus the distance, so 254 gives 257 and 0 gives 511.
        Args expected;  // arguments of 65, 69, 55, 67, 59, 61, 51, 53, 105
    } cases[] = {
        {1, 1, 1000, 0, 255, 0, {1, 3, 10000, 1, 0, 1, 63, 0, 216}},
        {1, 0, 999, 1000, 254, 1, {0, 7, 9990, 0, 1, 1, 63, 257, 88}},
        {0, 1, 1000, 501, 510, 0, {0, 20, 10000, 1, 0, 1, 63, 255, 216}},
        {0, 0, 500, 501, 0, 0, {0, 20, 5000, 0, 1, 1, 63, 511, 216}},
    };
    for (const auto& c : cases) {
        Plug(SimDsi::Sensor("ICX254AL", c.bus));
        ASSERT_TRUE(link->Open(1));
        // Opening sets the flag from the model, so the case's value has to be put in after Open
        // and before Configure sends it.
        link->SetAuxFlag(c.aux);
        dsi->ClearRecords();
        EXPECT_TRUE(link->Configure(c.ms, 63, c.offset, c.flag, c.threshold));
        EXPECT_EQ(dsi->Commands(), (Codes{65, 69, 55, 67, 59, 61, 51, 53, 105})) << c.ms;
        Args args;
        // Uses at, so a command that was never sent throws here instead of reading past the end of
        // an empty list.
        for (int code : {65, 69, 55, 67, 59, 61, 51, 53, 105}) args.push_back(dsi->ArgsOf(code).at(0));
        EXPECT_EQ(args, c.expected) << c.ms << " ms, offset " << c.offset;
        EXPECT_EQ(link->OffsetCode(), static_cast<int>(c.expected[7]));
    }
    // the exposure in tenths of a millisecond, four bytes
    Plug();
    ASSERT_TRUE(link->Open(1));
    ASSERT_TRUE(link->Configure(1000, 63, 255, 1, 0));
    for (const SimDsi::Packet& p : dsi->Packets()) {
        if (p.bytes[2] != 55) continue;
        EXPECT_EQ(p.bytes, (Bytes{7, p.bytes[1], 0x37, 0x10, 0x27, 0, 0}));
    }
}

TEST_F(DsiLink, TheDsiIIIIsForcedToFullResolutionAndHasAHalfResolutionMode) {
    Plug(SimDsi::Sensor("ICX285AL", 1));
    ASSERT_TRUE(link->Open(1));
    dsi->ClearRecords();
    ASSERT_TRUE(link->Configure(1000, 63, 255, 1, 0));
    Codes codes = dsi->Commands();
    ASSERT_GE(codes.size(), 2u);
    // For this model Configure ends with two more commands that set the full mode again, even
    // though the open has already chosen mode 1.
    EXPECT_EQ(Codes(codes.end() - 2, codes.end()), (Codes{57, 71}));
    EXPECT_EQ(dsi->ArgsOf(57), Args{1});
    EXPECT_EQ(dsi->ArgsOf(71), Args{1050});
    EXPECT_EQ(link->RowWidth(), 1536);

    dsi->ClearRecords();
    link->SetReadoutMode(1);  // already there: nothing sent
    EXPECT_TRUE(dsi->Commands().empty());
    link->SetReadoutMode(2);
    EXPECT_EQ(dsi->Commands(), (Codes{57, 71}));
    EXPECT_EQ(dsi->ArgsOf(71), Args{525});
    EXPECT_EQ(link->GetImageWidth(), 680);
    EXPECT_EQ(link->GetImageHeight(), 512);
    // The offsets have their own values in this mode and are not simply halved: 22 where full
    // resolution has 40, and 5 where it has 10.
    EXPECT_EQ(link->XOffset(), 22);
    EXPECT_EQ(link->YOffset(), 5);
    // 719 samples are 1438 bytes, which need three packets of 512, or 1536 bytes, and that is 768
    // samples.
    EXPECT_EQ(link->RowWidth(), 768);  // 719 widened to whole 512-byte packets
    EXPECT_EQ(link->TotalRows(), 525);
    // A progressive sensor has no first-field rows, so its whole frame is counted in the second
    // field.
    EXPECT_EQ(link->SecondFieldPixels(), 525 * 768);

    // a half-resolution frame is read and decoded whole
    std::vector<uint16_t> frame(680 * 512, 0);
    dsi->ClearRecords();
    ASSERT_TRUE(link->ReadImage(frame.data(), false));
    EXPECT_EQ(frame, ExpectedFrame(1, *link));
    // The width goes back to 1360, so leaving the half mode restores the geometry as well as the
    // mode number.
    link->SetReadoutMode(3);  // anything but 2 is mode 1
    EXPECT_EQ(link->ReadoutMode(), 1);
    EXPECT_EQ(link->GetImageWidth(), 1360);
}

// The steps build on one link, so each change stays in force for the steps after it, and the last
// step shows that none is sent twice. Codes 59 and 105 frame the settings of every exposure. The
// new offset of 300 is sent as 300 - 255 = 45, and flag 0 gives 7, as it does when configuring on
// the fast bus.
TEST_F(DsiLink, EachExposureSendsOnlyWhatChanged) {
    OpenAndConfigure();
    std::vector<uint16_t> frame(508 * 489);
    const struct {
        const char* what;
        void (*change)(DsiCameraLink&);
        Codes before;  // codes sent before the start (3)
        int code;      // a command whose arguments are checked
        Args args;
    } steps[] = {
        {"nothing", [](DsiCameraLink&) {}, {59, 105}, 105, {216}},
        {"gain", [](DsiCameraLink& l) { l.SetGainLevel(10); }, {59, 51, 105}, 51, {10}},
        {"exposure", [](DsiCameraLink& l) { l.SetExposureMs(500); }, {59, 55, 67, 59, 61, 105}, 61, {0}},
        {"offset", [](DsiCameraLink& l) { l.SetOffsetLevel(300); }, {59, 53, 105}, 53, {45}},
        {"read-out flag", [](DsiCameraLink& l) { l.SetReadoutFlag(0); }, {59, 65, 69, 105}, 69, {7}},
        {"same again", [](DsiCameraLink&) {}, {59, 105}, 59, {1}},
    };
    for (const auto& s : steps) {
        dsi->ClearRecords();
        // The setters send nothing themselves that this list would miss: their packets would be
        // recorded too, and the expected codes leave no room for extra ones.
        s.change(*link);
        ASSERT_TRUE(link->ReadImage(frame.data(), false)) << s.what;
        Codes expected = s.before;
        expected.push_back(3);
        EXPECT_EQ(dsi->Commands(), expected) << s.what;
        EXPECT_EQ(dsi->ArgsOf(s.code), s.args) << s.what;
    }
}

// An exposure of 1999 ms is read without a poll. At 2000 ms polls come every 500 ms until the time
// is up, the last one landing on the first half-second not before the end: 3200 ms is polled up to
// 3500. A poll result of 9999 counts as near the end and stops the 5000 ms exposure's polling
// after one poll.
TEST_F(DsiLink, ExposuresFromTwoSecondsOnArePolledEveryHalfSecond) {
    OpenAndConfigure();
    std::vector<uint16_t> frame(508 * 489);
    const struct {
        unsigned ms;
        uint32_t poll;
        std::vector<int64_t> pollsAt;  // after the start
        int64_t readAt;
    } cases[] = {
        {1999, 100000, {}, 0},
        {2000, 100000, {500, 1000, 1500, 2000}, 2000},
        {3200, 100000, {500, 1000, 1500, 2000, 2500, 3000, 3500}, 3500},
        {5000, 9999, {500}, 500},  // near its end: read at once
    };
    for (const auto& c : cases) {
        dsi->SetPollResult(c.poll);
        link->SetExposureMs(c.ms);
        dsi->ClearRecords();
        ASSERT_TRUE(link->ReadImage(frame.data(), false)) << c.ms;
        // Packets are recorded in the order sent, so the start is known before the first poll is
        // reached, and times are taken relative to it because the clock runs on from case to case.
        int64_t start = -1;
        std::vector<int64_t> polls;
        for (const SimDsi::Packet& p : dsi->Packets()) {
            if (p.bytes[2] == 3) start = p.ms;
            if (p.bytes[2] == 75) polls.push_back(p.ms - start);
        }
        EXPECT_EQ(polls, c.pollsAt) << c.ms;
        std::vector<SimDsi::PipeRead> image;
        for (const SimDsi::PipeRead& r : dsi->PipeReads())
            if (r.pipe == 2) image.push_back(r);
        // Pipe 2 carries the image, with one read for each of the two fields.
        ASSERT_EQ(image.size(), 2u) << c.ms;
        EXPECT_EQ(image[0].ms - start, c.readAt) << c.ms;
        // the reads wait for the exposure and its transfer, not for ever
        EXPECT_GE(image[0].timeoutMs, static_cast<int>(c.ms)) << c.ms;
    }
    // a poll that fails ends the exposure without an image
    dsi->SetPollResult(100000);
    dsi->FaultNextReply(75, SimDsi::Fault::WrongSequence);
    link->SetExposureMs(3000);
    EXPECT_FALSE(link->ReadImage(frame.data(), false));
    EXPECT_STREQ(link->LastError(), "Response id mismatch");
}

// The high byte is whole degrees, signed, and the top bit of the low byte adds a half. So 0xFF80
// is -1 + 0.5 = -0.5 and 0x7F80 is 127.5. The seven bits below are ignored, which is why 0x0A7F
// still reads 10.0.
TEST_F(DsiLink, TemperaturesAreNineBitHalfDegrees) {
    OpenAndConfigure();
    const struct {
        uint16_t raw;
        double degrees;
    } cases[] = {{0x0A00, 10.0}, {0xFF80, -0.5}, {0x0000, 0.0}, {0x8000, -128.0}, {0x7F80, 127.5}, {0x0A7F, 10.0}};
    for (const auto& c : cases) {
        dsi->SetTemperatureRaw(c.raw);
        EXPECT_DOUBLE_EQ(link->GetTemperature(), c.degrees) << std::hex << c.raw;
    }
    // One command 74 for each reading, so no temperature is served from an earlier one.
    EXPECT_EQ(dsi->ArgsOf(74).size(), std::size(cases));
}

TEST_F(DsiLink, AnInterlacedFrameInterleavesItsFieldsFromRowYMinusFour) {
    OpenAndConfigure(SimDsi::Sensor("ICX254AL", 1));
    std::vector<uint16_t> frame(508 * 489, 0);
    ASSERT_TRUE(link->ReadImage(frame.data(), false));
    EXPECT_TRUE(link->ImageReady());
    std::vector<SimDsi::PipeRead> reads = dsi->PipeReads();
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[reads.size() - 2].pipe, 2u);
    // The length is in bytes, at two for each sample, and covers whole rows including the columns
    // that are cut away later.
    EXPECT_EQ(reads[reads.size() - 2].length, 253u * 768 * 2);
    EXPECT_EQ(reads.back().length, 252u * 768 * 2);
    // row 0 is second-field row 5 and row 1 first-field row 6, from column 23
    const size_t second = 253 * 768;
    EXPECT_EQ(frame[0], SimDsi::Sample(1, second + 5 * 768 + 23));
    EXPECT_EQ(frame[507], SimDsi::Sample(1, second + 5 * 768 + 23 + 507));
    EXPECT_EQ(frame[508], SimDsi::Sample(1, 6 * 768 + 23));
    // Output row 488 is interleaved row 11 + 488 = 499, which is odd and so row 249 of the second
    // field, written here as 5 + 244.
    EXPECT_EQ(frame[488 * 508], SimDsi::Sample(1, second + (5 + 244) * 768 + 23));
    EXPECT_EQ(frame, ExpectedFrame(1, *link));
    // byte-swapped: the camera sends the high byte first
    EXPECT_NE(SimDsi::Sample(1, 23) & 0xFF, SimDsi::Sample(1, 23) >> 8);
}

TEST_F(DsiLink, AProgressiveFrameIsCutFromRowYAndColumnX) {
    OpenAndConfigure(SimDsi::Sensor("ICX285AL", 0));
    std::vector<uint16_t> frame(1360 * 1024, 0);
    ASSERT_TRUE(link->ReadImage(frame.data(), false));
    std::vector<SimDsi::PipeRead> reads = dsi->PipeReads();
    EXPECT_EQ(reads.back().pipe, 2u);
    EXPECT_EQ(reads.back().length, 1050u * 1440 * 2);
    // The first pixel is raw sample 10 * 1440 + 40 = 14440, with no allowance of four rows as
    // interlaced frames have.
    EXPECT_EQ(frame[0], SimDsi::Sample(1, 10 * 1440 + 40));
    EXPECT_EQ(frame, ExpectedFrame(1, *link));
}

TEST_F(DsiLink, ShortOrMissingImageDataEndsTheReadOutWithoutAnImage) {
    OpenAndConfigure();
    // Filled with a marker value, so that any write into the caller's buffer shows when the
    // read-out fails.
    std::vector<uint16_t> frame(508 * 489, 0x1234);
    dsi->SetImageFault(SimDsi::ImageFault::Short, 1000);
    EXPECT_FALSE(link->ReadImage(frame.data(), false));
    EXPECT_FALSE(link->ImageReady());
    EXPECT_FALSE(link->IsBusy());
    EXPECT_STREQ(link->LastError(), "Image read error");
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint16_t v) { return v == 0x1234; }));

    // A new link is needed, since the error from the short read would stop any further exposure on
    // the old one.
    OpenAndConfigure();
    dsi->SetImageFault(SimDsi::ImageFault::Nothing);
    // With the thread, true means only that the read-out was started. The failure shows
    // afterwards, through the missing ready flag and the error text.
    ASSERT_TRUE(link->ReadImage(frame.data(), true));
    ASSERT_TRUE(AdvanceUntilIdle());
    EXPECT_FALSE(link->ImageReady());
    EXPECT_STREQ(link->LastError(), "Image read error");
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint16_t v) { return v == 0x1234; }));
}

TEST_F(DsiLink, TheReadOutThreadDeliversAndTheNextStartClearsImageReady) {
    OpenAndConfigure();
    std::vector<uint16_t> frame(508 * 489, 0);
    ASSERT_TRUE(link->ReadImage(frame.data(), true));
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(frame, ExpectedFrame(1, *link));
    // while a read-out runs no second one starts
    dsi->SetImageFault(SimDsi::ImageFault::Nothing);
    ASSERT_TRUE(link->ReadImage(frame.data(), true));
    EXPECT_FALSE(link->ImageReady());  // not the last frame's flag
    EXPECT_TRUE(link->IsBusy());
    EXPECT_FALSE(link->ReadImage(frame.data(), true));
    EXPECT_FALSE(link->ReadImage(frame.data(), false));
    // closing waits for the read-out to end, then frees and closes
    link->Close();
    EXPECT_FALSE(link->IsBusy());
    EXPECT_FALSE(link->IsConnected());
    EXPECT_FALSE(dsi->IsOpen());
    EXPECT_FALSE(link->ReadImage(frame.data(), true));  // a closed link stays stopped
}

TEST_F(DsiLink, AnAbortDuringTheTimedExposureSendsTheAbortAndEndsWithoutAnImage) {
    OpenAndConfigure();
    std::vector<uint16_t> frame(508 * 489, 0);
    link->AbortExposure();  // not exposing: nothing
    // Long enough to be polled, and it is a poll that triggers the abort below.
    link->SetExposureMs(3000);
    // Runs inside ReadImage each time a packet arrives, so the abort comes in the middle of the
    // timed wait without a second thread.
    dsi->SetOnPacket([this](int code) {
        if (code == 75) link->AbortExposure();
    });
    EXPECT_FALSE(link->ReadImage(frame.data(), false));
    // Removed before the next exposure, which is also 3000 ms long and whose first poll would
    // otherwise abort it again.
    dsi->SetOnPacket(nullptr);
    // Start, one poll, abort: once the abort is sent, no further poll follows.
    EXPECT_EQ(CodesFromStart(), (Codes{3, 75, 2}));
    EXPECT_FALSE(link->ImageReady());
    EXPECT_FALSE(link->HasError());
    // the next exposure runs
    dsi->ClearRecords();
    // An abort raises no error and leaves no request behind, so the same link can expose again and
    // no command 2 is sent.
    EXPECT_TRUE(link->ReadImage(frame.data(), false));
    const Codes codes = dsi->Commands();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 2), 0);
}

// Each case's raw samples are numbered in their low byte (0xAB in the high byte
// on the wire), so the frame shows where every sample came from; -1 is a
// sample that must be left as it was.
TEST(DsiDecode, EachSampleComesFromItsRowAndColumnAndRowsOutsideTheRawSamplesAreLeftAlone) {
    // Builds a layout from plain numbers. The second field's start is derived from the first
    // field's size, and is 0 for a progressive frame, which has a single block of rows.
    auto Layout = [](bool interlaced, int rowWidth, int firstRows, int secondRows, int xOffset, int yOffset, int width,
                     int height) {
        DsiFrameLayout f;
        f.interlaced = interlaced;
        f.rowWidth = rowWidth;
        f.firstRows = firstRows;
        f.secondRows = secondRows;
        f.firstPixels = interlaced ? firstRows * rowWidth : 0;
        f.xOffset = xOffset;
        f.yOffset = yOffset;
        f.width = width;
        f.height = height;
        return f;
    };
    const struct Case {
        const char* what;
        DsiFrameLayout f;
        size_t rawSamples;
        // The expected sample numbers, row by row. With 8 samples a row and both offsets 2, the
        // first is 2 * 8 + 2 = 18. Row 3 covers samples 26 to 29, so 30 raw samples are just
        // enough for it and with 29 the whole row is left alone, not only its last sample. With
        // 40, samples 34 to 37 exist, but the field has no row 4. Interlaced from offset 5, the
        // first row is interleaved row 1, so it starts at 12 + 1 = 13.
        std::vector<int> want;
    } cases[] = {
        {"rows 2 and 3 from column 2; row 4 does not exist",
         Layout(false, 8, 0, 4, 2, 2, 4, 3),
         32,
         {18, 19, 20, 21, 26, 27, 28, 29, -1, -1, -1, -1}},
        {"samples past the field are no row of it",
         Layout(false, 8, 0, 4, 2, 2, 4, 3),
         40,
         {18, 19, 20, 21, 26, 27, 28, 29, -1, -1, -1, -1}},
        {"the last row ends on the last raw sample",
         Layout(false, 8, 0, 4, 2, 2, 4, 3),
         30,
         {18, 19, 20, 21, 26, 27, 28, 29, -1, -1, -1, -1}},
        {"the last row ends one sample past the raw ones",
         Layout(false, 8, 0, 4, 2, 2, 4, 3),
         29,
         {18, 19, 20, 21, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"fewer raw samples than the rows claim",
         Layout(false, 8, 0, 4, 2, 2, 4, 3),
         26,
         {18, 19, 20, 21, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"from the first row and column", Layout(false, 8, 0, 4, 0, 0, 3, 2), 32, {0, 1, 2, 8, 9, 10}},
        {"one sample", Layout(false, 1, 0, 1, 0, 0, 1, 1), 1, {0}},
        {"a column before the row", Layout(false, 8, 0, 4, -1, 0, 3, 2), 32, {-1, -1, -1, -1, -1, -1}},
        {"rows of no width", Layout(false, 0, 0, 4, 0, 0, 3, 2), 32, {-1, -1, -1, -1, -1, -1}},
        // interleaved row j is first-field row j / 2 when even, else second-field row j / 2
        {"interlaced, one interleaved row skipped",
         Layout(true, 4, 3, 3, 1, 5, 2, 4),
         24,
         {13, 14, 5, 6, 17, 18, 9, 10}},
        {"interlaced, none skipped", Layout(true, 4, 3, 3, 1, 2, 2, 3), 24, {1, 2, 13, 14, 5, 6}},
    };
    for (const Case& c : cases) {
        // Larger than any count passed below, so a decoder that went past its stated count would
        // bring back a visible sample number instead of reading outside the vector.
        std::vector<uint16_t> raw(48);
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint16_t>((i << 8) | 0xAB);
        // 7 marks an untouched sample. Decoded values have 0xAB in the high byte, so none of them
        // can equal it.
        std::vector<uint16_t> out(c.want.size(), 7), want;
        for (int v : c.want) want.push_back(v < 0 ? 7 : static_cast<uint16_t>(0xAB00 | v));
        DsiDecodeFrame(c.f, raw.data(), c.rawSamples, out.data());
        EXPECT_EQ(out, want) << c.what;
    }
}
