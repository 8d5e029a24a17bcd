// The read-only value grids of the calibration and bad-pixel map windows.
#pragma once

#include <wx/defs.h>

class wxGrid;
class wxWindow;

// A grid of rows x cols cells that cannot be edited, with row and column
// labels of labelSize pixels (0 hides them) and no cell cursor: nothing in it
// can be chosen, so nothing is drawn as chosen.
wxGrid* NewReadOnlyGrid(wxWindow* parent, int rows, int cols, int labelSize, long style);
