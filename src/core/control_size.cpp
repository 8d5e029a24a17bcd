#include "core/control_size.h"

#include <algorithm>
#include <wx/control.h>
#include <wx/spinctrl.h>

namespace vez {

namespace {

wxString Wider(const wxWindow* control, const wxString& a, const wxString& b) {
    return control->GetTextExtent(a).x >= control->GetTextExtent(b).x ? a : b;
}

// The widest value a spin control can show, or the text given.
wxString WidestValue(const wxWindow* control, const wxString& given) {
    wxString widest = given;
    if (const wxSpinCtrl* spin = dynamic_cast<const wxSpinCtrl*>(control)) {
        widest = Wider(control, widest, Wider(control, wxString::Format("%d", spin->GetMin()),
                                              wxString::Format("%d", spin->GetMax())));
    } else if (const wxSpinCtrlDouble* dspin = dynamic_cast<const wxSpinCtrlDouble*>(control)) {
        const int digits = static_cast<int>(dspin->GetDigits());
        widest = Wider(control, widest, Wider(control, wxString::Format("%.*f", digits, dspin->GetMin()),
                                              wxString::Format("%.*f", digits, dspin->GetMax())));
    }
    return widest;
}

}  // namespace

wxSize AtLeastBestSize(wxWindow* control, const wxString& widestText) {
    const wxSize given = control->GetMinSize();
    wxSize need = control->GetBestSize();
    const wxString widest = WidestValue(control, widestText);
    if (const wxControl* c = dynamic_cast<const wxControl*>(control); c && !widest.empty()) {
        const wxSize forText = c->GetSizeFromTextSize(c->GetTextExtent(widest).x);
        need.IncTo(forText);
    }
    wxSize result(std::max(given.x, need.x), std::max(given.y, need.y));
    control->SetMinSize(result);
    const wxSize size = control->GetSize();
    if (size.x < result.x || size.y < result.y)
        control->SetSize(wxSize(std::max(size.x, result.x), std::max(size.y, result.y)));
    return result;
}

}  // namespace vez
