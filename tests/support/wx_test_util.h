// Runs the toolkit's event loop from a test until a condition holds.
#pragma once

#include <memory>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/time.h>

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

}  // namespace vez::test
