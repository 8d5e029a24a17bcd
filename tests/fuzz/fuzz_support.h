// Shared by the fuzz targets: a toolkit initialised without a display, a
// private home folder for every file, and the input handed over as a file.
//
// Each target defines LLVMFuzzerTestOneInput. Built with clang's libFuzzer
// (scripts/fuzz.sh) it explores; built with replay_main.cpp (every test
// build) it runs each file of its seed corpus once, as a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <wx/string.h>

class AppConfig;

namespace vez::fuzz {

// Once per process: the toolkit (its assertion reports off, as in the
// program), the C numeric locale, and HOME and the XDG folders in a fresh
// temporary folder.
void Initialise();

// The configuration store in the home folder, made current (pAppConfig) on
// the first call and kept for the whole run.
AppConfig* Config();

// The private home folder.
const wxString& Home();

// Writes the input to one file in the home folder (the same name each time)
// and returns its path.
wxString WriteInput(const uint8_t* data, size_t size, const wxString& name);
// Writes the input to the file at path, replacing it.
void WriteInputTo(const uint8_t* data, size_t size, const wxString& path);

}  // namespace vez::fuzz
