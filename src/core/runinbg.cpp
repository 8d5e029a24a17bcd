/*
 * Runs a job's Work on a second thread while the GUI thread keeps handling events and waits for
 * the end. Run starts the thread, then alternates short sleeps with yields, and OnTick opens a
 * progress window once the job has lasted a while. Pressing Cancel only sets a flag that Work can
 * poll through IsCanceled; a job that ignores it is abandoned after a grace period. Flags, result
 * and failure text live in a shared BgState, which both threads hold.
 */
#include "core/runinbg.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/intl.h>
#include <wx/progdlg.h>
#include <wx/thread.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "core/debuglog.h"
#include "core/vez_assert.h"
#include "core/vez_clock.h"

namespace {

const int kShowDelayMs = 2500;
const int kTickMs = 250;
const int kPollMs = 20;
// Rounds of kPollMs each: 50 times 20 ms gives a canceled job at least one second to stop.
const int kCancelGraceRounds = 50;

// Cancel button, application-modal, hidden when done, smooth progress.
const int kProgressStyle = wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH;

// What the background thread shares with the runner. The thread holds its own
// reference, so an abandoned thread never writes to freed memory.
struct BgState {
    std::atomic<bool> done{false};
    std::atomic<bool> canceled{false};
    std::atomic<bool> result{false};
    // Guards failureText alone; the three flags are atomic and need no lock.
    mutable std::mutex lock;
    wxString failureText;
};

// The indeterminate progress window.
class ProgressWindow : public wxProgressDialog {
public:
    ProgressWindow(const wxString& title, const wxString& message, wxWindow* parent)
        : wxProgressDialog(title, message, 100, parent, kProgressStyle) {}
};

void YieldOnce() {
    // The true argument keeps a nested yield from being reported as an error.
    if (wxAppConsole* app = wxAppConsole::GetInstance()) app->Yield(true);
}

}  // namespace

class RunInBgImpl {
public:
    RunInBgImpl(RunInBg* owner, wxWindow* parent, const wxString& title, const wxString& message)
        : m_pOwner(owner),
          m_pParent(parent),
          m_title(title),
          m_message(message),
          m_state(std::make_shared<BgState>()) {}

    ~RunInBgImpl() {
        // Run normally leaves the thread joined or detached. Destroying a std::thread that is
        // still joinable would end the program.
        if (m_thread.joinable()) m_thread.join();
    }

    bool Run();
    void OnTick();
    void CloseProgressWindow();

    RunInBg* m_pOwner;
    wxWindow* m_pParent;
    wxString m_title;
    wxString m_message;
    ProgressWindow* m_pProgressWindow = nullptr;
    bool m_shown = false;
    int64_t m_showTime = 0;
    std::shared_ptr<BgState> m_state;
    std::thread m_thread;
};

void RunInBgImpl::OnTick() {
    // Jobs shorter than kShowDelayMs never flash a window. m_shown stays set after closing, so the
    // window opens at most once.
    if (!m_shown && TheClock().MonotonicMs() > m_showTime) {
        m_pProgressWindow = new ProgressWindow(m_title, m_message, m_pParent);
        m_shown = true;
    }
    // Pulse returns false once the user has pressed Cancel.
    if (m_pProgressWindow && !m_pProgressWindow->Pulse()) {
        m_state->canceled = true;
        gDebugLog.LogLine("Canceled");
        CloseProgressWindow();
    }
}

void RunInBgImpl::CloseProgressWindow() {
    if (!m_pProgressWindow) return;
    m_pProgressWindow->Destroy();
    // Cleared so that the second call, at the end of Run after a cancel, does nothing.
    m_pProgressWindow = nullptr;
}

bool RunInBgImpl::Run() {
    // Without a running event loop (a caller outside the main loop) the yields
    // below would process nothing; give them one.
    std::unique_ptr<wxEventLoopBase> ownLoop;
    // Declared after ownLoop so that it is destroyed first and restores the previous active loop
    // while ownLoop still exists.
    std::unique_ptr<wxEventLoopActivator> activate;
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!wxEventLoopBase::GetActive() && app) {
        ownLoop.reset(app->GetTraits()->CreateEventLoop());
        activate = std::make_unique<wxEventLoopActivator>(ownLoop.get());
    }

    wxBusyCursor busy;
    if (m_pParent) m_pParent->SetCursor(wxCursor(wxCURSOR_WAIT));
    bool result;
    {
        // The yields below deliver user input, so the existing windows are disabled to keep the
        // user from starting something else meanwhile. The progress window is created later and
        // stays usable.
        wxWindowDisabler disabler;

        std::shared_ptr<BgState> state = m_state;
        RunInBg* owner = m_pOwner;
        m_thread = std::thread([state, owner] {
            bool r = owner->Work();
            // The result must be stored before done: once the runner sees done, it may read the
            // result.
            state->result = r;
            state->done = true;
        });

        Clock& clock = TheClock();
        m_showTime = clock.MonotonicMs() + kShowDelayMs;
        int64_t nextTick = clock.MonotonicMs() + kTickMs;

        while (!m_state->done && !m_state->canceled) {
            YieldOnce();
            clock.SleepMs(kPollMs);
            if (clock.MonotonicMs() >= nextTick) {
                OnTick();
                // Advancing from the planned time, not from now, keeps the average rhythm even
                // when a yield takes long.
                nextTick += kTickMs;
            }
        }

        bool abandoned = false;
        if (m_state->canceled && !m_state->done) {
            for (int i = 0; i < kCancelGraceRounds && !m_state->done; i++) {
                // Events are still handled during the grace period, so a job waiting for the GUI
                // thread can finish.
                YieldOnce();
                clock.SleepMs(kPollMs);
            }
            if (!m_state->done) {
                gDebugLog.LogLine("Background thread did not respond to cancel... abandoning it");
                m_pOwner->OnAbort();
                m_thread.detach();
                abandoned = true;
                std::lock_guard<std::mutex> lk(m_state->lock);
                m_state->failureText = _("The operation was canceled");
            }
        }

        CloseProgressWindow();

        if (abandoned) {
            // An abandoned run reports true along with the failure text set above. A canceled job
            // that stops in time reports its own result instead.
            result = true;
        } else {
            m_thread.join();
            result = m_state->result;
        }
    }
    if (m_pParent) m_pParent->SetCursor(wxCursor(wxCURSOR_ARROW));
    return result;
}

RunInBg::RunInBg(wxWindow* parent, const wxString& title, const wxString& message)
    : m_pImpl(std::make_unique<RunInBgImpl>(this, parent, title, message)) {}

RunInBg::~RunInBg() = default;

// Nothing resets the done and canceled flags, so each object serves for one run.
bool RunInBg::Execute() {
    VEZ_ASSERT(wxIsMainThread());
    return m_pImpl->Run();
}

void RunInBg::SetFailureText(const wxString& text) {
    std::lock_guard<std::mutex> lk(m_pImpl->m_state->lock);
    m_pImpl->m_state->failureText = text;
}

wxString RunInBg::FailureText() const {
    std::lock_guard<std::mutex> lk(m_pImpl->m_state->lock);
    return m_pImpl->m_state->failureText;
}

bool RunInBg::IsCanceled() const {
    return m_pImpl->m_state->canceled;
}
