// The dark library's load into a connected camera, and its match test, on any file.
#include <cstdint>

#include "app/dark_library.h"
#include "fuzz/fuzz_support.h"
#include "support/stub_camera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vez::fuzz::Initialise();
    const wxString path = vez::fuzz::WriteInput(data, size, "VEZ2_dark_lib_1.fit");
    vez::test::StubCamera camera;
    camera.Connect();
    ReadDarkLibraryInto(&camera, path, 1000);
    for (const auto& frame : camera.DarkFrames)
        if (!frame.second || frame.second->NPixels != frame.second->Size.GetWidth() * frame.second->Size.GetHeight())
            __builtin_trap();
    DarkLibraryMatches(path, wxSize(16, 16), true);
    return 0;
}
