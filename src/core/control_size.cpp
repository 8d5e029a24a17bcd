#include "core/control_size.h"

#include <algorithm>
#include <map>
#include <memory>
#include <wx/control.h>
#include <wx/ctrlsub.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

namespace vez {

namespace {

// Sent to a control (not passed up) to apply its minimum size again.
wxDEFINE_EVENT(EVT_REAPPLY_MINIMUM, wxCommandEvent);

// Set when a control's minimum size changes (GUI thread only).
bool gMinimumChanged = false;

// How often at most, and how far apart, a window shown looks again whether
// its controls measure differently now that they are on the screen.
const int kSettleChecks = 10;
const int kSettleIntervalMs = 100;

wxString Wider(const wxWindow* control, const wxString& a, const wxString& b) {
    return control->GetTextExtent(a).x >= control->GetTextExtent(b).x ? a : b;
}

// The widest value a spin control or a drop-down can show, or the text given.
wxString WidestValue(const wxWindow* control, const wxString& given) {
    wxString widest = given;
    if (const wxSpinCtrl* spin = dynamic_cast<const wxSpinCtrl*>(control)) {
        widest = Wider(control, widest,
                       Wider(control, wxString::Format("%d", spin->GetMin()), wxString::Format("%d", spin->GetMax())));
    } else if (const wxSpinCtrlDouble* dspin = dynamic_cast<const wxSpinCtrlDouble*>(control)) {
        const int digits = static_cast<int>(dspin->GetDigits());
        widest = Wider(control, widest,
                       Wider(control, wxString::Format("%.*f", digits, dspin->GetMin()),
                             wxString::Format("%.*f", digits, dspin->GetMax())));
    } else if (const wxItemContainerImmutable* items = dynamic_cast<const wxItemContainerImmutable*>(control)) {
        for (unsigned int i = 0; i < items->GetCount(); i++) widest = Wider(control, widest, items->GetString(i));
    }
    return widest;
}

// A text box's best height here grows with the height it was given: it keeps
// the height it measured when first given its minimum.
wxSize Apply(wxWindow* control, const wxSize& given, const wxString& widestText) {
    control->InvalidateBestSize();
    wxSize need = control->GetBestSize();
    if (dynamic_cast<const wxTextCtrl*>(control)) need.y = -1;
    const wxString widest = WidestValue(control, widestText);
    if (const wxControl* c = dynamic_cast<const wxControl*>(control); c && !widest.empty())
        need.IncTo(wxSize(c->GetSizeFromTextSize(c->GetTextExtent(widest).x).x, -1));
    const wxSize result(std::max(given.x, need.x), std::max(given.y, need.y));
    if (result != control->GetMinSize()) gMinimumChanged = true;
    control->SetMinSize(result);
    const wxSize size = control->GetSize();
    if (size.x < result.x || size.y < result.y)
        control->SetSize(wxSize(std::max(size.x, result.x), std::max(size.y, result.y)));
    return result;
}

// Lays out every window with a sizer, from the outside in: a page whose size
// stays the same is laid out for its controls' new sizes too, and a scrolled
// page scrolls over all of its grown contents.
void LayoutAll(wxWindow* window) {
    if (window->GetSizer()) {
        if (dynamic_cast<wxScrollHelperBase*>(window)) window->FitInside();
        window->Layout();
    }
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) LayoutAll(child);
}

void RemeasureTree(wxWindow* window) {
    window->InvalidateBestSize();
    wxCommandEvent reapply(EVT_REAPPLY_MINIMUM);
    window->GetEventHandler()->ProcessEventLocally(reapply);
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) RemeasureTree(child);
}

// Moves the window the least way that puts it inside the area (its top left
// corner inside when it is larger).
void MoveOntoArea(wxWindow* window, const wxRect& area) {
    wxRect rect = window->GetRect();
    if (area.Contains(rect)) return;
    rect.x = std::max(area.x, std::min(rect.x, area.GetRight() + 1 - rect.width));
    rect.y = std::max(area.y, std::min(rect.y, area.GetBottom() + 1 - rect.height));
    window->Move(rect.GetPosition());
}

}  // namespace

wxSize AtLeastBestSize(wxWindow* control, const wxString& widestText) {
    wxSize given = control->GetMinSize();
    if (dynamic_cast<const wxTextCtrl*>(control)) given.y = std::max(given.y, control->GetBestSize().y);
    control->Bind(EVT_REAPPLY_MINIMUM, [control, given, widestText](wxCommandEvent& event) {
        Apply(control, given, widestText);
        event.Skip();
    });
    return Apply(control, given, widestText);
}

bool Remeasure(wxWindow* window) {
    gMinimumChanged = false;
    RemeasureTree(window);
    return gMinimumChanged;
}

void FitToContents(wxTopLevelWindow* window) {
    Remeasure(window);
    const wxRect area = wxDisplay(window).GetClientArea();
    if (wxSizer* sizer = window->GetSizer()) {
        // A minimum the sizer set before the controls measured again goes too.
        const bool hinted = window->GetMinSize() != wxDefaultSize;
        window->SetMinSize(wxDefaultSize);
        wxSize fit = sizer->ComputeFittingWindowSize(window);
        fit.DecTo(area.GetSize());
        window->SetSize(fit);
        if (hinted) window->SetMinSize(fit);
    } else {
        wxSize size = window->GetSize();
        if (size.x > area.width || size.y > area.height) {
            size.DecTo(area.GetSize());
            window->SetSize(size);
        }
    }
    LayoutAll(window);
    MoveOntoArea(window, area);
}

void CentreOnParentOnDisplay(wxTopLevelWindow* window) {
    window->CentreOnParent(wxBOTH);
    MoveOntoArea(window, wxDisplay(window).GetClientArea());
}

void CentreOnParentWhenShown(wxTopLevelWindow* window) {
    // One place to keep per window, armed by each call until the next show.
    struct Place {
        explicit Place(wxTopLevelWindow* owner) : timer(owner) {}
        wxTimer timer;
        int checks = 0;
        bool armed = false;
        wxPoint asked;
    };
    static std::map<wxTopLevelWindow*, std::shared_ptr<Place>> places;
    std::shared_ptr<Place>& known = places[window];
    if (!known) {
        known = std::make_shared<Place>(window);
        std::shared_ptr<Place> place = known;
        window->Bind(wxEVT_SHOW, [window, place](wxShowEvent& event) {
            event.Skip();
            place->timer.Stop();
            if (!event.IsShown() || !place->armed) return;
            place->checks = 0;
            place->timer.Start(kSettleIntervalMs);
        });
        window->Bind(
            wxEVT_TIMER,
            [window, place](wxTimerEvent&) {
                const bool last = ++place->checks >= kSettleChecks;
                if (!window->IsShown() || window->GetPosition() != place->asked || last) {
                    place->timer.Stop();
                    place->armed = false;
                }
                if (!window->IsShown() || window->GetPosition() == place->asked) return;
                window->Move(place->asked);
                MoveOntoArea(window, wxDisplay(window).GetClientArea());
            },
            known->timer.GetId());
        window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
            event.Skip();
            if (event.GetEventObject() == window) places.erase(window);
        });
    }
    CentreOnParentOnDisplay(window);
    known->asked = window->GetPosition();
    known->armed = true;
}

void FitWhenShown(wxTopLevelWindow* window, std::function<void()> fit) {
    if (!fit) fit = [window] { FitToContents(window); };
    // The toolkit measures some controls once more when the window manager
    // has put the window up and it is drawn: fit when shown, then look again
    // every so often and fit again when a control measures otherwise. Once
    // two looks after a drawing agree on the size, the window has settled;
    // at the latest the looking ends after kSettleChecks.
    struct Settling {
        explicit Settling(wxTopLevelWindow* owner) : timer(owner) {}
        wxTimer timer;
        int checks = 0;
        bool drawn = false;               // drawn since shown or last refitted
        wxSize lastSize = wxDefaultSize;  // at the last look after a drawing
    };
    auto settling = std::make_shared<Settling>(window);
    window->Bind(wxEVT_SHOW, [window, settling, fit](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown()) {
            settling->timer.Stop();
            return;
        }
        settling->checks = 0;
        settling->drawn = false;
        settling->lastSize = wxDefaultSize;
        window->CallAfter(fit);
        settling->timer.Start(kSettleIntervalMs);
    });
    window->Bind(wxEVT_PAINT, [settling](wxPaintEvent& event) {
        event.Skip();
        settling->drawn = true;
    });
    window->Bind(
        wxEVT_TIMER,
        [window, settling, fit](wxTimerEvent&) {
            Settling& s = *settling;
            if (!window->IsShown() || ++s.checks >= kSettleChecks) s.timer.Stop();
            if (!window->IsShown()) return;
            if (Remeasure(window)) {
                fit();
                // Its new size is only measured once drawn again.
                s.drawn = false;
                s.lastSize = wxDefaultSize;
                return;
            }
            if (!s.drawn) return;
            const wxSize size = window->GetSize();
            if (size == s.lastSize) s.timer.Stop();
            s.lastSize = size;
        },
        settling->timer.GetId());
}

}  // namespace vez
