// Plain pieces of the main window's layout: the "/geometry" text and the title.
#pragma once

#include <vector>
#include <wx/gdicmn.h>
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

// Where the window opens, given the client areas of the displays (the first
// one the primary display). A stored size and position that no display shows
// at least kMinVisiblePart pixels of in each direction count as none; without
// one the window takes the default size, fitted to the primary display's
// client area and centred on it.
struct WindowPlacement {
    bool maximized = false;
    wxRect rect;  // empty when maximised
};
constexpr int kMinVisiblePart = 32;
WindowPlacement PlaceWindow(const WindowGeometry& geometry, const std::vector<wxRect>& clientAreas);

// One pane of the docking layout as the least-size computation sees it: its
// dock (the docking manager's direction, layer and row), the least size of
// its window and whether a caption and a border surround it.
struct DockedPane {
    int direction;  // 1 top, 2 right, 3 bottom, 4 left, 5 centre
    int layer = 0;
    int row = 0;
    wxSize min;
    bool caption = true;
    bool border = true;
};
// The docking manager's drawing sizes: a caption's height, a pane's border
// on each side, the sash between neighbours.
struct DockMetrics {
    int caption = 0;
    int border = 0;
    int sash = 0;
};
// The least client size that gives every pane its minimum: inner layers
// first, each surrounding what lies within with its side docks and then its
// top and bottom docks, as the docking manager nests them.
wxSize DockedLayoutMinSize(const std::vector<DockedPane>& panes, const DockMetrics& metrics);

// "VEZ2 Guiding <version> - <profile>", with "(#n)" after the product name
// above instance 1 and logActiveText appended while the guide log is open.
wxString FrameTitle(int instanceNumber, const wxString& version, const wxString& profileName, bool logActive,
                    const wxString& logActiveText);
