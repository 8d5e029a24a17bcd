// Status text, alerts and message boxes of the main window, from any thread.
#include <memory>
#include <wx/infobar.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textwrapper.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "app/myframe.h"
#include "guiding/guider.h"
#include "core/debuglog.h"
#include "core/event_server_interface.h"

namespace {

// Collects wrapped text in a string instead of drawing it. Wrap calls the two overrides from
// inside the constructor, which works because m_text is already built and the object is already a
// Wrapper; overrides in a further derived class would not be reached.
class Wrapper : public wxTextWrapper {
public:
    Wrapper(wxWindow* win, const wxString& text, int width) { Wrap(win, text, width); }
    const wxString& Text() const { return m_text; }

protected:
    void OnOutputLine(const wxString& line) override { m_text += line; }
    void OnNewLine() override { m_text += '\n'; }

private:
    wxString m_text;
};

// A call handed to the GUI thread (a message box asked for on another thread).
class QueuedCallEvent : public wxCommandEvent {
public:
    // Uses the message box proxy's event type, so it arrives at OnProxyMessageBoxEvent, which
    // tells it apart by its class.
    explicit QueuedCallEvent(std::function<void()> fn) : wxCommandEvent(MessageBoxProxyEvent), m_fn(std::move(fn)) {}
    wxEvent* Clone() const override { return new QueuedCallEvent(*this); }
    void Run() const {
        if (m_fn) m_fn();
    }

private:
    std::function<void()> m_fn;
};

}  // namespace

wxString WrapText(wxWindow* win, const wxString& text, int width) {
    return Wrapper(win, text, width).Text();
}

// Callable from any thread. Only the GUI thread writes a field directly, and field 1 is queued
// even there, because OnThreadStatusText also starts the timer that clears it.
void MyFrame::SetStatusText(const wxString& text, int number) {
    gDebugLog.LogLine("Status Line %d: %s", number, text);
    if (wxThread::IsMain() && number != 1) {
        wxFrame::SetStatusText(text, number);
        return;
    }
    wxThreadEvent* event = new wxThreadEvent(wxEVT_THREAD, StatusTextThreadEventId);
    event->SetString(text);
    event->SetInt(number);
    wxQueueEvent(this, event);
}

void MyFrame::OnThreadStatusText(wxThreadEvent& event) {
    int field = event.GetInt();
    // Queued text for a field outside 0 to 5 is dropped.
    if (field < 0 || field >= 6) return;
    wxFrame::SetStatusText(event.GetString(), field);
    // Starting a running one-shot timer begins it anew, so each new text stays for the full 2.5
    // seconds.
    if (field == 1) m_statusbarTimer.StartOnce(2500);
}

void MyFrame::OnStatusTimer(wxTimerEvent&) {
    wxFrame::SetStatusText(wxEmptyString, 1);
}

void MyFrame::ShowAlert(const wxString& message, int flags) {
    ShowAlertWithButton(message, wxEmptyString, nullptr, 0, flags);
}

void MyFrame::ShowAlertWithButton(const wxString& message, const wxString& buttonLabel,
                                  const std::function<void(long)>& callback, long arg, int flags) {
    if (wxThread::IsMain()) {
        AlertRecord alert{message, buttonLabel, flags, callback, arg};
        PresentAlert(alert);
        return;
    }
    wxThreadEvent* event = new wxThreadEvent(wxEVT_THREAD, AlertThreadEventId);
    // The payload is a shared pointer, so copies of the event refer to one record instead of
    // copying its strings and callback.
    event->SetPayload(std::make_shared<AlertRecord>(AlertRecord{message, buttonLabel, flags, callback, arg}));
    wxQueueEvent(this, event);
}

void MyFrame::OnThreadAlert(wxThreadEvent& event) {
    std::shared_ptr<AlertRecord> alert = event.GetPayload<std::shared_ptr<AlertRecord>>();
    if (alert) PresentAlert(*alert);
}

// Shows the alert in the single info bar. Its callback replaces the stored one, so the action
// button belongs to the latest alert, and an alert without a callback clears it.
void MyFrame::PresentAlert(const AlertRecord& alert) {
    gDebugLog.LogLine("Alert: %s", alert.message);
    m_alertCallback = alert.callback;
    m_alertCallbackArg = alert.callbackArg;

    int buttonSpace = 80;
    // Buttons of the previous alert stay on the bar until removed and would otherwise pile up.
    for (int id : {BUTTON_ALERT_ACTION, BUTTON_ALERT_CLOSE})
        if (m_infoBar->FindWindow(id)) m_infoBar->RemoveButton(id);
    if (alert.callback) {
        m_infoBar->AddButton(BUTTON_ALERT_ACTION, alert.buttonLabel);
        // The info bar offers its own close button only while no button has been added, so one is
        // added here by hand.
        m_infoBar->AddButton(BUTTON_ALERT_CLOSE, _("Close"));
        buttonSpace = 280;
    }
    wxString text = alert.message;
    if (pGuider) {
        // In a guider 600 pixels wide the text gets 520, or 320 beside the buttons. A narrow
        // window still wraps at 100.
        int width = std::max(pGuider->GetSize().GetWidth() - buttonSpace, 100);
        text = WrapText(m_infoBar, alert.message, width);
    }
    m_infoBar->ShowMessage(text, alert.flags);
    // Clients receive the message without the line breaks added for the bar.
    EvtServer().EmitAlert(alert.message, alert.flags);
}

void MyFrame::OnAlertButton(wxCommandEvent& event) {
    if (event.GetId() == BUTTON_ALERT_ACTION && m_alertCallback) {
        // Copy first: the callback may raise the next alert, which replaces the stored one.
        std::function<void(long)> callback = m_alertCallback;
        long arg = m_alertCallbackArg;
        // Dismissed before the callback runs, so that an alert raised by the callback stays
        // visible.
        m_infoBar->Dismiss();
        callback(arg);
        return;
    }
    m_infoBar->Dismiss();
}

int MyFrame::MessageBox(const wxString& message, const wxString& caption, long style) {
    // Off the GUI thread the proxy hands the box to the event loop and waits.
    return m_messageBoxProxy.ShowMessageBox(message, caption, style, this);
}

// True means queued, not yet run. False means the window is closing and fn will not be called, so
// a caller must not wait for it.
bool MyFrame::QueueOnGuiThread(std::function<void()> fn) {
    if (m_closing) return false;
    wxQueueEvent(this, new QueuedCallEvent(std::move(fn)));
    return true;
}

void MyFrame::OnProxyMessageBoxEvent(wxCommandEvent& event) {
    // Other events of this type carry no call and are ignored.
    if (QueuedCallEvent* call = dynamic_cast<QueuedCallEvent*>(&event)) call->Run();
}

// Shows the box directly and blocks until it is answered, so it belongs on the GUI thread. Without
// a parent the frame is used.
int MyFrame::ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent, int x,
                            int y) {
    return wxMessageBox(message, caption, style, parent ? parent : this, x, y);
}
