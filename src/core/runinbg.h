// Runs one blocking task (a slow device connect) on a thread of its own while
// the GUI thread keeps handling events. After 2.5 s a cancelable progress
// window appears; a task that does not end within about a second of the user's
// Cancel is abandoned: Execute returns true with "The operation was canceled"
// and the thread is left to end on its own (it is never killed). A subclass
// whose Work can be abandoned must therefore keep whatever Work uses alive by
// itself (for example through a shared pointer), and Work must not touch the
// subclass's members once IsCanceled is true.
#pragma once

#include <memory>
#include <wx/string.h>

class wxWindow;
class RunInBgImpl;

class RunInBg {
public:
    RunInBg(wxWindow* parent, const wxString& title, const wxString& message);
    virtual ~RunInBg();
    RunInBg(const RunInBg&) = delete;
    RunInBg& operator=(const RunInBg&) = delete;

    // Runs Work and returns true when it failed or was abandoned. GUI thread only.
    bool Execute();

    // The blocking task, on the background thread; true on error.
    virtual bool Work() = 0;
    // Called on the GUI thread when a cancelled task did not stop in time,
    // just before it is abandoned.
    virtual void OnAbort() {}

    // Called by the task to leave its failure text.
    void SetFailureText(const wxString& text);
    // The failure text, empty when none was set.
    wxString FailureText() const;
    // Whether the user pressed Cancel; a task may poll it to stop early.
    bool IsCanceled() const;

private:
    std::unique_ptr<RunInBgImpl> m_pImpl;
};
