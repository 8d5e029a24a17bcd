// A check of a shown window's layout as a user would see it: every visible
// control lies within its parent's client area (or a scrolled window's virtual
// area), is not smaller than its best size (text boxes in width, number
// boxes, drop-downs, check boxes, buttons; a static text must fit its text,
// wrapped by the toolkit when narrower than it), and does not overlap
// a visible sibling; a row label stands level with the control on its right
// (their middles within a few pixels); Tab never goes from one control to a
// sibling wholly above it (a frame's docked panes aside); a top-level window
// fits the display's client area.
// Only the selected page of a notebook is looked at: select each page in turn.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxTopLevelWindow;
class wxWindow;

namespace vez::test {

struct LayoutFinding {
    enum Kind { kOutside, kTooSmall, kOverlap, kOffDisplay, kNotLevel, kTabBack };
    Kind kind = kOutside;
    wxString control;  // class, label or name, and the row label next to it
    wxRect rect;       // in its parent's client coordinates (the screen for kOffDisplay)
    wxSize best;       // the size it needs (kTooSmall), the parent's area (kOutside)
    wxString other;    // the sibling it overlaps (kOverlap), the control it labels (kNotLevel),
                       // the control Tab came from (kTabBack)
    wxRect otherRect;
    std::string ToString() const;
};

// Checks the window and every visible control in it. The window should be
// shown and laid out (pump the event loop once after showing it).
std::vector<LayoutFinding> CheckLayout(wxWindow* top);

// CheckLayout once the window has settled: windows measure their controls
// again for a while after being shown, later on a busy machine, so this runs
// the event loop until nothing is found or timeoutMs has passed, and returns
// what the last check found. A real fault stays and is reported.
std::vector<LayoutFinding> CheckLayoutSettled(wxWindow* top, int timeoutMs = 3000);

// One finding a line, with the window's title first; empty for none.
std::string FormatFindings(const wxString& title, const std::vector<LayoutFinding>& findings);

// Builds a window with make, in English and then in the program's German,
// shows it, checks it once settled (and takes the screenshot name_en or
// name_de when asked), and returns what was found, one finding a line; empty
// when both are sound or German could not be loaded ("no German catalog").
std::string LayoutInEachLanguage(const std::string& name,
                                 const std::function<std::unique_ptr<wxTopLevelWindow>()>& make);

// With VEZ_LAYOUT_SHOTS naming a folder, saves the whole display there as
// <name>.png (any character but letters and digits becomes '_'), for a person
// to look at; does nothing otherwise.
void SaveScreenshotIfAsked(const std::string& name);

}  // namespace vez::test
