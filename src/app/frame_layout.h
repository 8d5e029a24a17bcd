// Plain pieces of the main window's layout: the "/geometry" text and the title.
#pragma once

#include <wx/string.h>

struct WindowGeometry {
    bool maximized = false;
    bool hasSize = false;  // false: the default size 800 x 600, position left to the window manager
    int width = 800;
    int height = 600;
    int x = 0;
    int y = 0;
};

// Reads "%c;%d;%d;%d;%d" (maximised flag, width, height, x, y). An empty text,
// or one whose fields do not all hold numbers with a positive size, gives the
// default size; a first field "1" maximises and ignores the rest.
WindowGeometry ParseGeometry(const wxString& text);
wxString FormatGeometry(bool maximized, int width, int height, int x, int y);

// "VEZ2 Guiding <version> - <profile>", with "(#n)" after the product name
// above instance 1 and logActiveText appended while the guide log is open.
wxString FrameTitle(int instanceNumber, const wxString& version, const wxString& profileName, bool logActive,
                    const wxString& logActiveText);
