// Runs the toolkit's event loop from a test until a condition holds.
#pragma once

#include <memory>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/time.h>
#include <wx/uiaction.h>

namespace vez::test {

template <class Pred>
bool PumpUntil(Pred done, int timeoutMs) {
    wxAppConsole* app = wxAppConsole::GetInstance();
    std::unique_ptr<wxEventLoopBase> own;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop) {
        own.reset(app->GetTraits()->CreateEventLoop());
        loop = own.get();
    }
    wxEventLoopActivator activate(loop);
    const wxLongLong deadline = wxGetLocalTimeMillis() + timeoutMs;
    for (;;) {
        app->ProcessPendingEvents();
        if (done()) return true;
        if (wxGetLocalTimeMillis() >= deadline) return false;
        loop->DispatchTimeout(10);
        loop->ProcessIdle();
    }
}

// Pumps for a fixed time.
inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

// Pumps until the window has been drawn anew. A top-level window here is
// drawn only once the window manager has mapped it and the toolkit has had
// that map; IsShownOnScreen() is true before then. A window hidden before its
// map comes is shown again by it (IsShown() turns true with nothing on the
// screen), so a test that hides a window it has just shown waits for this.
inline bool PumpUntilDrawn(wxWindow* window, int timeoutMs) {
    bool drawn = false;
    auto onPaint = [&drawn](wxPaintEvent& event) {
        drawn = true;
        event.Skip();
    };
    window->Bind(wxEVT_PAINT, onPaint);
    window->Refresh();
    const bool done = PumpUntil([&drawn] { return drawn; }, timeoutMs);
    window->Unbind(wxEVT_PAINT, onPaint);
    return done;
}

// Presses Escape on the keyboard (the window that has the focus gets it) and
// pumps the event loop a little.
inline void PressEscape() {
    wxUIActionSimulator().Char(WXK_ESCAPE);
    PumpFor(100);
}

// The end code of a modal dialog that is shown and then gets Escape; one still
// open a moment later is ended with kStillOpen.
constexpr int kStillOpen = -12345;
inline int EscapeFromModal(wxDialog& dialog) {
    dialog.CallAfter([&dialog] {
        PumpFor(200);
        PressEscape();
        PumpUntil([&dialog] { return !dialog.IsModal(); }, 500);
        if (dialog.IsModal()) dialog.EndModal(kStillOpen);
    });
    return dialog.ShowModal();
}

}  // namespace vez::test
