// A profile import of any file, into a store that lives for the whole run.
#include <cstdint>

#include "core/configuration.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vez::fuzz::Initialise();
    AppConfig* config = vez::fuzz::Config();
    const wxString path = vez::fuzz::WriteInput(data, size, "Imported.vez");
    const int saves = config->Store()->SaveCount();
    const bool failed = config->ImportProfile(path);
    // An import saves the store at most once, and a failed one only when it got as far as creating the profile.
    if (config->Store()->SaveCount() - saves > 1) __builtin_trap();
    if (!failed && config->FindProfileId("Imported") <= 0) __builtin_trap();
    return 0;
}
