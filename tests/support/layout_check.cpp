/*
 * Walks a window's tree of controls and collects a finding for each layout rule that is broken.
 * CheckLayout tests the top window against its display, then CheckChildren and CheckOne call each
 * other down the tree: CheckOne judges one control against its parent and its own needs,
 * CheckChildren compares siblings. The findings are plain copies of text and rectangles, so they
 * outlive the windows. CheckLayoutSettled repeats the walk while events run, and
 * LayoutInEachLanguage does that for a new window in each language and joins the results as text.
 */
#include "support/layout_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <wx/anybutton.h>
#include <wx/arrstr.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

#include "support/test_catalog.h"
#include "support/wx_test_util.h"

namespace vez::test {

namespace {

// Looks the class up by name at run time, so this code needs no link to the library that holds it.
// A class that is not registered in the binary gives null and counts as no match.
bool KindOf(const wxWindow* w, const char* className) {
    const wxClassInfo* info = wxClassInfo::FindClass(className);
    return info && w->GetClassInfo()->IsKindOf(info);
}

// Controls that draw their own children (or have toolkit-managed ones): their
// insides are not looked at.
bool IsComposite(const wxWindow* w) {
    // Subclasses match too, so naming wxPickerBase covers the pickers derived from it.
    for (const char* name : {"wxGrid", "wxDataViewCtrl", "wxListCtrl", "wxTreeCtrl", "wxHtmlWindow", "wxPickerBase",
                             "wxSearchCtrl", "wxCalendarCtrl", "wxStyledTextCtrl", "wxPropertyGrid"})
        if (KindOf(w, name)) return true;
    return false;
}

// The controls whose whole value or label must show.
bool NeedsBestSize(const wxWindow* w) {
    // A multi-line box can scroll its text, so it has no size that it must reach.
    if (const wxTextCtrl* text = dynamic_cast<const wxTextCtrl*>(w)) return !text->IsMultiLine();
    return dynamic_cast<const wxSpinCtrl*>(w) || dynamic_cast<const wxSpinCtrlDouble*>(w) ||
           dynamic_cast<const wxChoice*>(w) || dynamic_cast<const wxComboBox*>(w) ||
           dynamic_cast<const wxCheckBox*>(w) || dynamic_cast<const wxAnyButton*>(w) ||
           dynamic_cast<const wxRadioButton*>(w) || dynamic_cast<const wxRadioBox*>(w);
}

// The kinds whose label is text on the screen. Describe falls back to the window name for the
// others.
bool Labelled(const wxWindow* w) {
    return dynamic_cast<const wxStaticText*>(w) || dynamic_cast<const wxAnyButton*>(w) ||
           dynamic_cast<const wxCheckBox*>(w) || dynamic_cast<const wxRadioButton*>(w) ||
           dynamic_cast<const wxStaticBox*>(w) || dynamic_cast<const wxRadioBox*>(w);
}

// "wxSpinCtrl 'name' (row 'Label: ')": what a reader needs to find the control.
wxString Describe(const wxWindow* w) {
    wxString s = w->GetClassInfo()->GetClassName();
    // Mnemonic marks are removed, so "&Save" is reported as "Save".
    const wxString label = Labelled(w) ? wxControl::RemoveMnemonics(w->GetLabel()) : wxString();
    if (!label.empty()) {
        s << " \"" << label << "\"";
    } else {
        s << " name '" << w->GetName() << "'";
        // The row label: the nearest static text on its left, level with it.
        const wxWindow* parent = w->GetParent();
        const wxRect r = w->GetRect();
        const wxStaticText* row = nullptr;
        for (const wxWindow* sibling : parent ? parent->GetChildren() : wxWindowList()) {
            const wxStaticText* t = dynamic_cast<const wxStaticText*>(sibling);
            if (!t || !t->IsShown()) continue;
            const wxRect tr = t->GetRect();
            const int middle = tr.y + tr.height / 2;
            // The text must end at or before the control's left edge, and its middle must lie
            // within the control's height. For a control at x 120, y 10 and height 30, a text
            // ending at x 110 with its middle at 24 qualifies.
            if (tr.GetRight() > r.x || middle < r.y || middle > r.GetBottom()) continue;
            // The largest right edge wins: of two texts ending at 60 and 110, the one at 110 is
            // nearer to the control.
            if (!row || tr.GetRight() > row->GetRect().GetRight()) row = t;
        }
        if (row) s << " after \"" << row->GetLabelText() << "\"";
    }
    return s;
}

// The size a static text needs to show its whole label in its font. The
// toolkit wraps a label narrower than its text at word boundaries: then it
// needs the height of its lines wrapped at its width, and its longest word.
wxSize TextExtent(const wxStaticText* text) {
    // wxClientDC takes a non-const window; the text is only measured here, not changed.
    wxClientDC dc(const_cast<wxStaticText*>(text));
    dc.SetFont(text->GetFont());
    const wxString label = text->GetLabelText();
    const wxSize whole = dc.GetMultiLineTextExtent(label);
    const int width = text->GetSize().x;
    // Lines broken by hand are already counted in this extent, so a label that fits its width
    // needs no wrapping estimate.
    if (whole.x <= width) return whole;
    const int lineHeight = dc.GetCharHeight();
    wxSize need(0, 0);
    // The '\0' turns off wxSplit's escape character, which is a backslash by default, so
    // backslashes in a label stay part of the text.
    for (const wxString& paragraph : wxSplit(label, '\n', '\0')) {
        int lines = 1, used = 0;
        for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
            const int w = dc.GetTextExtent(word).x;
            need.x = std::max(need.x, w);
            // The space is measured together with the word it precedes. At width 100, with words
            // of 60, 30 and 40 and a space of 5, the line grows to 60, then 95; the next word
            // would make 140, so it starts a second line at 40.
            const int next = used == 0 ? w : used + dc.GetTextExtent(" " + word).x;
            // A word that is alone on its line never adds a line, even when it is wider than the
            // control; need.x reports that case.
            if (used > 0 && next > width) {
                lines++;
                used = w;
            } else {
                used = next;
            }
        }
        need.y += lines * lineHeight;
    }
    // With the current width as the minimum, the width test in CheckOne fails only when a single
    // word is too wide. Otherwise only the height can be too small.
    need.x = std::max(need.x, width);
    return need;
}

// Fills the fields common to all kinds. Callers that compare two things add other and otherRect
// afterwards.
LayoutFinding Finding(LayoutFinding::Kind kind, const wxWindow* w, const wxRect& rect, const wxSize& best) {
    LayoutFinding f;
    f.kind = kind;
    f.control = Describe(w);
    f.rect = rect;
    f.best = best;
    return f;
}

bool SkippedChild(const wxWindow* parent, const wxWindow* child) {
    // A dialog can be a child of a frame and still be a window of its own, with a position that is
    // not relative to the frame's client area.
    if (child->IsTopLevel() || !child->IsShown()) return true;
    if (const wxFrame* frame = dynamic_cast<const wxFrame*>(parent)) {
        // Placed by the frame beside its client area.
        if (child == frame->GetStatusBar() || child == frame->GetToolBar()) return true;
    }
    return false;
}

// Declared ahead because CheckOne and CheckChildren call each other.
void CheckChildren(wxWindow* parent, std::vector<LayoutFinding>* out);

void CheckOne(wxWindow* parent, wxWindow* w, std::vector<LayoutFinding>* out) {
    const wxRect rect = w->GetRect();
    // The book control positions its own pages, so a page is not tested against the book's area.
    // Its size and its children are still checked.
    const bool inBook = dynamic_cast<wxBookCtrlBase*>(parent) != nullptr;
    if (!inBook) {
        wxRect area(wxPoint(0, 0), parent->GetClientSize());
        wxRect placed = rect;
        // A scrolled child's rectangle is relative to the visible part. With the view 200 pixels
        // down, a child at y -150 is really at y 50, and that position is compared with the
        // virtual area.
        if (wxScrollHelperBase* scrolled = dynamic_cast<wxScrollHelperBase*>(parent)) {
            wxSize virt = parent->GetVirtualSize();
            // The virtual size can be smaller than the client area, so the larger of the two
            // counts in each direction.
            area.SetSize(wxSize(std::max(virt.x, area.width), std::max(virt.y, area.height)));
            placed.SetPosition(scrolled->CalcUnscrolledPosition(rect.GetPosition()));
        }
        if (!area.Contains(placed)) out->push_back(Finding(LayoutFinding::kOutside, w, placed, area.GetSize()));
    }
    // wxDefaultSize stands for "no requirement" and switches the size test off for this control.
    wxSize need = wxDefaultSize;
    if (const wxStaticText* text = dynamic_cast<const wxStaticText*>(w)) {
        // A text with an ellipsize style is meant to be cut short, so it may be narrower than its
        // label.
        if (!(text->GetWindowStyle() & wxST_ELLIPSIZE_MASK)) need = TextExtent(text);
    } else if (NeedsBestSize(w)) {
        need = w->GetBestSize();
        // A text box's best height here is its own height plus its margins.
        if (dynamic_cast<const wxTextCtrl*>(w)) need.y = 0;
    }
    if (need != wxDefaultSize && (rect.width < need.x || rect.height < need.y))
        out->push_back(Finding(LayoutFinding::kTooSmall, w, rect, need));
    // The descent stops at composites, but the composite itself has been checked by now.
    if (!IsComposite(w)) CheckChildren(w, out);
}

// A static box and a control inside it do not overlap; one across its edge does.
bool Overlap(const wxWindow* a, const wxWindow* b) {
    // Both rectangles come from siblings, so they share the parent's coordinates and can be
    // compared directly.
    const wxRect ra = a->GetRect(), rb = b->GetRect();
    if (!ra.Intersects(rb)) return false;
    // For a box of 100x100 at (0,0), a 20x20 control at (10,10) is inside and passes; the same
    // control at (90,90) crosses the edge and is reported.
    if (dynamic_cast<const wxStaticBox*>(a) || dynamic_cast<const wxStaticBox*>(b))
        return !ra.Contains(rb) && !rb.Contains(ra);
    return true;
}

// How far a row label's middle may lie from its control's middle.
const int kLevelTolerance = 3;

// A static text with a control on its right on the same row (the nearest
// one whose height spans the label's middle, within 40 pixels): the label
// stands level with it, as a reader pairs them.
void CheckLevel(const std::vector<wxWindow*>& shown, std::vector<LayoutFinding>* out) {
    for (const wxWindow* w : shown) {
        const wxStaticText* text = dynamic_cast<const wxStaticText*>(w);
        if (!text || text->GetLabelText().empty()) continue;
        const wxRect tr = text->GetRect();
        const int middle = tr.y + tr.height / 2;
        const wxWindow* control = nullptr;
        for (const wxWindow* c : shown) {
            // Check boxes and radio buttons carry their own label, so a text to their left is not
            // taken as their row label.
            if (!NeedsBestSize(c) || dynamic_cast<const wxCheckBox*>(c) || dynamic_cast<const wxRadioButton*>(c))
                continue;
            const wxRect cr = c->GetRect();
            // The gap is counted from the label's right edge: for a label ending at x 100,
            // controls starting from x 100 to 140 are candidates.
            if (cr.x < tr.GetRight() || cr.x - tr.GetRight() > 40 || middle < cr.y || middle > cr.GetBottom()) continue;
            if (!control || cr.x < control->GetRect().x) control = c;
        }
        if (!control) continue;
        const wxRect cr = control->GetRect();
        // The label's text may stand at the top of a taller static text.
        wxClientDC dc(const_cast<wxStaticText*>(text));
        dc.SetFont(text->GetFont());
        // Only the height of the drawn text counts. A 30-pixel label at y 10 with a 16-pixel line
        // has its text middle at 18; a 30-pixel control at y 10 has its middle at 25, so the gap
        // of 7 is reported although both rectangles match.
        const int textHeight = std::min(tr.height, dc.GetMultiLineTextExtent(text->GetLabelText()).y);
        const int textMiddle = tr.y + textHeight / 2;
        if (std::abs(textMiddle - (cr.y + cr.height / 2)) <= kLevelTolerance) continue;
        LayoutFinding f = Finding(LayoutFinding::kNotLevel, w, tr, wxDefaultSize);
        f.other = Describe(control);
        f.otherRect = cr;
        out->push_back(f);
    }
}

// Tab order: the next control a Tab reaches among siblings does not lie
// wholly above the one before it.
void CheckTabOrder(const std::vector<wxWindow*>& shown, std::vector<LayoutFinding>* out) {
    // The last control that can take focus. Disabled controls and texts are passed over without
    // changing it, so the comparison follows the stops a Tab makes.
    const wxWindow* previous = nullptr;
    for (const wxWindow* w : shown) {
        if (!w->IsEnabled() || !(w->AcceptsFocus() || w->AcceptsFocusFromKeyboard()) ||
            dynamic_cast<const wxStaticText*>(w) || dynamic_cast<const wxStaticBox*>(w))
            continue;
        // Only a control that ends above the previous one's top edge counts: a bottom at 60 after
        // a top at 100 is reported, a neighbour on the same row is not.
        if (previous && w->GetRect().GetBottom() < previous->GetRect().y) {
            LayoutFinding f = Finding(LayoutFinding::kTabBack, w, w->GetRect(), wxDefaultSize);
            f.other = Describe(previous);
            f.otherRect = previous->GetRect();
            out->push_back(f);
        }
        // Moves on after a finding too, so one jump upwards is reported once and later controls
        // are compared with their real predecessor.
        previous = w;
    }
}

void CheckChildren(wxWindow* parent, std::vector<LayoutFinding>* out) {
    // The visible children in sibling order. The overlap, level and tab checks all work on this
    // one list, and the tab check relies on that order.
    std::vector<wxWindow*> shown;
    if (wxBookCtrlBase* book = dynamic_cast<wxBookCtrlBase*>(parent)) {
        // Only the selected page shows; the book's own parts are its business.
        if (wxWindow* page = book->GetCurrentPage()) CheckOne(parent, page, out);
        return;
    }
    for (wxWindow* child : parent->GetChildren())
        if (!SkippedChild(parent, child)) shown.push_back(child);
    for (wxWindow* child : shown) CheckOne(parent, child, out);
    for (size_t i = 0; i < shown.size(); i++)
        for (size_t j = i + 1; j < shown.size(); j++)
            if (Overlap(shown[i], shown[j])) {
                LayoutFinding f = Finding(LayoutFinding::kOverlap, shown[i], shown[i]->GetRect(), wxDefaultSize);
                f.other = Describe(shown[j]);
                f.otherRect = shown[j]->GetRect();
                out->push_back(f);
            }
    CheckLevel(shown, out);
    // A frame's docked panes are arranged by the docking manager, not by tab order.
    if (!dynamic_cast<wxFrame*>(parent)) CheckTabOrder(shown, out);
}

// Gives position and then size, for example "(10,20 80x25)".
std::string RectText(const wxRect& r) {
    std::ostringstream s;
    s << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
    return s.str();
}

}  // namespace

std::string LayoutFinding::ToString() const {
    std::ostringstream s;
    switch (kind) {
        case kOutside:
            s << "outside its parent: " << control.utf8_string() << " at " << RectText(rect) << ", parent area "
              << best.x << "x" << best.y;
            break;
        case kTooSmall:
            s << "too small: " << control.utf8_string() << " at " << RectText(rect) << ", needs " << best.x << "x"
              << best.y;
            break;
        case kOverlap:
            s << "overlap: " << control.utf8_string() << " at " << RectText(rect) << " and " << other.utf8_string()
              << " at " << RectText(otherRect);
            break;
        case kNotLevel:
            s << "not level: " << control.utf8_string() << " at " << RectText(rect) << " beside " << other.utf8_string()
              << " at " << RectText(otherRect);
            break;
        case kTabBack:
            s << "tab order goes back up: " << control.utf8_string() << " at " << RectText(rect) << " after "
              << other.utf8_string() << " at " << RectText(otherRect);
            break;
        // For this kind otherRect holds the display's area and not a second control's rectangle.
        case kOffDisplay:
            s << "off the display: " << control.utf8_string() << " at " << RectText(rect) << ", display area "
              << RectText(otherRect);
            break;
    }
    return s.str();
}

std::vector<LayoutFinding> CheckLayout(wxWindow* top) {
    std::vector<LayoutFinding> out;
    // A null window gives no findings, so callers that look a window up must test for null
    // themselves.
    if (!top) return out;
    if (top->IsTopLevel()) {
        const wxRect area = wxDisplay(top).GetClientArea();
        // Screen coordinates, because the display's client area is given in them as well.
        const wxRect rect = top->GetScreenRect();
        if (!area.Contains(rect)) {
            LayoutFinding f = Finding(LayoutFinding::kOffDisplay, top, rect, wxDefaultSize);
            f.otherRect = area;
            out.push_back(f);
        }
    }
    CheckChildren(top, &out);
    return out;
}

std::vector<LayoutFinding> CheckLayoutSettled(wxWindow* top, int timeoutMs) {
    std::vector<LayoutFinding> found = CheckLayout(top);
    // A window that is sound at once returns here without running the event loop.
    if (found.empty()) return found;
    // The result of the wait is not needed: found is captured by reference and holds the findings
    // of the latest check, whether the wait ended early or ran out.
    PumpUntil(
        [&] {
            found = CheckLayout(top);
            return found.empty();
        },
        timeoutMs);
    return found;
}

std::string FormatFindings(const wxString& title, const std::vector<LayoutFinding>& findings) {
    std::string s;
    for (const LayoutFinding& f : findings) s += title.utf8_string() + ": " + f.ToString() + "\n";
    return s;
}

std::string LayoutInEachLanguage(const std::string& name,
                                 const std::function<std::unique_ptr<wxTopLevelWindow>()>& make) {
    std::string report;
    for (const char* language : {"en", "de"}) {
        // Declared before the window so that it is destroyed after it: the window is gone before
        // the language is switched back. In the English round it stays empty and the current
        // language is used.
        std::unique_ptr<ScopedProgramLanguage> german;
        if (std::string(language) == "de") {
            german = std::make_unique<ScopedProgramLanguage>("de");
            // Findings from the English round are kept in front of the message.
            if (!german->Loaded()) return report + "no German catalog\n";
        }
        // Built only after the language is set, because labels are translated while the controls
        // are being created.
        std::unique_ptr<wxTopLevelWindow> window = make();
        window->Show();
        PumpFor(400);
        report += FormatFindings(window->GetTitle() + " (" + language + ")", CheckLayoutSettled(window.get()));
        // Taken while the window is still shown, since the picture is of the whole display.
        SaveScreenshotIfAsked(name + "_" + language);
        window->Hide();
    }
    return report;
}

void SaveScreenshotIfAsked(const std::string& name) {
    const char* dir = getenv("VEZ_LAYOUT_SHOTS");
    if (!dir || !*dir) return;
    std::string file = name;
    // The name becomes part of a path inside a quoted shell command, where a slash or a quote
    // would change the meaning. "Guide Setup_de" becomes "Guide_Setup_de".
    for (char& c : file)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    // xtool reads the display as the X server has it.
    const std::string cmd =
        std::string("python3 " VEZ_TEST_SOURCE_DIR "/tests/support/xtool.py shot '") + dir + "/" + file + ".png'";
    // A failed screenshot is only printed; it adds nothing to the findings.
    if (system(cmd.c_str()) != 0) fprintf(stderr, "screenshot failed: %s\n", cmd.c_str());
}

}  // namespace vez::test
