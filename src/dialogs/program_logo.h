// The program's 55 x 55 pictures: the tiles of the new-profile wizard's pages,
// the first of which is the program's logo (also in the About box).
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

// A rounded tile of the colour with the letters in white.
wxBitmap MakePicture(const wxColour& colour, const wxString& letter);
// The wizard's introduction picture.
wxBitmap ProgramLogo();
