// On this toolkit a size given to a control in pixels (or as the width of a
// sample text) is a minimum, never less than what the control needs to show
// its whole value, its buttons and its label here. What a control needs is
// only known for sure once its window is on the screen (a text or combo box
// measures larger then), so windows fit themselves again when first shown.
#pragma once

#include <functional>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxTopLevelWindow;
class wxWindow;

namespace vez {

// Gives the control at least its best size and, when widestText is given, the
// size that shows that text (a text box's longest value; a spin control's
// widest value comes from its range and digits, a drop-down's from its
// items); a larger size given at creation is kept. Sets the result as the
// control's minimum size and returns it; FitToContents applies it again.
wxSize AtLeastBestSize(wxWindow* control, const wxString& widestText = wxString());

// Has every control in the window measure itself again (and the sizes given
// through AtLeastBestSize applied again), lays the window out and gives it
// the size of its contents, never larger than the display's client area,
// and moves it onto that area when it lies off it.
void FitToContents(wxTopLevelWindow* window);

// Has every control in the window and below measure itself again, with the
// sizes given through AtLeastBestSize applied again. True when one of those
// minimum sizes changed.
bool Remeasure(wxWindow* window);

// Centres the window on its parent and keeps it inside the display's client
// area: a window manager may place a window it is asked to put partly off
// the screen wherever it likes instead.
void CentreOnParentOnDisplay(wxTopLevelWindow* window);

// CentreOnParentOnDisplay now and, as a window manager may put a window
// elsewhere when the place asked for no longer holds it grown on the screen,
// moves it back there once within a second of its next showing.
void CentreOnParentWhenShown(wxTopLevelWindow* window);

// Fits the window (FitToContents, or fit when given) each time it is shown,
// once it is on the screen.
void FitWhenShown(wxTopLevelWindow* window, std::function<void()> fit = nullptr);

}  // namespace vez
