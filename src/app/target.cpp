/*
 * Plots the recent guide offsets on a target of rings, beside a column of controls. TargetWindow
 * owns the controls and writes their values straight into the fields of its TargetClient, which
 * holds the history and paints it. Each guide step goes from AddGuideStep to AppendData; a paint
 * then has PlanTargetPaint turn history, zoom and scale into m_plan, which PaintTo draws. Length
 * and zoom are kept in the global settings, the reference circle in the profile's. A handler that
 * changes a field must also refresh the client, which does not notice changes by itself.
 */
#include "app/target.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "app/graph_drawing.h"
#include "app/myframe.h"
#include "app/options_button.h"
#include "app/pane_ids.h"
#include "core/configuration.h"
#include "core/control_size.h"
#include "mount/guide_step_info.h"

namespace {

// Null while there is no configuration. Callers then use their default values and skip saving, and
// the same holds for Profile below.
ConfigBranch* Global() {
    return pAppConfig ? &pAppConfig->GlobalBranch : nullptr;
}

ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}

wxString LengthLabel(unsigned int length) {
    return wxString::Format("%3d", length);
}

}  // namespace

// ---- the drawing

wxBEGIN_EVENT_TABLE(TargetClient, wxWindow) EVT_PAINT(TargetClient::OnPaint) wxEND_EVENT_TABLE()

    TargetClient::TargetClient(wxWindow* pParent)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxSize(201, 201), wxFULL_REPAINT_ON_RESIZE),
      m_history(kMaxLength) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

// m_history always has kMaxLength entries, and the valid ones are the last m_nItems: after three
// steps only the final three places count. The newest is always at the back, as PlanTargetPaint
// expects.
void TargetClient::AppendData(const GuideStepInfo& step) {
    // Shifts every entry one place down and drops the oldest. The ranges overlap, which std::copy
    // allows here because the destination starts before the source.
    std::copy(m_history.begin() + 1, m_history.end(), m_history.begin());
    m_history.back() = {step.mountOffset.X, step.mountOffset.Y};
    if (m_nItems < kMaxLength) m_nItems++;
}

void TargetClient::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintTo(dc);
}

void TargetClient::PaintTo(wxDC& dc) {
    const wxSize size = GetClientSize();
    // A scale of 1.0 stands for unknown, and the plan then works in pixels.
    const double scale = pFrame ? pFrame->CameraArcsecPerPixel() : 1.0;
    PlanTargetPaint(size.x, size.y, m_zoom, scale, m_refCircleRadius, m_history, m_nItems, m_length, &m_plan);
    const wxPoint c = m_plan.centre;

    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // The filled disc comes first because it would cover rings, axes and points drawn before it.
    if (m_plan.refCircleRadius > 0) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(55, 55, 55)));
        dc.DrawCircle(c, m_plan.refCircleRadius);
    }
    dc.SetPen(wxPen(wxColour(128, 128, 128), 1, wxPENSTYLE_SOLID));
    // Stays selected to the end of the paint, so the rings and the history points are outlines
    // that hide nothing beneath them.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetTextForeground(wxColour(200, 200, 200));
    dc.SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    for (const TargetRing& ring : m_plan.rings) {
        dc.DrawCircle(c, ring.radius);
        wxSize text = dc.GetTextExtent(ring.label);
        // Right-aligns the label against the vertical axis with its bottom at the ring's top:
        // centre (100, 100), radius 40 and a 20 x 12 text give (79, 48).
        dc.DrawText(ring.label, c.x - text.x - 1, c.y - ring.radius - text.y);
    }
    dc.DrawLine(3, c.y, size.x - 3, c.y);
    dc.DrawLine(c.x, 3, c.x, size.y - 3);
    const int half = m_plan.tickHalfLength;
    // Each offset is drawn on both sides of the centre, so the plan lists only one side.
    for (int d : m_plan.ticksX) {
        dc.DrawLine(c.x + d, c.y - half, c.x + d, c.y + half);
        dc.DrawLine(c.x - d, c.y - half, c.x - d, c.y + half);
    }
    for (int d : m_plan.ticksY) {
        dc.DrawLine(c.x - half, c.y + d, c.x + half, c.y + d);
        dc.DrawLine(c.x - half, c.y - d, c.x + half, c.y - d);
    }
    dc.DrawText(_("RA"), c.x - m_plan.r0, c.y - 15);
    dc.DrawText(_("Dec"), c.x + 5, c.y - m_plan.r0 - 3);

    dc.SetPen(wxPen(wxColour(127, 127, 255), 1, wxPENSTYLE_SOLID));
    for (const wxPoint& p : m_plan.points) dc.DrawCircle(p, 1);
    if (m_plan.hasNewest) {
        const wxPoint& p = m_plan.newest;
        dc.SetPen(*wxRED_PEN);
        // DrawLine leaves out its end point, so ending at -5 makes the stroke run from +4 to -4,
        // even about the point.
        dc.DrawLine(p.x + 4, p.y + 4, p.x - 5, p.y - 5);
        dc.DrawLine(p.x + 4, p.y - 4, p.x - 5, p.y + 5);
    }
}

// ---- the pane

wxBEGIN_EVENT_TABLE(TargetWindow, wxWindow) EVT_BUTTON(BUTTON_GRAPH_LENGTH, TargetWindow::OnLengthButton)
    EVT_MENU_RANGE(MENU_LENGTH_BEGIN, MENU_LENGTH_END, TargetWindow::OnLengthMenu)
        EVT_BUTTON(BUTTON_GRAPH_CLEAR, TargetWindow::OnClearButton)
            EVT_BUTTON(BUTTON_GRAPH_ZOOMIN, TargetWindow::OnZoomIn)
                EVT_BUTTON(BUTTON_GRAPH_ZOOMOUT, TargetWindow::OnZoomOut)
                    EVT_CHECKBOX(TARGET_ENABLE_REF_CIRCLE, TargetWindow::OnRefCircleChecked)
                        EVT_SPINCTRLDOUBLE(TARGET_REF_CIRCLE_RADIUS, TargetWindow::OnRadiusChanged) wxEND_EVENT_TABLE()

                            TargetWindow::TargetWindow(wxWindow* pParent)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, _("Target")) {
    SetBackgroundColour(*wxBLACK);
    m_pClient = new TargetClient(this);
    ConfigBranch* g = Global();
    int length = g ? g->GetInt("/target/length", 100) : 100;
    // A stored length may be out of range. Limiting it keeps the number of drawn entries within
    // the history's size.
    m_pClient->m_length = static_cast<unsigned int>(
        std::clamp(length, static_cast<int>(TargetClient::kMinLength), static_cast<int>(TargetClient::kMaxLength)));
    // 0.25 is also the level at which OnZoomOut stops.
    m_pClient->m_zoom = std::max(g ? g->GetDouble("/target/zoom", 1.0) : 1.0, 0.25);

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    m_pLengthButton = new OptionsButton(this, BUTTON_GRAPH_LENGTH, LengthLabel(m_pClient->m_length), wxDefaultPosition,
                                        wxSize(40, -1), wxALIGN_CENTER_HORIZONTAL);
    m_pLengthButton->SetToolTip(_("Select the number of frames of history to display"));
    column->Add(m_pLengthButton, wxSizerFlags().Expand().Border(wxTOP | wxLEFT | wxRIGHT, 5));

    wxBoxSizer* zoom = new wxBoxSizer(wxHORIZONTAL);
    wxButton* zoomIn = new wxButton(this, BUTTON_GRAPH_ZOOMIN, "+", wxDefaultPosition, wxSize(40, -1), wxBU_EXACTFIT);
    zoomIn->SetToolTip(_("Zoom in"));
    wxButton* zoomOut = new wxButton(this, BUTTON_GRAPH_ZOOMOUT, "-", wxDefaultPosition, wxSize(40, -1), wxBU_EXACTFIT);
    zoomOut->SetToolTip(_("Zoom out"));
    zoom->Add(zoomIn, wxSizerFlags(1));
    zoom->Add(zoomOut, wxSizerFlags(1));
    column->Add(zoom, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 5));

    wxButton* clear =
        new wxButton(this, BUTTON_GRAPH_CLEAR, _("Clear"), wxDefaultPosition, wxSize(80, -1), wxBU_EXACTFIT);
    clear->SetToolTip(_("Clear graph data"));
    column->Add(clear, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 5));

    m_pEnableRefCircle = new wxCheckBox(this, TARGET_ENABLE_REF_CIRCLE, _("Reference Circle"));
    m_pEnableRefCircle->SetToolTip(_("Check to display a reference circle"));
    m_pEnableRefCircle->SetForegroundColour(*wxLIGHT_GREY);
    column->Add(m_pEnableRefCircle, wxSizerFlags().Expand().Border(wxALL, 3));

    // The label above its number box: a number box with its buttons beside
    // the label would make the right-hand column of panes too wide for a
    // 1366-pixel display.
    wxBoxSizer* radius = new wxBoxSizer(wxVERTICAL);
    wxStaticText* label = new wxStaticText(this, wxID_ANY, _("Radius:"));
    label->SetForegroundColour(*wxLIGHT_GREY);
    label->SetBackgroundColour(*wxBLACK);
    radius->Add(label, wxSizerFlags().Border(wxLEFT, 5));
    int tw = 0, th = 0;
    // The box is made as wide as a sample number plus 30 pixels for its arrows: a 28-pixel sample
    // asks for 58.
    GetTextExtent("88.8", &tw, &th);
    m_pRefCircleRadius =
        new wxSpinCtrlDouble(this, TARGET_REF_CIRCLE_RADIUS, wxEmptyString, wxDefaultPosition, wxSize(tw + 30, -1),
                             wxSP_ARROW_KEYS | wxALIGN_RIGHT, 0.1, 10.0, 2.0, 0.1);
    m_pRefCircleRadius->SetDigits(1);
    vez::AtLeastBestSize(m_pRefCircleRadius);
    m_pRefCircleRadius->SetToolTip(_("Reference circle radius"));
    radius->Add(m_pRefCircleRadius, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 5));
    column->Add(radius, wxSizerFlags().Expand());

    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(column);
    sizer->Add(m_pClient, wxSizerFlags(1).Expand().Border(wxALL, 3));
    SetSizerAndFit(sizer);

    // Comes last because it sets both reference circle controls and the client, which must exist
    // by then.
    LoadRefCircleSettings();
}

// Puts the profile's values, or the defaults without a profile, into the controls and then derives
// the drawn radius from them. A radius of 0 is how the client is told to draw no circle.
void TargetWindow::LoadRefCircleSettings() {
    ConfigBranch* p = Profile();
    m_pEnableRefCircle->SetValue(p ? p->GetBoolean("/target/refCircleEnabled", false) : false);
    m_pRefCircleRadius->SetValue(p ? p->GetDouble("/target/refCircleRadius", 2.0) : 2.0);
    m_pClient->m_refCircleRadius = m_pEnableRefCircle->GetValue() ? m_pRefCircleRadius->GetValue() : 0.0;
    m_pClient->Refresh();
}

// Steps are recorded while the pane is hidden too, so its history has no gap when it is shown;
// only the repaint is saved.
void TargetWindow::AddGuideStep(const GuideStepInfo& step) {
    m_pClient->AppendData(step);
    if (m_visible) m_pClient->Refresh();
}

void TargetWindow::SetShown(bool shown) {
    bool was = m_visible;
    m_visible = shown;
    // Repaints only on the change from hidden to shown, since a visible pane is refreshed with
    // each step.
    if (shown && !was) m_pClient->Refresh();
}

void TargetWindow::OnLengthButton(wxCommandEvent&) {
    PopupMenuBelow(this, m_pLengthButton,
                   ValuesMenu(MENU_LENGTH_BEGIN, MenuValues(TargetClient::kMinLength, TargetClient::kMaxLength),
                              m_pClient->m_length));
}

void TargetWindow::OnLengthMenu(wxCommandEvent& event) {
    unsigned int length = TargetClient::kMinLength;
    // The item's distance from MENU_LENGTH_BEGIN counts doublings of kMinLength: the first item is
    // kMinLength itself, the third four times that. The limit below makes kMaxLength the last
    // choice even if doubling passes it.
    for (int i = MENU_LENGTH_BEGIN; i < event.GetId(); i++) length *= 2;
    length = std::min(length, TargetClient::kMaxLength);
    m_pClient->m_length = length;
    if (ConfigBranch* g = Global()) g->PutInt("/target/length", static_cast<int>(length));
    m_pLengthButton->SetLabel(LengthLabel(length));
    m_pClient->Refresh();
}

void TargetWindow::OnClearButton(wxCommandEvent&) {
    // Resetting the count is enough: the old entries stay in m_history but are no longer valid,
    // and new steps again fill it from the back.
    m_pClient->m_nItems = 0;
    m_pClient->Refresh();
}

void TargetWindow::OnZoomIn(wxCommandEvent&) {
    // Zoom moves in powers of two: from 1 it goes to 2 and then 4, where the test fails. Each
    // change is saved at once.
    if (m_pClient->m_zoom < 3.0) {
        m_pClient->m_zoom *= 2.0;
        if (ConfigBranch* g = Global()) g->PutDouble("/target/zoom", m_pClient->m_zoom);
    }
    m_pClient->Refresh();
}

void TargetWindow::OnZoomOut(wxCommandEvent&) {
    // From 1 the zoom goes to 0.5 and then 0.25, where it stops.
    if (m_pClient->m_zoom > 0.25) {
        m_pClient->m_zoom /= 2.0;
        if (ConfigBranch* g = Global()) g->PutDouble("/target/zoom", m_pClient->m_zoom);
    }
    m_pClient->Refresh();
}

// Switching the circle off leaves the number box and the saved radius alone, so switching it on
// again brings back the same circle.
void TargetWindow::OnRefCircleChecked(wxCommandEvent&) {
    const bool on = m_pEnableRefCircle->GetValue();
    m_pClient->m_refCircleRadius = on ? m_pRefCircleRadius->GetValue() : 0.0;
    if (ConfigBranch* p = Profile()) p->PutBoolean("/target/refCircleEnabled", on);
    m_pClient->Refresh();
}

// The radius is saved even while the circle is off, but reaches the client only while it is on;
// otherwise changing the number would make a disabled circle appear.
void TargetWindow::OnRadiusChanged(wxSpinDoubleEvent& event) {
    if (ConfigBranch* p = Profile()) p->PutDouble("/target/refCircleRadius", event.GetValue());
    if (m_pEnableRefCircle->GetValue()) {
        m_pClient->m_refCircleRadius = event.GetValue();
        m_pClient->Refresh();
    }
}
