// Escape closes a window as its Cancel or Close button would. A dialog does
// so by itself for buttons with the standard ids; this covers a dialog whose
// Cancel or Close button has an id of its own, and a frame.
#pragma once

#include <wx/defs.h>

class wxTopLevelWindow;

namespace vez {

// On Escape (no modifier) in the window: clicks the shown, enabled button with
// buttonId, else the one with wxID_CANCEL or wxID_CLOSE, else closes the
// window as its title bar's close box would.
void CloseOnEscape(wxTopLevelWindow* window, int buttonId = wxID_ANY);

}  // namespace vez
