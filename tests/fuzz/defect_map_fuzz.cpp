// A profile's defect map file as a hand edit or a cut-short write leaves it:
// loaded, applied to a frame, written back and appended to. A map saved reads
// back as it was; an appended pixel reads back after the ones before it.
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

    // A pixel appended to the file as it is, then the whole map written anew.
    const std::vector<wxPoint> loaded = *map;
    const wxPoint added(11, 4);
    map->AppendDefect(added);
    std::vector<wxPoint> expected = loaded;
    expected.push_back(added);
    if (Load() != expected) __builtin_trap();
    if (map->Save(wxArrayString()) || Load() != expected) __builtin_trap();
    return 0;
}
