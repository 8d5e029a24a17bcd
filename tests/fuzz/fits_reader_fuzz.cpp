// The frame reader and the size test of a file's first image (the dark
// library's and the defect map's match tests) on any file.
#include <cstdint>

#include "core/fits_units.h"
#include "core/usimage.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vez::fuzz::Initialise();
    const wxString path = vez::fuzz::WriteInput(data, size, "frame.fit");
    usImage img;
    if (!img.ReadFits(path) && img.NPixels != img.Size.GetWidth() * img.Size.GetHeight()) __builtin_trap();
    wxSize firstSize;
    ReadFitsImageSize(path, &firstSize);
    FitsUnitReader units(path);
    FitsUnit unit;
    for (int n = 0; units.Next(&unit); n++)
        if (n > 1000000) __builtin_trap();
    return 0;
}
