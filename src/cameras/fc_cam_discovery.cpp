// The Starfish client's set-up and discovery: the camera table, the 8051
// firmware download (Intel HEX, checked whole before the first transfer),
// the re-enumeration and the processor image (SREC text) download.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/dir.h>

#include "cameras/fc_cam_state.h"
#include "core/vez_clock.h"

namespace FcCamSpace {

namespace {

// Takes Starfish cameras from plug-in to ready for commands in two passes over the USB devices. In
// the first, fcUsb_FindCameras opens each raw device and RawHandler records it and sends the 8051
// firmware. The device list is then dropped and built again, and FinalHandler sends the processor
// image to cameras that came back under their final product ID. The camera table joins the passes,
// since the raw product stored in the first selects the image in the second. The helpers act on
// the device currently open in Client(), so Open must come before a handler. Only fcUsb_init
// clears the table; a new search keeps its entries.
const char kDriverGuid[] = "B0C944D5-FBAF-478e-8E70-59F80C297347";
const uint16_t kCpuControl = 0xE600;
const uint8_t kFirmwareLoad = 0xA0;
const int kMaxHexBytes = 16;
const uint16_t kConfigRecordAddress = 0x0700;
const int kSrecPieceChars = 99;
const int kSecondPassCounts = 11;
const unsigned kBulkTimeoutMs = 20000;

// One parsed record. Only the first count bytes of data are meaningful, and a record may be half
// filled when ReadHexRecord returns -1.
struct HexRecord {
    int count = 0;
    uint16_t address = 0;
    int type = 0;
    uint8_t data[kMaxHexBytes] = {};
};

// Opens a firmware file of the fishcamp folder for reading; regular files only.
FILE* OpenFirmware(const wxString& name) {
    const wxString path = FishcampFolder() + "/" + name;
    WriteLogLine("File to open is \"%s\"\n", path.utf8_str().data());
    // O_NONBLOCK keeps the open from hanging when the name belongs to a FIFO. The type is then
    // checked on the descriptor itself, so the file tested is the file read.
    const int fd = ::open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // On success the stream owns the descriptor and the caller's fclose closes both; on failure it
    // is still ours to close.
    FILE* file = ::fdopen(fd, "r");
    if (!file) ::close(fd);
    return file;
}

// Product 8 has its own firmware; the other raw products, 6 included, share the second file. The
// caller closes the stream.
FILE* openFile(uint16_t, uint16_t product) {
    WriteLogLine("openFile routine\n");
    return OpenFirmware(product == 8 ? "pro_usb.hex" : "gdr_usb.hex");
}

// Reads a fixed number of hex digits, high digit first: "1A" gives 1 * 16 + 10 = 26. ok is only
// ever cleared, so the caller sets it to true once and can test it after several calls. The
// terminating NUL is not a digit, so a short text fails there instead of being read past its end.
int HexValue(const char* text, int digits, bool* ok) {
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else {
            *ok = false;
            return 0;
        }
        value = value * 16 + d;
    }
    return value;
}

// Reads one Intel-HEX line: ':', count, address, type, data, checksum, all
// hexadecimal; at most 16 data bytes and a checksum that makes the record's
// bytes sum to 0. 0, or -1 after logging what was wrong.
int ReadHexRecord(HexRecord* record, FILE* file, uint16_t product, uint16_t serial) {
    // The longest accepted record has 1 + 8 + 32 + 2 = 43 characters before the line end, so it
    // fits with room to spare.
    char line[256];
    if (!std::fgets(line, sizeof line, file)) {
        WriteLogLine("Line does not start with colon (%d)\n", EOF);
        return -1;
    }
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
    if (line[0] != ':') {
        WriteLogLine("Line does not start with colon (%d)\n", static_cast<unsigned char>(line[0]));
        return -1;
    }
    // Nine characters are the colon and the eight digits of count, address and type. The later
    // calls are skipped once one fails.
    bool ok = length >= 9;
    const int count = ok ? HexValue(line + 1, 2, &ok) : 0;
    const int address = ok ? HexValue(line + 3, 4, &ok) : 0;
    const int type = ok ? HexValue(line + 7, 2, &ok) : 0;
    if (!ok) {
        WriteLogLine("Could not read line preamble %d\n", ':');
        return -1;
    }
    // The count field can say up to 255, so this test must come before the loop that fills the
    // 16-byte array.
    if (count > kMaxHexBytes) {
        WriteLogLine("length is more than can fit %d, %d\n", count, kMaxHexBytes);
        return -1;
    }
    record->count = count;
    record->address = static_cast<uint16_t>(address);
    record->type = type;
    // The address enters the sum as two separate bytes. For ":02000000AB1043" the sum is 02 + AB +
    // 10 = BD, and the checksum 43 brings it to 100, whose low byte is 0.
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    for (int i = 0; i < count; ++i) {
        // Data byte i has its digits at 9 + 2i and 10 + 2i, so byte 15 ends at index 40 and the
        // checksum of a full record starts at 41.
        const size_t at = 9 + 2 * i;
        if (at + 2 > length) {
            WriteLogLine("Line finished at wrong time %d, %ld\n", i, static_cast<long>(count));
            return -1;
        }
        record->data[i] = static_cast<uint8_t>(HexValue(line + at, 2, &ok));
        if (!ok) {
            WriteLogLine("Line finished at wrong time %d, %ld\n", i, static_cast<long>(count));
            return -1;
        }
        sum += record->data[i];
    }
    const size_t at = 9 + 2 * count;
    const int check = at + 2 <= length ? HexValue(line + at, 2, &ok) : (ok = false, 0);
    if (!ok) {
        WriteLogLine("Check not found\n");
        return -1;
    }
    if (((sum + check) & 0xFF) != 0) {
        WriteLogLine("Bad checksum %02x at address %04x\n", check, address);
        return -1;
    }
    // the configuration record carries the final product ID and the serial number
    if (type == 0 && count == kMaxHexBytes && address == kConfigRecordAddress) {
        // Patched only after the checksum test, because the checksum belongs to the bytes as they
        // stand in the file. Setting bit 0 turns raw product 2 into 3, stored low byte first as 03
        // 00. FinalHandler clears the same bit to find the raw entry again.
        const uint16_t finalProduct = product | 1;
        WriteLogLine("setting configured productID\n");
        record->data[10] = static_cast<uint8_t>(finalProduct & 0xFF);
        record->data[11] = static_cast<uint8_t>(finalProduct >> 8);
        WriteLogLine("setting serial number\n");
        // Also low byte first: serial 0x0123 becomes 23 01.
        record->data[12] = static_cast<uint8_t>(serial & 0xFF);
        record->data[13] = static_cast<uint8_t>(serial >> 8);
    }
    return 0;
}

// The target address travels in the request itself. The length is copied because VendorWrite takes
// it by pointer, and the caller's value must not change. False when no device is open.
bool WriteFirmware(uint16_t address, const uint8_t* data, long length) {
    long len = length;
    return Client().device && Client().device->VendorWrite(kFirmwareLoad, address, 0, data, &len);
}

// The data records up to the first record of another type (the end of the
// download). False when a record is bad or the file ends before such a
// record (a copy cut short at a line end): the file is refused whole.
bool ReadHexFile(FILE* file, uint16_t product, std::vector<HexRecord>* records) {
    for (;;) {
        // A fresh record each time, so bytes beyond a short record's count are zero and not left
        // over from the one before.
        HexRecord record;
        // The serial number is patched in while reading, so serialToProgram has to be set before
        // the download starts.
        if (ReadHexRecord(&record, file, product, Client().serialToProgram) != 0) return false;
        if (record.type != 0) return true;
        records->push_back(record);
    }
}

// Returns -1 when the file is missing or bad, with the device untouched. 0 says that the records
// were handed over; the results of the single transfers are not part of it.
int DownloadToAnchorDevice(uint16_t vendor, uint16_t product) {
    WriteLogLine("DownloadToAnchorDevice routine\n");
    FILE* file = openFile(vendor, product);
    if (!file) {
        WriteLogLine("DownloadToAnchorDevice could not open file.\n");
        return -1;
    }
    std::vector<HexRecord> records;
    const bool good = ReadHexFile(file, product, &records);
    std::fclose(file);
    if (!good) {
        WriteLogLine("DownloadToAnchorDevice found a bad record, nothing sent.\n");
        return -1;
    }
    const uint8_t hold = 1, run = 0;
    // Hold, load, run must stay in this order: with the processor stopped, its memory can be
    // replaced without it executing half-loaded code.
    WriteFirmware(kCpuControl, &hold, 1);  // the 8051 is held in reset
    for (const HexRecord& r : records) WriteFirmware(r.address, r.data, r.count);
    WriteFirmware(kCpuControl, &run, 1);  // it starts and re-enumerates
    // Only product 8 gets this ten-second wait; the others have just the pauses of
    // fcUsb_FindCameras to come back in.
    if (product == 8) TheClock().SleepMs(10000);
    return 0;
}

// Returns the highest revision among the matching file names, or -1 when there are none or the
// folder cannot be opened.
int GetLatestSrecFileRevNumber() {
    WriteLogLine("GetLatestSrecFileRevNumber\n");
    const wxString folder = FishcampFolder();
    wxDir dir(folder);
    wxString name;
    const wxString prefix = "Guider_mono_rev";
    bool found = dir.IsOpened() && dir.GetFirst(&name, prefix + "*_intel.srec", wxDIR_FILES);
    if (!found) {
        WriteLogLine("  Could not find an SREC file **********\n");
        return -1;
    }
    int latest = 0;
    while (found) {
        // atoi stops at the underscore: "07_intel.srec" gives 7. Comparing numbers, not names,
        // puts revision 100 above 99.
        const int rev = std::atoi(name.Mid(prefix.length()).utf8_str().data());
        latest = std::max(latest, rev);
        found = dir.GetNext(&name);
    }
    WriteLogLine("  Most recent SREC file is - \"%s\"\n",
                 (folder + wxString::Format("/Guider_mono_rev%02d_intel.srec", latest)).utf8_str().data());
    return latest;
}

// Chosen by raw product, since that is what tells the camera models apart here. Products other
// than 6 and 8 take the newest guider image; the caller closes the stream.
FILE* openSrecFile(uint16_t, uint16_t rawProduct) {
    WriteLogLine("openSrecFile routine\n");
    if (rawProduct == 6) return OpenFirmware("ibis_rev1_intel.srec");
    if (rawProduct == 8) return OpenFirmware("StarfishPRO4M_rev1_intel.srec");
    const int rev = GetLatestSrecFileRevNumber();
    if (rev < 0) return nullptr;
    // The name is rebuilt from the number with at least two digits, so the file of revision 7 has
    // to be called rev07.
    return OpenFirmware(wxString::Format("Guider_mono_rev%02d_intel.srec", rev));
}

void DownloadtToMicroBlaze(uint16_t vendor, uint16_t rawProduct, uint16_t, uint16_t) {
    WriteLogLine("DownloadtToMicroBlaze routine\n");
    FILE* file = openSrecFile(vendor, rawProduct);
    if (!file) {
        WriteLogLine("  Could not open the file\n");
        return;
    }
    char piece[kSrecPieceChars + 1];
    // fgets stops after a newline or 99 characters, and each piece is one bulk transfer. A line of
    // 120 characters, newline included, goes out as 99 and then 21. The text is sent as it stands,
    // without decoding or checking.
    while (std::fgets(piece, sizeof piece, file)) {
        long len = static_cast<long>(std::strlen(piece));
        if (Client().device) Client().device->BulkOut(reinterpret_cast<const uint8_t*>(piece), &len);
    }
    std::fclose(file);
}

// Reads the current configuration value and selects that same value again. The pointer is
// borrowed; Client() keeps ownership.
void ConfigureAnchorDevice() {
    WriteLogLine("ConfigureAnchorDevice routine\n");
    cyusb::UsbDevice* device = Client().device.get();
    const int count = device ? device->ConfigCount() : 0;
    const int value = device ? device->ConfigValue() : 0;
    WriteLogLine("     ConfigureAnchorDevice numConf = %d\n", count);
    WriteLogLine("     ConfigureAnchorDevice ConfigValue = %d\n", value);
    if (device) device->SetConfig(value);
}

// Only logs the endpoint count; nothing is selected or stored.
void FindInterfaces() {
    WriteLogLine("FindInterfaces\n");
    WriteLogLine("Interface has %d endpoints.\n", Client().device ? Client().device->EndPointCount() : 0);
}

// 0 when entry 0 matches (-1 matches any value of a field), else -1.
int FindCameraInDB(int vendor, int rawProduct, int finalProduct, int release) {
    // The wanted values are int while the fields are 16-bit unsigned, so -1 can never equal a
    // stored ID and is free to mean "any".
    const CameraEntry& e = Client().camerasFound[0];
    const auto match = [](int want, uint16_t have) { return want == -1 || want == have; };
    return match(vendor, e.camVendor) && match(rawProduct, e.camRawProduct) && match(finalProduct, e.camFinalProduct) &&
                   match(release, e.camRelease)
               ? 0
               : -1;
}

// The first free entry, or -1: the table holds one camera.
int FreeEntry() {
    // Vendor 0 marks a free entry, so storing the vendor is what claims it.
    for (int i = 0; i < kMaxCameras; ++i)
        if (Client().camerasFound[i].camVendor == 0) return i;
    return -1;
}

void DumpCameraDB() {
    const CameraEntry& e = Client().camerasFound[0];
    WriteLogLine("Camera DB for discovered camera # - %d\n", 0);
    WriteLogLine("     gCamerasFound[%d].camVendor       - %04x\n", 0, e.camVendor);
    WriteLogLine("     gCamerasFound[%d].camRawProduct   - %04x\n", 0, e.camRawProduct);
    WriteLogLine("     gCamerasFound[%d].camFinalProduct - %04x\n", 0, e.camFinalProduct);
    WriteLogLine("     gCamerasFound[%d].camRelease      - %04x\n", 0, e.camRelease);
}

void LogIdentity(const char* handler, uint16_t vendor, uint16_t product, uint16_t release) {
    WriteLogLine("%s routine\n", handler);
    WriteLogLine("     vendor  = %08x\n", vendor);
    WriteLogLine("     product = %08x\n", product);
    WriteLogLine("     release = %08x\n", release);
}

void RawHandler(const char* handler, uint16_t vendor, uint16_t product, uint16_t release) {
    LogIdentity(handler, vendor, product, release);
    // A raw camera already in the table keeps its entry but still gets its firmware again. A
    // different one finds no room and returns before any download, so it stays raw.
    if (FindCameraInDB(vendor, product, -1, release) != 0) {
        const int index = FreeEntry();
        if (index < 0) {
            WriteLogLine("%s - no room for another camera\n", handler);
            return;
        }
        Client().camerasFound[index] = CameraEntry{vendor, product, 0, release};
        WriteLogLine("%s - added RAW camera to DB index at index = %d\n", handler, index);
    }
    // The device release number serves as the serial number. It must be stored before
    // DownloadToAnchorDevice, which writes it into the configuration record.
    Client().serialToProgram = release;
    ConfigureAnchorDevice();
    const int result = DownloadToAnchorDevice(vendor, product);
    if (result != 0) WriteLogLine("unable to download to device: %08x\n", result);
}

// True when the device is a camera of the table ready for commands.
bool FinalHandler(const char* handler, uint16_t vendor, uint16_t product, uint16_t release, bool slowStart) {
    LogIdentity(handler, vendor, product, release);
    // A reference, so it also shows what the branches below store in the table's single entry.
    CameraEntry& e = Client().camerasFound[0];
    // Clearing bit 0 gives the raw product: final product 3 looks for a raw entry with 2 and the
    // same serial number. A match means the first pass loaded this camera, and the entry now gets
    // its final ID.
    if (FindCameraInDB(vendor, product & ~1, -1, release) == 0) {
        e.camFinalProduct = product;
        WriteLogLine("%s - updating RAW camera at DB index = %d\n", handler, 0);
    } else if (FindCameraInDB(vendor, -1, product, release) != 0) {
        const int index = FreeEntry();
        if (index < 0) {
            WriteLogLine("%s - no room for another camera\n", handler);
            return false;
        }
        // Raw product 0 records that the camera was already running its firmware when found. The
        // test further down then skips the image download.
        Client().camerasFound[index] = CameraEntry{vendor, 0, product, release};
        WriteLogLine("%s - added FINAL camera to DB at index = %d\n", handler, index);
    } else {
        WriteLogLine("%s -  FINAL camera already in DB\n", handler);
    }
    Client().serialToProgram = release;
    ConfigureAnchorDevice();
    FindInterfaces();
    // The raw product stays in the table, so a later search without a new fcUsb_init sends the
    // image to such a camera again.
    if (e.camRawProduct != 0) {
        WriteLogLine("Calling - DownloadtToMicroBlaze \n");
        DownloadtToMicroBlaze(vendor, e.camRawProduct, product, release);
        if (slowStart) TheClock().SleepMs(5000);
    } else {
        WriteLogLine("didn't need to call - DownloadtToMicroBlaze \n");
    }
    return true;
}

// The three raw handlers differ only in the name they log; the product number decides the
// firmware.
void RawDeviceAdded(uint16_t v, uint16_t p, uint16_t r) {
    RawHandler("RawDeviceAdded", v, p, r);
}
void RawIBIS1300DeviceAdded(uint16_t v, uint16_t p, uint16_t r) {
    RawHandler("RawIBIS1300DeviceAdded", v, p, r);
}
void Raw_StarfishPro4M_DeviceAdded(uint16_t v, uint16_t p, uint16_t r) {
    RawHandler("Raw_StarfishPro4M_DeviceAdded", v, p, r);
}
bool NewDeviceAdded(uint16_t v, uint16_t p, uint16_t r) {
    return FinalHandler("NewDeviceAdded", v, p, r, false);
}
// This model and the Pro pass true to get five seconds after the image download; the guider goes
// on at once.
bool NewIBIS1300DeviceAdded(uint16_t v, uint16_t p, uint16_t r) {
    return FinalHandler("NewIBIS1300DeviceAdded", v, p, r, true);
}
bool New_StarfishPro4M_DeviceAdded(uint16_t v, uint16_t p, uint16_t r) {
    return FinalHandler("New_StarfishPro4M_DeviceAdded", v, p, r, true);
}

cyusb::Guid DriverGuid() {
    cyusb::Guid guid;
    cyusb::ParseGuid(kDriverGuid, &guid);
    return guid;
}

void ResetCameraSettings() {
    ClientState& s = Client();
    for (CameraEntry& e : s.camerasFound) e = CameraEntry();
    s.settings = CameraSettings();
    s.proNormalize = true;
}

}  // namespace

void FcCamFuncs::fcUsb_init() {
    ClientState& s = Client();
    // Stands before the early return, so even a repeated call switches logging back on after
    // fcUsb_setLogging(false).
    s.logging = true;
    WriteLogLine("fcUsb_init routine\n");
    // A second call without fcUsb_close leaves the open device and the camera table as they are.
    if (s.initialised) return;
    s.initialised = true;
    s.numCamerasDiscovered = 0;
    s.findState = 0;
    s.percentComplete = 0.0f;
    s.serialToProgram = 0;
    s.device.reset();
    // without it, frames in extra-columns mode are not read
    s.workBuffer.reset(new (std::nothrow) uint16_t[kWorkBufferBytes / sizeof(uint16_t)]());
    ResetCameraSettings();
}

// Frees the buffer and the device and lets fcUsb_init run in full again. The table and the camera
// count stay until that call resets them.
void FcCamFuncs::fcUsb_close() {
    ClientState& s = Client();
    WriteLogLine("fcUsb_close routine\n");
    s.workBuffer.reset();
    s.device.reset();
    s.initialised = false;
}

void FcCamFuncs::fcUsb_setLogging(bool logging) {
    Client().logging = logging;
}

// Blocks the caller throughout. With no device present it takes about 12 seconds, one between the
// passes and eleven in the polling loop; a raw product 8 adds ten more.
int FcCamFuncs::fcUsb_FindCameras() {
    ClientState& s = Client();
    WriteLogLine("fcUsb_FindCameras routine\n");
    // The percentages are fixed marks set at each stage, not measurements, and exist for the two
    // progress getters.
    s.percentComplete = 20.0f;
    s.findState = 1;

    // the first pass: raw devices take their 8051 firmware
    s.device = std::make_unique<cyusb::UsbDevice>(DriverGuid());
    s.numCamerasDiscovered = s.device->DeviceCount();
    WriteLogLine("fcCamFw gNumCamerasDiscovered = %d\n", s.numCamerasDiscovered);
    s.percentComplete = 50.0f;
    s.findState = 2;
    for (int i = 0; i < s.numCamerasDiscovered; ++i) {
        // The IDs are read only after a successful Open, and devices of other vendors are passed
        // over.
        if (!s.device->Open(i) || s.device->VendorID() != kVendorFishcamp) continue;
        const uint16_t v = s.device->VendorID(), p = s.device->ProductID(), r = s.device->BcdDevice();
        // Cameras that already run their firmware have other product numbers, so this pass leaves
        // them alone.
        if (p == 2)
            RawDeviceAdded(v, p, r);
        else if (p == 6)
            RawIBIS1300DeviceAdded(v, p, r);
        else if (p == 8)
            Raw_StarfishPro4M_DeviceAdded(v, p, r);
    }
    DumpCameraDB();
    // This list dates from before the re-enumeration, so it is discarded and the devices get a
    // second to return before a new one is made.
    s.device.reset();
    TheClock().SleepMs(1000);
    s.percentComplete = 80.0f;
    s.findState = 3;

    // the second pass: the re-enumerated devices take their processor image
    s.device = std::make_unique<cyusb::UsbDevice>(DriverGuid());
    // Polls until something is listed, at most eleven times. The sleep comes before the test, so a
    // device that has just appeared also gets a second to settle.
    for (int counts = 0; counts < kSecondPassCounts; ++counts) {
        s.numCamerasDiscovered = s.device->DeviceCount();
        WriteLogLine("fcCamFw gNumCamerasDiscovered = %d\n", s.numCamerasDiscovered);
        TheClock().SleepMs(1000);
        if (s.numCamerasDiscovered > 0) break;
    }
    int ready = 0;
    for (int i = 0; i < s.numCamerasDiscovered; ++i) {
        if (!s.device->Open(i)) continue;
        // The device is opened again after the reset, and its IDs are taken only from that second
        // opening.
        s.device->Reset();
        if (!s.device->Open(i) || s.device->VendorID() != kVendorFishcamp) continue;
        const uint16_t v = s.device->VendorID(), p = s.device->ProductID(), r = s.device->BcdDevice();
        bool handled = false;
        if (p == kProductGuider)
            handled = NewDeviceAdded(v, p, r);
        else if (p == kProductIbis)
            handled = NewIBIS1300DeviceAdded(v, p, r);
        else if (p == kProductPro)
            handled = New_StarfishPro4M_DeviceAdded(v, p, r);
        if (handled) ++ready;
    }
    DumpCameraDB();
    s.percentComplete = 100.0f;
    s.findState = 4;

    // only cameras that run their firmware count: a device left unprogrammed
    // cannot take commands
    s.numCamerasDiscovered = std::min(ready, kMaxCameras);
    if (s.numCamerasDiscovered <= 0) return s.numCamerasDiscovered;
    // Set after the downloads, so the 20 seconds apply to the commands and frames that follow, not
    // to the image transfer.
    s.device->SetBulkInTimeout(kBulkTimeoutMs);
    s.device->SetBulkOutTimeout(kBulkTimeoutMs);
    for (int i = 0; i < kMaxCameras; ++i) {
        // Only the guider model gets default registers. Camera numbers start at 1, so entry 0 is
        // addressed as 1.
        if (s.camerasFound[i].camFinalProduct != kProductGuider) continue;
        WriteLogLine("Found Starfish - SN%04d\n", s.camerasFound[i].camRelease);
        fcUsb_setStarfishDefaultRegs(i + 1);
    }
    return s.numCamerasDiscovered;
}

int FcCamFuncs::fcUsb_GetFindCamsState() {
    return Client().findState;
}

float FcCamFuncs::fcUsb_GetFindCamsPercentComplete() {
    return Client().percentComplete;
}

// During a search this holds the number of listed USB devices, so it is a camera count only once
// fcUsb_FindCameras has returned.
int FcCamFuncs::fcUsb_GetNumCameras() {
    return Client().numCamerasDiscovered;
}

bool FcCamFuncs::fcUsb_haveCamera() {
    return Client().numCamerasDiscovered != 0;
}

// The serial number is the stored release number. Camera numbers other than 1 have no entry and
// give 0.
int FcCamFuncs::fcUsb_GetCameraSerialNum(int camNum) {
    const CameraEntry* e = EntryOf(camNum);
    return e ? e->camRelease : 0;
}

int FcCamFuncs::fcUsb_GetCameraVendorID(int camNum) {
    const CameraEntry* e = EntryOf(camNum);
    return e ? e->camVendor : 0;
}

// Also 0 for a camera that was seen raw but has not yet come back under its final ID.
int FcCamFuncs::fcUsb_GetCameraProductID(int camNum) {
    const CameraEntry* e = EntryOf(camNum);
    return e ? e->camFinalProduct : 0;
}

}  // namespace FcCamSpace
