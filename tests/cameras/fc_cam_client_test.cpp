// The Starfish client over the simulated bus: discovery with both firmware
// downloads, the packets of the commands, frame reads and the bounds of the
// exported functions.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/ffile.h>
#include <wx/filename.h>

#include "cameras/fc_cam_funcs.h"
#include "cameras/fc_cam_state.h"
#include "cameras/fc_image.h"
#include "core/vez_clock.h"
#include "core/vez_paths.h"
#include "cyusb/cyusb_sim.h"
#include "support/test_env.h"

using namespace FcCamSpace;
using cyusb::SimStarfishBus;

namespace {

// One Intel-HEX line with its checksum.
std::string HexLine(int type, int address, const std::vector<int>& data, int checksumError = 0) {
    // Sixteen characters are enough for every use: the longest text formatted here is the
    // eight-digit preamble, such as 10070000 for 16 bytes at 0x0700, with its terminator.
    char text[16];
    std::string line = ":";
    // An Intel-HEX checksum makes the low byte of the sum of count, both address bytes, type and
    // data come to zero. For four bytes 1, 2, 3, 4 at address 0 the sum is 4 + 10 = 14, so the
    // line ends in F2, which is -14 & 0xFF. A non-zero checksumError shifts that byte and spoils
    // the record on purpose.
    int sum = static_cast<int>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(text, sizeof text, "%02X%04X%02X", static_cast<int>(data.size()), address, type);
    line += text;
    for (int b : data) {
        std::snprintf(text, sizeof text, "%02X", b);
        line += text;
        sum += b;
    }
    std::snprintf(text, sizeof text, "%02X", (-sum + checksumError) & 0xFF);
    return line + text + "\r\n";
}

// Gives count consecutive values from first, wrapping after 0xFF, so that a byte lost, repeated or
// moved in a transfer shows up in a comparison.
std::vector<int> Bytes(int count, int first) {
    std::vector<int> data;
    for (int i = 0; i < count; ++i) data.push_back((first + i) & 0xFF);
    return data;
}

const std::string kEndRecord = ":00000001FF\r\n";

// The firmware the camera maker installs: a record elsewhere, the
// configuration record at 0x0700, a shorter record at 0x0700, the end.
std::string GuiderHex() {
    // The two records at 0x0700 differ in length, so the discovery test can tell that patching
    // depends on more than the address: the 16-byte record is changed and the 14-byte one goes out
    // as written.
    return HexLine(0, 0x0000, Bytes(16, 0x10)) + HexLine(0, 0x0700, Bytes(16, 0x40)) +
           HexLine(0, 0x0700, Bytes(14, 0x80)) + kEndRecord;
}

std::vector<uint8_t> U8(const std::vector<int>& v) {
    return std::vector<uint8_t>(v.begin(), v.end());
}

// Gives each test its own firmware folder contents, a manual clock and a simulated bus. A test
// calls Plug, then fcUsb_init, then fcUsb_FindCameras; Connected does all three. The client is
// reached through static functions, so it is closed after each test rather than by a destructor.
class StarfishClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = vez::UserFilesFolder() + "/fishcamp";
        ASSERT_TRUE(vez::MakeFolder(folder));
        WriteFile("gdr_usb.hex", GuiderHex());
        // Two revisions are present so that discovery has to choose. Their contents differ, and
        // the later one has two lines, which also shows how an image is split into transfers.
        WriteFile("Guider_mono_rev03_intel.srec", "S0030000FC\n");
        WriteFile("Guider_mono_rev12_intel.srec", "S00600004844521B\nS9030000FC\n");
    }
    // TearDown runs before the fixture's members are destroyed, so the client closes while the bus
    // object and the clock still exist.
    void TearDown() override { FcCamFuncs::fcUsb_close(); }

    void WriteFile(const wxString& name, const std::string& text) {
        wxFFile file(folder + "/" + name, "wb");
        ASSERT_TRUE(file.IsOpened());
        file.Write(text.data(), text.size());
    }
    std::string Log() { return vez::test::ReadFileText(folder + "/starfish_log.txt"); }

    // Replaces the simulated camera with a fresh, unprogrammed one unless the options say
    // otherwise. The old ScopedBus has to go first, because it was given a raw pointer to the bus
    // that the next assignment destroys.
    void Plug(const SimStarfishBus::Options& options = SimStarfishBus::Options()) {
        installed.reset();
        bus = std::make_unique<SimStarfishBus>(options);
        installed = std::make_unique<cyusb::ScopedBus>(bus.get());
    }
    // A programmed guider, its records cleared.
    void Connected() {
        Plug();
        FcCamFuncs::fcUsb_init();
        ASSERT_EQ(FcCamFuncs::fcUsb_FindCameras(), 1);
        bus->ClearRecords();
    }

    wxString folder;
    // The order of these members matters. Destruction runs in reverse, so scopedClock goes before
    // the clock it points to, and installed goes before the bus it was given.
    ManualClock clock;
    ScopedClock scopedClock{&clock};
    std::unique_ptr<SimStarfishBus> bus;
    std::unique_ptr<cyusb::ScopedBus> installed;
};

TEST_F(StarfishClientTest, DiscoveryProgramsARawGuiderInTwoStages) {
    Plug();
    // Registers 95 and 98 start with a bit set, to see what the defaults do to it. Both bits are
    // still there afterwards: 0x0001 becomes 0x8081 and 0x0010 becomes 0x0011.
    bus->SetRegister(95, 0x0001);
    bus->SetRegister(98, 0x0010);
    FcCamFuncs::fcUsb_init();
    EXPECT_EQ(FcCamFuncs::fcUsb_FindCameras(), 1);

    // the 8051 image: held in reset, the records, then started
    const std::vector<SimStarfishBus::VendorRequest> writes = bus->VendorRequests();
    // Five writes are one to hold the processor, three data records and one to release it; the end
    // record is not sent. This is an ASSERT because the indexing below needs the entries to exist.
    ASSERT_EQ(writes.size(), 5u);
    for (const auto& w : writes) EXPECT_EQ(w.request, 0xA0);
    EXPECT_EQ(writes.front().value, 0xE600);
    EXPECT_EQ(writes.front().data, std::vector<uint8_t>{1});
    EXPECT_EQ(writes.back().value, 0xE600);
    EXPECT_EQ(writes.back().data, std::vector<uint8_t>{0});
    // the configuration record carries product 3 and serial 0x1234; the others go out unchanged
    EXPECT_EQ(writes[1].value, 0x0000);
    EXPECT_EQ(writes[1].data, U8(Bytes(16, 0x10)));
    std::vector<int> patched = Bytes(16, 0x40);
    // Both numbers are stored low byte first, at offsets 10 and 12 of the record: product 3 as 03
    // 00 and serial 0x1234 as 34 12. The remaining twelve bytes must keep their file values.
    patched[10] = 0x03, patched[11] = 0x00, patched[12] = 0x34, patched[13] = 0x12;
    EXPECT_EQ(writes[2].value, 0x0700);
    EXPECT_EQ(writes[2].data, U8(patched));
    EXPECT_EQ(writes[3].value, 0x0700);
    EXPECT_EQ(writes[3].data, U8(Bytes(14, 0x80)));

    // the processor image of the highest revision, one transfer per line
    EXPECT_EQ(bus->ImageChunks(), (std::vector<std::string>{"S00600004844521B\n", "S9030000FC\n"}));

    EXPECT_EQ(FcCamFuncs::fcUsb_GetCameraVendorID(1), 0x1887);
    EXPECT_EQ(FcCamFuncs::fcUsb_GetCameraProductID(1), 3);
    EXPECT_EQ(FcCamFuncs::fcUsb_GetCameraSerialNum(1), 0x1234);
    EXPECT_EQ(FcCamFuncs::fcUsb_GetFindCamsState(), 4);
    EXPECT_EQ(FcCamFuncs::fcUsb_GetFindCamsPercentComplete(), 100.0f);
    EXPECT_EQ(FcCamFuncs::fcUsb_GetNumCameras(), 1);
    EXPECT_TRUE(FcCamFuncs::fcUsb_haveCamera());
    EXPECT_EQ(bus->Resets(), 1);
    EXPECT_EQ(bus->BulkInTimeoutSeen(), 20000u);

    // the default registers
    EXPECT_EQ(bus->Register(95), 0x8081);
    EXPECT_EQ(bus->Register(98), 0x0011);
    for (uint16_t reg : {96, 97, 99, 100}) EXPECT_EQ(bus->Register(reg), 8) << reg;

    const std::string log = Log();
    EXPECT_NE(log.find("RawDeviceAdded - added RAW camera to DB index at index = 0\n"), std::string::npos);
    EXPECT_NE(log.find("NewDeviceAdded - updating RAW camera at DB index = 0\n"), std::string::npos);
    EXPECT_NE(log.find("Calling - DownloadtToMicroBlaze \n"), std::string::npos);
    // The log gives the serial number in decimal, and 4660 is 0x1234.
    EXPECT_NE(log.find("Found Starfish - SN4660\n"), std::string::npos);
    // two pauses of a second at least
    EXPECT_GE(clock.MonotonicMs(), 2000);
}

TEST_F(StarfishClientTest, EachKindTakesItsOwnFirmwareAndPauses) {
    // The IBIS has no 8051 file of its own here: its expected first record is the one from
    // gdr_usb.hex, shared with the guider. The image texts are not valid S-records, yet they are
    // expected on the bus unchanged, so the name of the file is what each case turns on.
    WriteFile("pro_usb.hex", HexLine(0, 0, Bytes(2, 0xA0)) + kEndRecord);
    WriteFile("ibis_rev1_intel.srec", "S0ibis\n");
    WriteFile("StarfishPRO4M_rev1_intel.srec", "S0pro\n");
    struct Case {
        uint16_t rawProduct;
        std::vector<uint8_t> firstRecord;
        const char* image;
        int64_t ms;  // the two passes' 2 s, 10 s after a PRO's 8051 image, 5 s after an IBIS or PRO image
    } cases[] = {
        {2, U8(Bytes(16, 0x10)), "S00600004844521B\n", 2000},
        {6, U8(Bytes(16, 0x10)), "S0ibis\n", 7000},
        {8, U8(Bytes(2, 0xA0)), "S0pro\n", 17000},
    };
    for (const Case& c : cases) {
        SimStarfishBus::Options options;
        options.rawProduct = c.rawProduct;
        Plug(options);
        // Starting from zero makes the clock reading after discovery equal to the time spent. For
        // the PRO that is 2 s + 10 s + 5 s = 17000 ms.
        clock.SetMs(0);
        FcCamFuncs::fcUsb_init();
        EXPECT_EQ(FcCamFuncs::fcUsb_FindCameras(), 1) << c.rawProduct;
        // The programmed product number is the raw one with its lowest bit set: 2 becomes 3, 6
        // becomes 7 and 8 becomes 9.
        EXPECT_EQ(FcCamFuncs::fcUsb_GetCameraProductID(1), c.rawProduct | 1);
        // Entry 0 is the write that holds the processor in reset, so the first firmware record is
        // entry 1. With the release at the end, three writes are the least a file with data can
        // give.
        ASSERT_GE(bus->VendorRequests().size(), 3u);
        EXPECT_EQ(bus->VendorRequests()[1].data, c.firstRecord) << c.rawProduct;
        ASSERT_FALSE(bus->ImageChunks().empty());
        EXPECT_EQ(bus->ImageChunks()[0], c.image) << c.rawProduct;
        EXPECT_EQ(clock.MonotonicMs(), c.ms) << c.rawProduct;
        // only the guider gets the default registers
        EXPECT_EQ(bus->Register(96), c.rawProduct == 2 ? 8 : 0) << c.rawProduct;
        FcCamFuncs::fcUsb_close();
    }
}

TEST_F(StarfishClientTest, IbisAndProFramesGetTheirColumnCorrections) {
    SimStarfishBus::Options ibis;
    ibis.rawProduct = 6;
    WriteFile("ibis_rev1_intel.srec", "S0ibis\n");
    Plug(ibis);
    FcCamFuncs::fcUsb_init();
    ASSERT_EQ(FcCamFuncs::fcUsb_FindCameras(), 1);
    bus->ClearRecords();

    // the IBIS read mode has no extra columns and no long-exposure word
    FcCamFuncs::fcUsb_cmd_setReadMode(1, 2, 3);
    EXPECT_EQ(bus->Packets().back().params, (std::vector<uint16_t>{0, 2, 3, 0}));

    // a gain change measures the column table from row 0 of four dark frames
    std::vector<uint16_t> dark(1024 * 1280, 0);
    // Row 0 alone carries the pattern 0, 10, 20, repeated across the columns, and the other rows
    // stay at 0. A table taken from other rows would therefore be zero and the correction below
    // would not appear.
    for (int c = 0; c < 1280; ++c) dark[c] = static_cast<uint16_t>(c % 3 * 10);
    bus->SetFrame(dark);
    bus->SetBusyPolls(1);
    bus->ClearRecords();
    FcCamFuncs::fcUsb_cmd_setCameraGain(1, 20);
    int frames = 0;
    // The 20 compared here is a command code and has nothing to do with the gain of 20 passed
    // above. The comparison adds 1 for each match, which counts the frames that were requested.
    for (uint16_t c : bus->Commands()) frames += c == 20;
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(bus->Commands().back(), 29) << "then the black pedestal";

    // rows 1.. of the next frame take the table: 0, 10, 20 by column
    const int rows = 3, columns = 3;
    bus->SetFrame(std::vector<uint16_t>(rows * columns, 100));
    std::vector<uint16_t> buffer(rows * columns);
    EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getRawFrame(1, rows, columns, buffer.data()), rows * columns * 2);
    // Row 0 is the source of the table and stays at 100. Rows 1 and 2 become 100 - 0, 100 - 10 and
    // 100 - 20. The byte count returned is 3 * 3 * 2 = 18.
    EXPECT_EQ(buffer, (std::vector<uint16_t>{100, 100, 100, 100, 90, 80, 100, 90, 80}));

    // the guider-exposure commands are the IBIS's
    bus->ClearRecords();
    FcCamFuncs::fcUsb_cmd_startGuiderExposure(1);
    FcCamFuncs::fcUsb_cmd_setGuiderIntegrationTime(1, 0x12345);
    EXPECT_EQ(bus->Commands(), (std::vector<uint16_t>{26, 25}));
    // The time is split into a high and a low word, high first: 0x12345 gives 1 and 0x2345.
    EXPECT_EQ(bus->Packets()[1].params, (std::vector<uint16_t>{1, 0x2345}));
    FcCamFuncs::fcUsb_close();

    // a PRO 4M frame loses its column offsets unless property 5 turns that off
    SimStarfishBus::Options pro;
    pro.rawProduct = 8;
    // A file holding nothing but the end record is accepted: discovery still finds the camera,
    // with no data records to send.
    WriteFile("pro_usb.hex", kEndRecord);
    WriteFile("StarfishPRO4M_rev1_intel.srec", "S0pro\n");
    Plug(pro);
    FcCamFuncs::fcUsb_init();
    ASSERT_EQ(FcCamFuncs::fcUsb_FindCameras(), 1);
    std::vector<uint16_t> calibration(2300 * 2, 0);
    // Only rows 2100 to 2299 carry a signal. If the zero rows above were averaged in, 10 and 30
    // would shrink to about 0.9 and 2.6, and the offsets could not come to -10 and +10.
    for (int r = 2100; r < 2300; ++r) calibration[r * 2] = 10, calibration[r * 2 + 1] = 30;
    bus->SetFrame(calibration);
    bus->SetBusyPolls(0);
    std::vector<uint16_t> proBuffer(2300 * 2);
    fcImage_PRO_calibrateProCamera(1, proBuffer.data(), 2, 2300);  // offsets -10, +10
    bus->SetFrame({50, 50});
    std::vector<uint16_t> line(2);
    FcCamFuncs::fcUsb_cmd_getRawFrame(1, 1, 2, line.data());
    // The offsets are subtracted: 50 - (-10) = 60 and 50 - 10 = 40, which brings two columns that
    // differ by 20 to the same level.
    EXPECT_EQ(line, (std::vector<uint16_t>{60, 40}));
    FcCamFuncs::fcUsb_cmd_setCameraProperty(1, 5, 0);
    FcCamFuncs::fcUsb_cmd_getRawFrame(1, 1, 2, line.data());
    EXPECT_EQ(line, (std::vector<uint16_t>{50, 50}));
    EXPECT_NE(Log().find("   read - 4 bytes\n"), std::string::npos);
    // Both tables live outside the fixture and outlast it, so they are zeroed here. Otherwise the
    // values measured above would be subtracted from frames read by later tests in the same
    // process.
    std::fill(IbisColumnTable(), IbisColumnTable() + kIbisColumns, 0);
    std::fill(ProColumnOffsets(), ProColumnOffsets() + kProColumns, 0);
}

// Each file holds a data record, an extended address record, another data record and the end. One
// record is expected on the bus, so an extended address record ends the download quietly: what
// follows is not sent, and the camera is still found.
TEST_F(StarfishClientTest, HexDownloadEndsAtTheFirstNonDataRecord) {
    struct Case {
        const char* what;
        std::string hex;
        size_t writes;  // records sent, besides the two CPU control writes
    } cases[] = {
        {"extended segment address",
         HexLine(0, 0, Bytes(4, 1)) + HexLine(2, 0, {0x10, 0x00}) + HexLine(0, 4, Bytes(4, 5)) + kEndRecord, 1},
        {"extended linear address",
         HexLine(0, 0, Bytes(4, 1)) + HexLine(4, 0, {0x00, 0x01}) + HexLine(0, 4, Bytes(4, 5)) + kEndRecord, 1},
    };
    for (const Case& c : cases) {
        WriteFile("gdr_usb.hex", c.hex);
        Plug();
        FcCamFuncs::fcUsb_init();
        EXPECT_EQ(FcCamFuncs::fcUsb_FindCameras(), 1) << c.what;
        EXPECT_EQ(bus->VendorRequests().size(), c.writes + 2) << c.what;
        FcCamFuncs::fcUsb_close();
    }
}

// Each file must be checked completely before the first write. In the checksum case the first
// record is good and the second is off by one, yet not even the write that holds the processor in
// reset may appear, so the camera stays as it was.
TEST_F(StarfishClientTest, ABadHexFileIsRefusedBeforeAnyTransfer) {
    struct Case {
        const char* what;
        std::string hex;
        const char* logged;
    } cases[] = {
        {"checksum", HexLine(0, 0, Bytes(16, 1)) + HexLine(0, 16, Bytes(16, 2), 1) + kEndRecord, "Bad checksum"},
        {"too long", HexLine(0, 0, Bytes(17, 1)) + kEndRecord, "length is more than can fit 17, 16\n"},
        {"not hexadecimal", ":1G00000000\r\n" + kEndRecord, "Could not read line preamble 58\n"},
        {"no colon", "10000000\r\n" + kEndRecord, "Line does not start with colon (49)\n"},
        {"short data", ":1000000001020304\r\n" + kEndRecord, "Line finished at wrong time"},
        {"cut short at a line end", HexLine(0, 0, Bytes(4, 1)) + HexLine(0, 4, Bytes(4, 5)),
         "Line does not start with colon (-1)\n"},
        {"empty", "", "Line does not start with colon (-1)\n"},
    };
    for (const Case& c : cases) {
        WriteFile("gdr_usb.hex", c.hex);
        Plug();
        FcCamFuncs::fcUsb_init();
        EXPECT_EQ(FcCamFuncs::fcUsb_FindCameras(), 0) << c.what;
        EXPECT_TRUE(bus->VendorRequests().empty()) << c.what;
        EXPECT_FALSE(FcCamFuncs::fcUsb_haveCamera()) << c.what;
        EXPECT_EQ(bus->Product(), 2) << c.what << ": left unprogrammed";
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.what;
        // The failure code is -1, which the log prints as 32-bit hexadecimal.
        EXPECT_NE(Log().find("unable to download to device: ffffffff\n"), std::string::npos) << c.what;
        FcCamFuncs::fcUsb_close();
    }

    // a missing file likewise
    wxRemoveFile(folder + "/gdr_usb.hex");
    Plug();
    FcCamFuncs::fcUsb_init();
    EXPECT_EQ(FcCamFuncs::fcUsb_FindCameras(), 0);
    EXPECT_NE(Log().find("DownloadToAnchorDevice could not open file.\n"), std::string::npos);
}

TEST_F(StarfishClientTest, ACameraRunningItsFirmwareGetsNoDownload) {
    SimStarfishBus::Options running;
    running.runningFirmware = true;
    Plug(running);
    FcCamFuncs::fcUsb_init();
    EXPECT_EQ(FcCamFuncs::fcUsb_FindCameras(), 1);
    EXPECT_TRUE(bus->VendorRequests().empty());
    EXPECT_TRUE(bus->ImageChunks().empty());
    EXPECT_EQ(FcCamFuncs::fcUsb_GetCameraProductID(1), 3);
    fc_camInfo info;
    FcCamFuncs::fcUsb_cmd_getinfo(1, &info);
    // The string joins vendor, raw product, running product and serial number, each as four
    // hexadecimal digits. This camera was never seen in its raw state, so the second field is
    // zero; a guider programmed by the client shows 0002 there.
    EXPECT_STREQ(info.camSerialStr, "1887-0000-0003-1234") << "raw product 0";
    const std::string log = Log();
    EXPECT_NE(log.find("NewDeviceAdded - added FINAL camera to DB at index = 0\n"), std::string::npos);
    EXPECT_NE(log.find("didn't need to call - DownloadtToMicroBlaze \n"), std::string::npos);
}

TEST_F(StarfishClientTest, ADeviceThatNeverComesBackIsCountedElevenTimes) {
    SimStarfishBus::Options gone;
    gone.neverComesBack = true;
    Plug(gone);
    FcCamFuncs::fcUsb_init();
    EXPECT_EQ(FcCamFuncs::fcUsb_FindCameras(), 0);
    // The search ends in state 4 whether or not a camera was found, so the state tells that
    // discovery is over and the count tells how it went.
    EXPECT_EQ(FcCamFuncs::fcUsb_GetFindCamsState(), 4);
    EXPECT_FALSE(FcCamFuncs::fcUsb_haveCamera());
    EXPECT_EQ(clock.MonotonicMs(), 12000) << "one second after the first pass, one after each of eleven counts";

    // one that comes back after two empty counts is found
    SimStarfishBus::Options late;
    late.countsWhileAway = 2;
    Plug(late);
    FcCamFuncs::fcUsb_init();
    EXPECT_EQ(FcCamFuncs::fcUsb_FindCameras(), 1);

    // no bus at all: nothing found
    installed.reset();
    FcCamFuncs::fcUsb_close();
    FcCamFuncs::fcUsb_init();
    EXPECT_EQ(FcCamFuncs::fcUsb_FindCameras(), 0);
}

TEST_F(StarfishClientTest, LongSrecLinesGoOutInPiecesOfAtMost99Characters) {
    // The line has 2 + 200 + 1 = 203 characters, newline included, and so goes out as 99, 99 and
    // 5. Joining the pieces must give back the line, with nothing lost or added where it was cut.
    const std::string longLine = "S3" + std::string(200, 'A') + "\n";
    WriteFile("Guider_mono_rev12_intel.srec", longLine);
    Plug();
    FcCamFuncs::fcUsb_init();
    ASSERT_EQ(FcCamFuncs::fcUsb_FindCameras(), 1);
    const std::vector<std::string> chunks = bus->ImageChunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 99u);
    EXPECT_EQ(chunks[1].size(), 99u);
    EXPECT_EQ(chunks[0] + chunks[1] + chunks[2], longLine);

    // without any guider image nothing is sent
    wxRemoveFile(folder + "/Guider_mono_rev12_intel.srec");
    wxRemoveFile(folder + "/Guider_mono_rev03_intel.srec");
    Plug();
    FcCamFuncs::fcUsb_init();
    FcCamFuncs::fcUsb_FindCameras();
    EXPECT_TRUE(bus->ImageChunks().empty());
    EXPECT_NE(Log().find("  Could not find an SREC file **********\n"), std::string::npos);
}

TEST_F(StarfishClientTest, TheLogIsEmptiedAboveItsLimitAndNeverFollowsALink) {
    // This is one byte over the limit, so the old text is dropped and the first new entry is the
    // whole file. The second half of the test uses exactly 8000000 bytes, which is still allowed
    // to grow.
    WriteFile("starfish_log.txt", std::string(8000001, 'x'));
    FcCamFuncs::fcUsb_init();
    std::string log = Log();
    EXPECT_EQ(log.substr(0, 10), "01/01/25, ");
    EXPECT_EQ(log, "01/01/25, 22:00:00 - fcUsb_init routine\n");

    // at the limit it is kept
    WriteFile("starfish_log.txt", std::string(8000000, 'x'));
    // Switching logging on writes no entry itself: the size below allows for the fcUsb_cmd_nop
    // line alone.
    FcCamFuncs::fcUsb_setLogging(true);
    FcCamFuncs::fcUsb_cmd_nop(1);
    EXPECT_EQ(Log().size(), 8000000u + std::string("01/01/25, 22:00:00 - fcUsb_cmd_nop\n").size());

    // logging off writes nothing
    FcCamFuncs::fcUsb_setLogging(false);
    FcCamFuncs::fcUsb_cmd_nop(1);
    EXPECT_EQ(Log().size(), 8000000u + std::string("01/01/25, 22:00:00 - fcUsb_cmd_nop\n").size());

    // a link in the log's place is not followed
    const wxString target = vez::test::TempHome() + "/elsewhere.txt";
    WriteFile("../target-placeholder", "");
    wxRemoveFile(folder + "/starfish_log.txt");
    {
        wxFFile file(target, "wb");
        file.Write(wxString("kept"));
    }
    // symlink fails if the name already exists, which is why the log file is removed first.
    ASSERT_EQ(::symlink(target.fn_str(), (folder + "/starfish_log.txt").fn_str()), 0);
    FcCamFuncs::fcUsb_setLogging(true);
    FcCamFuncs::fcUsb_cmd_nop(1);
    EXPECT_EQ(vez::test::ReadFileText(target), "kept");
}

// The bytes of each packet sent.
std::vector<std::vector<uint8_t>> PacketBytes(const SimStarfishBus& bus) {
    std::vector<std::vector<uint8_t>> bytes;
    for (const auto& p : bus.Packets()) bytes.push_back(p.bytes);
    return bytes;
}

TEST_F(StarfishClientTest, CommandPackets) {
    Connected();
    FcCamFuncs::fcUsb_cmd_startExposure(1);
    FcCamFuncs::fcUsb_cmd_setRoi(1, 100, 200, 149, 239);
    FcCamFuncs::fcUsb_cmd_setRegister(1, 53, 103);
    // Each packet is a run of 16-bit words, low byte first: 0x6663, the command, the length in
    // bytes of the whole packet, the parameters, then the sum of the words before it. For the
    // first one, 0x6663 + 0x0006 + 0x0008 = 0x6671, sent as 71 66.
    EXPECT_EQ(PacketBytes(*bus),
              (std::vector<std::vector<uint8_t>>{
                  {0x63, 0x66, 0x06, 0x00, 0x08, 0x00, 0x71, 0x66},
                  {0x63, 0x66, 0x0C, 0x00, 0x10, 0x00, 0x64, 0x00, 0xC8, 0x00, 0x95, 0x00, 0xEF, 0x00, 0x2F, 0x69},
                  {0x63, 0x66, 0x03, 0x00, 0x0C, 0x00, 0x35, 0x00, 0x67, 0x00, 0x0E, 0x67},
              }));

    // a pulse of 40000 ms goes out as 40000 & 0x7FFF
    bus->ClearRecords();
    FcCamFuncs::fcUsb_cmd_pulseRelay(1, 0, 40000, 0, false);
    ASSERT_EQ(bus->Packets().size(), 1u);
    EXPECT_EQ(bus->Packets()[0].command, 16);
    EXPECT_EQ(bus->Packets()[0].params, (std::vector<uint16_t>{0, 7232, 0, 0}));

    // a guider's integration time re-sends read mode and region first
    bus->ClearRecords();
    FcCamFuncs::fcUsb_cmd_setIntegrationTime(1, 70000);
    // Command 22 is the read mode, 12 the region and 5 the time itself. The time again takes two
    // words, high first: 70000 = 1 * 65536 + 4464.
    EXPECT_EQ(bus->Commands(), (std::vector<uint16_t>{22, 12, 5}));
    EXPECT_EQ(bus->Packets()[2].params, (std::vector<uint16_t>{1, 4464}));

    // the guider-exposure commands belong to the IBIS 1300
    bus->ClearRecords();
    EXPECT_EQ(FcCamFuncs::fcUsb_cmd_startGuiderExposure(1), 0);
    EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getGuiderState(1), 0);
    EXPECT_TRUE(bus->Packets().empty());

    // property 5 is the client's own switch
    FcCamFuncs::fcUsb_cmd_setCameraProperty(1, 5, 0);
    EXPECT_TRUE(bus->Packets().empty());
    FcCamFuncs::fcUsb_cmd_setCameraProperty(1, 7, 3);
    EXPECT_EQ(bus->Packets().back().params, (std::vector<uint16_t>{7, 3}));
}

TEST_F(StarfishClientTest, RepliesAreReadFromByteFour) {
    Connected();
    // The arguments are command, byte offset in the reply, and value. The temperature is in
    // hundredths of a degree and travels as an unsigned word, 0xFB1E for -1250, so the client has
    // to read it back as signed. The three temperature and TEC getters below all draw on the reply
    // to command 19, at offsets 4, 6 and 8.
    bus->SetReplyWord(19, 4, static_cast<uint16_t>(-1250));
    bus->SetReplyWord(19, 6, 42);
    bus->SetReplyWord(19, 8, 1);
    bus->SetReplyWord(29, 4, 0x0123);
    bus->SetReplyWord(2, 4, 7);
    bus->SetReplyWord(2, 12, 1280);
    EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getTemperature(1), -1250);
    EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getTECPowerLevel(1), 42);
    EXPECT_TRUE(FcCamFuncs::fcUsb_cmd_getTECInPowerOK(1));
    EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getBlackPedestal(1), 0x0123);
    fc_camInfo info;
    FcCamFuncs::fcUsb_cmd_getinfo(1, &info);
    EXPECT_EQ(info.boardVersion, 7);
    EXPECT_EQ(info.width, 1280);
    EXPECT_STREQ(info.camSerialStr, "1887-0002-0003-1234");
    EXPECT_STREQ(info.camNameStr, "Starfish Mono");
    const std::string log = Log();
    EXPECT_NE(log.find("     Got temperature - -12.5 degrees C\n"), std::string::npos);
    EXPECT_NE(log.find("     Got pedestal - 0x0123\n"), std::string::npos);
    EXPECT_NE(log.find("     camSerialStr  - 1887-0002-0003-1234\n"), std::string::npos);
}

// A frame of rows of 16 reference samples (100 + 10 row) and columns image
// samples of 1000.
std::vector<uint16_t> WideFrame(int rows, int columns) {
    std::vector<uint16_t> frame;
    for (int r = 0; r < rows; ++r) {
        frame.insert(frame.end(), 16, static_cast<uint16_t>(100 + 10 * r));
        frame.insert(frame.end(), columns, 1000);
    }
    return frame;
}

TEST_F(StarfishClientTest, AGuiderUpTo2000MsReadsReferenceColumnsAndLevelsItsRows) {
    Connected();
    const int rows = 3, columns = 5;
    FcCamFuncs::fcUsb_cmd_setRoi(1, 10, 20, 10 + columns - 1, 20 + rows - 1);
    FcCamFuncs::fcUsb_cmd_setIntegrationTime(1, 2000);
    // Packet 0 is the region as first set; packets 1 to 3 come from the integration time, which
    // sends read mode, region and time. Packet 2 is thus the region sent again, its last column
    // moved from 14 to 30.
    EXPECT_EQ(bus->Packets()[2].params, (std::vector<uint16_t>{10, 20, 14 + 16, 22})) << "the region gains 16 columns";
    bus->SetFrame(WideFrame(rows, columns));
    bus->ClearRecords();

    std::vector<uint16_t> buffer(rows * columns, 0);
    // The return value counts the bytes read from the bus, 3 * 21 * 2 = 126, and not the 30 bytes
    // that reach the caller. The buffer is sized for the image alone, so the reference columns
    // must be removed before the copy.
    EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getRawFrame(1, rows, columns, buffer.data()), rows * (columns + 16) * 2);
    EXPECT_EQ(bus->BulkInLengths(), std::vector<long>{rows * (columns + 16) * 2});
    // references 100, 110, 120 all meet 110
    EXPECT_EQ(buffer, (std::vector<uint16_t>{1010, 1010, 1010, 1010, 1010, 1000, 1000, 1000, 1000, 1000, 990, 990, 990,
                                             990, 990}));

    // at 2001 ms the frame is read as it is, and the region loses the 16
    FcCamFuncs::fcUsb_cmd_setIntegrationTime(1, 2001);
    bus->SetFrame(std::vector<uint16_t>(rows * columns, 777));
    bus->ClearRecords();
    EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getRawFrame(1, rows, columns, buffer.data()), rows * columns * 2);
    EXPECT_EQ(bus->BulkInLengths(), std::vector<long>{rows * columns * 2});
    EXPECT_EQ(buffer, std::vector<uint16_t>(rows * columns, 777));
    FcCamFuncs::fcUsb_cmd_setRoi(1, 10, 20, 14, 22);
    EXPECT_EQ(bus->Packets().back().params, (std::vector<uint16_t>{10, 20, 14, 22}));

    // the software filter runs on the frame read
    FcCamFuncs::fcUsb_cmd_setImageFilter(1, 3);
    std::vector<uint16_t> hot(rows * columns, 100);
    // Index 7 is row 1, column 2, the centre of the 3 by 5 frame, so the hot pixel has neighbours
    // of 100 on every side and must come out as 100.
    hot[7] = 5000;
    bus->SetFrame(hot);
    FcCamFuncs::fcUsb_cmd_getRawFrame(1, rows, columns, buffer.data());
    EXPECT_EQ(buffer[7], 100);
}

TEST_F(StarfishClientTest, ExportedFunctionsStayInsideTheirBuffers) {
    Connected();
    // a scan line of 5000 samples: its 4608-byte reply holds 2298 after byte 12
    std::vector<uint16_t> line(6000, 0xBEEF);
    FcCamFuncs::fcUsb_cmd_rdScanLine(1, 3, 0, 4999, line.data());
    EXPECT_EQ(line[0], 1);
    EXPECT_EQ(line[2297], 2298);
    EXPECT_EQ(std::count(line.begin() + 2298, line.end(), 0xBEEF), 6000 - 2298);
    EXPECT_EQ(bus->Packets().back().params, (std::vector<uint16_t>{3, 0, 0, 4999}));

    // an odd count takes one more; last < first copies nothing
    std::fill(line.begin(), line.end(), 0xBEEF);
    FcCamFuncs::fcUsb_cmd_rdScanLine(1, 3, 10, 14, line.data());
    // Columns 10 to 14 are five samples, rounded up to six, so a caller's buffer needs room for
    // one more than it asked for when the count is odd.
    EXPECT_EQ(std::count(line.begin(), line.end(), 0xBEEF), 6000 - 6);
    std::fill(line.begin(), line.end(), 0xBEEF);
    FcCamFuncs::fcUsb_cmd_rdScanLine(1, 3, 14, 10, line.data());
    EXPECT_EQ(std::count(line.begin(), line.end(), 0xBEEF), 6000);

    // the queued form sends two halves and reads one 1024-byte reply
    bus->ClearRecords();
    FcCamFuncs::fcUsb_cmd_rdScanLineQueue(1, 3, 0, 4999, line.data());
    ASSERT_EQ(bus->Packets().size(), 2u);
    EXPECT_EQ(bus->Packets()[0].params, (std::vector<uint16_t>{3, 0, 0, 2499}));
    // The halves share column 2499: the first ends there and the second starts there, not at 2500.
    EXPECT_EQ(bus->Packets()[1].params, (std::vector<uint16_t>{3, 0, 2499, 4999}));
    EXPECT_EQ(bus->BulkInLengths(), std::vector<long>{1024});

    // a frame larger than the work buffer (extra-columns mode) is not read
    FcCamFuncs::fcUsb_cmd_setIntegrationTime(1, 100);
    bus->ClearRecords();
    std::vector<uint16_t> none(1);
    EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getRawFrame(1, 4000, 4000, none.data()), 0);
    EXPECT_TRUE(bus->BulkInLengths().empty());

    // camera numbers other than 1 do nothing and give 0
    bus->ClearRecords();
    fc_camInfo info{};
    // Camera numbers start at 1. The values cover zero, the next number up, a negative one and a
    // large one, and the empty packet list at the end shows that the number is checked before
    // anything is sent.
    for (int cam : {0, 2, -1, 100}) {
        EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getRegister(cam, 95), 0) << cam;
        EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getinfo(cam, &info), 0) << cam;
        EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getRawFrame(cam, 10, 10, none.data()), 0) << cam;
        EXPECT_EQ(FcCamFuncs::fcUsb_cmd_rdScanLine(cam, 0, 0, 4999, line.data()), 0) << cam;
        EXPECT_EQ(FcCamFuncs::fcUsb_GetCameraSerialNum(cam), 0) << cam;
        EXPECT_EQ(FcCamFuncs::fcUsb_cmd_getState(cam), 0) << cam;
    }
    EXPECT_TRUE(bus->Packets().empty());
}

}  // namespace
