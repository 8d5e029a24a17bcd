// The guide camera's 8051 firmware file (Intel HEX text in the camera's
// folder) as a cut-short copy or a bad disk leaves it, through discovery of
// a raw camera on the simulated bus. A file with a bad record is refused
// whole: the camera gets all of a good file or nothing of a bad one, each
// write at most one record long, and never a CPU start without its hold.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <wx/ffile.h>
#include <wx/filefn.h>

#include "cameras/fc_cam_funcs.h"
#include "cameras/fc_cam_state.h"
#include "core/vez_clock.h"
#include "core/vez_paths.h"
#include "cyusb/cyusb_sim.h"
#include "fuzz/fuzz_support.h"

using namespace FcCamSpace;

namespace {

// Some line, as the reader takes lines (at most 255 characters), begins
// with ':', two digits of count, four of address and a record type other
// than "00".
bool HoldsNonDataRecord(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), at + 254);
        const std::string line = text.substr(at, end + 1 - at);
        if (line.size() >= 9 && line[0] == ':' && line.compare(7, 2, "00") != 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vez::fuzz::Initialise();
    const wxString folder = FishcampFolder();
    if (!vez::MakeFolder(folder)) __builtin_trap();
    vez::fuzz::WriteInputTo(data, size, folder + "/gdr_usb.hex");
    {
        wxFFile srec(folder + "/Guider_mono_rev03_intel.srec", "wb");
        srec.Write(wxString("S00600004844521B\nS9030000FC\n"));
    }

    ManualClock clock;
    ScopedClock scopedClock(&clock);
    cyusb::SimStarfishBus bus;
    cyusb::ScopedBus installed(&bus);
    FcCamFuncs::fcUsb_init();
    const int found = FcCamFuncs::fcUsb_FindCameras();
    FcCamFuncs::fcUsb_close();
    wxRemoveFile(folder + "/starfish_log.txt");

    const std::vector<cyusb::SimStarfishBus::VendorRequest> writes = bus.VendorRequests();
    if (writes.empty()) {
        if (found != 0) __builtin_trap();
        return 0;
    }
    // Held in reset, the records, then started.
    const auto isControl = [](const cyusb::SimStarfishBus::VendorRequest& w, uint8_t value) {
        return w.value == 0xE600 && w.data.size() == 1 && w.data[0] == value;
    };
    if (writes.size() < 2 || !isControl(writes.front(), 1) || !isControl(writes.back(), 0)) __builtin_trap();
    for (const auto& w : writes)
        if (w.request != 0xA0 || w.data.size() > 16) __builtin_trap();
    if (found != 1) __builtin_trap();
    // A download ends at a record that is not data: the file holds one.
    if (!HoldsNonDataRecord(data, size)) __builtin_trap();
    return 0;
}
