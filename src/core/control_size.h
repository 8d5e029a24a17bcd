// On this toolkit a size given to a control in pixels (or as the width of a
// sample text) is a minimum, never less than what the control needs to show
// its whole value, its buttons and its label here.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

namespace vez {

// Gives the control at least its best size and, when widestText is given, the
// size that shows that text (a text box's longest value; a spin control's
// widest value comes from its range and digits); a larger size given at
// creation is kept. Sets the result as the control's minimum size and returns it.
wxSize AtLeastBestSize(wxWindow* control, const wxString& widestText = wxString());

}  // namespace vez
