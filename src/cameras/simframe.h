// The headless simframe tool: writes one simulated frame as a FITS file, so
// the simulator's output can be looked at with any image viewer.
//
//   simframe OUT.fit [--exposure MS] [--noise N] [--stars N] [--angle DEG] [--seed S]
#pragma once

#include <vector>
#include <wx/string.h>

// Runs the tool on its arguments (without the program name); messages go to
// the error text. Returns the exit code: 0 written, 1 the file could not be
// written, 2 a usage error.
int RunSimFrame(const std::vector<wxString>& args, wxString* errors);
