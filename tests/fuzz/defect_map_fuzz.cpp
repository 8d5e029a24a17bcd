// A profile's defect map file as a hand edit or a cut-short write leaves it:
// loaded, applied to a frame, appended to and written back. An appended
// pixel reads back after the ones before it; a map saved reads back as it was.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>
#include <wx/arrstr.h>

#include "core/usimage.h"
#include "fuzz/fuzz_support.h"
#include "guiding/defect_map.h"

namespace {

const int kProfile = 1;

std::vector<wxPoint> Load() {
    std::unique_ptr<DefectMap> map(DefectMap::LoadForProfile(kProfile));
    if (!map) __builtin_trap();
    return *map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vez::fuzz::Initialise();
    vez::fuzz::Config();
    vez::fuzz::WriteInputTo(data, size, DefectMap::FileNameForProfile(kProfile));
    std::unique_ptr<DefectMap> map(DefectMap::LoadForProfile(kProfile));
    if (!map) return 0;

    // Pixels outside the frame (or its subframe) are passed by.
    usImage frame;
    frame.Init(13, 7);
    for (int i = 0; i < frame.NPixels; i++) frame.Pixels[i] = static_cast<unsigned short>(37 * i + 5);
    RepairDefectPixels(frame, *map);
    frame.Subframe = wxRect(3, 2, 6, 4);
    RepairDefectPixels(frame, *map);

    // A pixel appended to the file as it is: it reads back last, after what
    // read before (and after lines that completing a cut-short code unit
    // made readable again). Then the whole map written anew.
    const std::vector<wxPoint> loaded = *map;
    const wxPoint added(11, 4);
    map->AppendDefect(added);
    const std::vector<wxPoint> appended = Load();
    if (appended.size() < loaded.size() + 1 || appended.back() != added ||
        !std::equal(loaded.begin(), loaded.end(), appended.begin()))
        __builtin_trap();
    const std::vector<wxPoint> whole = *map;
    if (map->Save(wxArrayString()) || Load() != whole) __builtin_trap();
    return 0;
}
