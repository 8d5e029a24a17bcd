/*
 * Draws square picture tiles in memory, white text centred on a coloured rounded square; the logo
 * is one such tile with a fixed colour and letter.
 */
#include "dialogs/program_logo.h"

#include <wx/dcmemory.h>
#include <wx/font.h>

wxBitmap MakePicture(const wxColour& colour, const wxString& letter) {
    wxBitmap bmp(55, 55);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBrush(wxBrush(colour));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRoundedRectangle(4, 4, 47, 47, 8);
    wxFont font = dc.GetFont();
    font.SetPointSize(20);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    wxSize ext = dc.GetTextExtent(letter);
    dc.DrawText(letter, (55 - ext.x) / 2, (55 - ext.y) / 2);
    // Releases the bitmap from the drawing context, so that the finished picture can be used
    // elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

wxBitmap ProgramLogo() {
    return MakePicture(wxColour(40, 90, 160), "W");
}
