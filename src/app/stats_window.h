// The guiding statistics pane: two read-only grids with the RMS and peak
// errors, the RA oscillation index, the limited-pulse and lost-star counts of
// the history graph's visible window, and the pointing data (declination,
// side of pier, rotator angle). Its length and "Clear" controls act on the
// history graph, so both always cover the same steps. Its minimum size shows
// every row; made smaller than that, it scrolls.
#pragma once

#include <wx/scrolwin.h>

class wxGrid;
class OptionsButton;

class StatsWindow : public wxScrolled<wxWindow> {
public:
    explicit StatsWindow(wxWindow* pParent);
    ~StatsWindow() override = default;

    // Rewrites the error grid and the count rows; only while shown.
    void RefreshStats();
    // Rewrites the pointing rows.
    void RefreshPointing();
    void SetShown(bool shown);
    bool IsShownPane() const { return m_visible; }

    wxGrid* ErrorGrid() const { return m_pGrid1; }
    wxGrid* CountsGrid() const { return m_pGrid2; }
    OptionsButton* LengthButton() const { return m_pLengthButton; }

private:
    void OnLengthButton(wxCommandEvent& event);
    void OnLengthMenu(wxCommandEvent& event);
    void OnClearButton(wxCommandEvent& event);

    bool m_visible = false;
    wxGrid* m_pGrid1;
    wxGrid* m_pGrid2;
    int m_lastLength = -1;
    OptionsButton* m_pLengthButton;

    wxDECLARE_EVENT_TABLE();
};
