/*
 * Builds a plain wxGrid, then turns off editing and the cell highlight.
 */
#include "tools/read_only_grid.h"

#include <wx/grid.h>

wxGrid* NewReadOnlyGrid(wxWindow* parent, int rows, int cols, int labelSize, long style) {
    wxGrid* grid = new wxGrid(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style);
    grid->CreateGrid(rows, cols);
    grid->SetRowLabelSize(labelSize);
    grid->SetColLabelSize(labelSize);
    grid->EnableEditing(false);
    grid->SetCellHighlightPenWidth(0);
    // Cells that cannot be edited are outlined with this separate pen.
    grid->SetCellHighlightROPenWidth(0);
    return grid;
}
