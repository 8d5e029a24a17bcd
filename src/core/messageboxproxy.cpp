#include "core/messageboxproxy.h"

#include <wx/thread.h>

#include "core/app_services.h"
#include "core/debuglog.h"

// One request handed to the GUI thread. It is shared between the waiting
// caller and the queued call, so either may end first.
struct wxMessageBoxProxy::Request {
    wxString message;
    wxString caption;
    long style = 0;
    wxWindow* parent = nullptr;
    int x = -1;
    int y = -1;
    wxSemaphore answered{0};
    std::mutex lock;
    bool open = true;  // nobody answered and the caller still waits
    int result = wxCANCEL;

    // The GUI thread's half: shows the box unless the caller gave up.
    static void Serve(const std::shared_ptr<Request>& req) {
        {
            std::lock_guard<std::mutex> lk(req->lock);
            if (!req->open) return;
        }
        int answer = Services().ShowMessageBox(req->message, req->caption, req->style, req->parent, req->x, req->y);
        {
            std::lock_guard<std::mutex> lk(req->lock);
            if (!req->open) return;
            req->result = answer;
            req->open = false;
        }
        req->answered.Post();
    }
};

namespace {
// How often a waiting caller checks that the main window is still there.
const int kWaitSliceMs = 200;
}  // namespace

int wxMessageBoxProxy::ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent,
                                      int x, int y) {
    // The GUI thread shows its box at once; it never waits for a worker's
    // request, which only it can serve.
    if (wxIsMainThread()) {
        gDebugLog.LogLine("wxMessageBoxProxy(%s)", message);
        return Services().ShowMessageBox(message, caption, style, parent, x, y);
    }

    std::lock_guard<std::mutex> serial(m_serial);

    auto req = std::make_shared<Request>();
    req->message = message;
    req->caption = caption;
    req->style = style;
    req->parent = parent;
    req->x = x;
    req->y = y;

    if (!Services().HasMainWindow() || !Services().QueueOnGuiThread([req] { Request::Serve(req); })) {
        gDebugLog.LogLine("wxMessageBoxProxy(%s): no main window, answered cancel", message);
        return wxCANCEL;
    }

    for (;;) {
        if (req->answered.WaitTimeout(kWaitSliceMs) == wxSEMA_NO_ERROR) break;
        if (Services().HasMainWindow()) continue;
        std::lock_guard<std::mutex> lk(req->lock);
        if (req->open) {
            req->open = false;
            gDebugLog.LogLine("wxMessageBoxProxy(%s): main window gone, answered cancel", message);
            return wxCANCEL;
        }
        // answered just now: the semaphore is posted, take the answer below
    }
    std::lock_guard<std::mutex> lk(req->lock);
    return req->result;
}
