// The star profile pane: on the left a one-dimensional brightness profile
// through the guide star (the middle row of a 21 x 21 box, or the box summed
// along rows or columns) with its width at half maximum; on the right an
// enlarged view of the guide image around the lock position.
#pragma once

#include <array>
#include <wx/window.h>

#include "app/pane_drawing.h"

class ProfileWindow : public wxWindow {
public:
    explicit ProfileWindow(wxWindow* pParent);
    ~ProfileWindow() override = default;

    void SetStarData(const usImage& frame, double x, double y);
    void SetShown(bool shown);
    bool IsShownPane() const { return m_visible; }

    int Mode() const { return m_mode; }
    const StarProfile& Data() const { return m_data; }
    const ProfilePaintPlan& LastPlan() const { return m_plan; }
    // True when the last paint drew more than the background.
    bool DrewProfile() const { return m_drewProfile; }
    void PaintTo(wxDC& dc);
    // Where the width at half maximum is drawn, right of the mode's name.
    int FwhmX() const { return m_fwhmX; }

private:
    static std::array<wxString, 3> ModeNames();
    wxSize TextExtent(const wxString& text, const wxFont& font) const;
    void OnPaint(wxPaintEvent& event);
    void OnClickCycleMode(wxMouseEvent& event);
    void PaintEnlargedView(wxDC& dc, int width, int height);

    int m_mode = 0;
    int m_fwhmX = 50;
    bool m_visible = false;
    bool m_drewProfile = false;
    StarProfile m_data;
    ProfilePaintPlan m_plan;

    wxDECLARE_EVENT_TABLE();
};
