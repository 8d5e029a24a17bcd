// FITS files as a damaged or hostile source would leave them: headers written
// by hand that declare more pixels than follow them.
#pragma once

#include <wx/string.h>

namespace vez::test {

// Appends an image header declaring width x height 16-bit pixels: the
// primary header of a new file, or an image extension after the units
// already in the file. dataBytes bytes of pixel data follow it.
void AppendImageHeader(const wxString& path, long width, long height, bool primary = false, long dataBytes = 0);

}  // namespace vez::test
