// FITS files as a damaged or hostile source would leave them: headers written
// by hand that declare more pixels than follow them; and a key read back.
#pragma once

#include <wx/string.h>

namespace vez::test {

// Appends an image header declaring width x height 16-bit pixels: the
// primary header of a new file, or an image extension after the units
// already in the file. dataBytes bytes of pixel data follow it.
void AppendImageHeader(const wxString& path, long width, long height, bool primary = false, long dataBytes = 0);

// The EXPOSURE key of a file's first unit, in seconds, read with the library
// directly; -1 when the file or the key cannot be read.
float ReadExposureKey(const wxString& path);

}  // namespace vez::test
