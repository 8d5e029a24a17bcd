// The bench every camera-driver test stands on: a manual clock that records
// plain sleeps, a camera host whose interruptible waits run on that clock in
// 100 ms slices and end on stop or terminate requests scheduled at a clock
// time, recorders of alerts, message boxes (with scripted answers) and status
// texts, and scripted device prompts. The harness installs all of them for
// its lifetime (and a profile store when none exists); its end removes every
// simulated device still installed in a stand-in and fails the test when any
// stand-in saw two library calls in flight at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cameras/camera.h"
#include "cameras/camera_host.h"
#include "core/app_services.h"
#include "core/device_prompts.h"
#include "core/vez_clock.h"

namespace vez::test {

// A manual clock whose SleepMs (the drivers' plain sleeps) is recorded.
class DriverClock : public ManualClock {
public:
    void SleepMs(int ms) override;
    // The plain sleeps so far, in ms, in order.
    std::vector<int> Sleeps() const;
    void ClearSleeps();
    // For a driver with a thread of its own: from now on each plain sleep of
    // the calling thread first waits (in real time, at most 5 s) until
    // settled() holds, so that the clock moves on only once that thread has
    // done its work or waits for the clock itself. Null ends it.
    void PaceSleeps(std::function<bool()> settled);

private:
    mutable std::mutex m_lock;
    std::vector<int> m_sleeps;
    std::function<bool()> m_settled;
    std::thread::id m_pacedThread;
};

// One interruptible wait a driver asked of the host.
struct HostSleep {
    int ms;
    unsigned mask;
    int64_t atMs;      // clock time when it began
    unsigned endedBy;  // the bits it returned
};

// One kill guard a driver held: the clock times it began and ended (-1 while held).
struct HostKillGuard {
    int64_t fromMs;
    int64_t toMs;
};

class DriverHost : public CameraHost {
public:
    explicit DriverHost(ManualClock& clock) : m_clock(clock) {}

    // A stop (or terminate: both bits) request that comes due at the clock time.
    void ScheduleStop(int64_t atMs);
    void ScheduleTerminate(int64_t atMs);
    void ClearRequests();

    unsigned InterruptibleSleep(int ms, unsigned mask) override;
    using CameraHost::InterruptibleSleep;
    bool PendingInterrupts() override { return Pending() != 0; }
    bool IsTerminatePending() override { return (Pending() & TerminateInterrupt) != 0; }
    void YieldToGui() override;
    int CurrentExposureDuration() override { return currentExposureMs.load(); }

    // What CurrentExposureDuration answers: the capture loop's duration.
    std::atomic<int> currentExposureMs{1000};

    std::unique_ptr<KillGuard> HoldOffKill() override;

    // The request bits due now.
    unsigned Pending() const;
    std::vector<HostSleep> Sleeps() const;
    // The clock times of the yields so far.
    std::vector<int64_t> Yields() const;
    std::vector<HostKillGuard> KillGuards() const;

private:
    ManualClock& m_clock;
    mutable std::mutex m_lock;
    int64_t m_stopAt = -1;
    int64_t m_terminateAt = -1;
    std::vector<HostSleep> m_sleeps;
    std::vector<int64_t> m_yields;
    std::vector<HostKillGuard> m_killGuards;
};

struct MessageBoxRecord {
    std::string message;
    std::string caption;
    long style;
};

// The main window's services as a driver meets them: alerts, message boxes
// and status texts are recorded; a box answers the next scripted answer,
// else wxOK for a box with an OK button and wxCANCEL for any other.
class DriverServices : public AppServices {
public:
    void ShowAlertWithButton(const wxString& message, const wxString&, const std::function<void(long)>&, long,
                             int icon) override;
    int MessageBox(const wxString& message, const wxString& caption, long style) override;
    int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow*, int, int) override;
    void SetStatusText(const wxString& text, int field) override;

    void AnswerBoxes(std::initializer_list<int> answers);

    // Snapshots, safe while a driver runs on another thread.
    std::vector<std::string> Alerts() const;
    std::vector<int> AlertIcons() const;
    std::vector<MessageBoxRecord> Boxes() const;
    // The message texts of the boxes, in order.
    std::vector<std::string> BoxMessages() const;
    std::vector<std::string> StatusTexts() const;
    // The status-bar field of each status text.
    std::vector<int> StatusFields() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_alerts;
    std::vector<int> m_icons;
    std::vector<MessageBoxRecord> m_boxes;
    std::deque<int> m_answers;
    std::vector<std::string> m_status;
    std::vector<int> m_statusFields;
};

struct PromptRecord {
    std::string kind;  // "choose" or "text"
    std::string message;
    std::string caption;
    std::vector<std::string> entries;  // choose
    int preselection;                  // choose
    std::string defaultText;           // text
};

// Prompts answered from scripts: a choice takes the next scripted index
// (-1, cancel, when none is left), a text the next scripted text (empty,
// cancel, when none is left).
class ScriptedPrompts : public DevicePrompts {
public:
    int ChooseOne(const wxString& message, const wxString& caption, const wxArrayString& entries,
                  int preselection) override;
    wxString EnterText(const wxString& message, const wxString& caption, const wxString& defaultText) override;

    void AnswerChoices(std::initializer_list<int> answers);
    void AnswerTexts(std::initializer_list<const char*> answers);
    std::vector<PromptRecord> Asked() const;

private:
    mutable std::mutex m_lock;
    std::deque<int> m_choices;
    std::deque<std::string> m_texts;
    std::vector<PromptRecord> m_asked;
};

class DriverHarness {
public:
    DriverHarness();
    ~DriverHarness();
    DriverHarness(const DriverHarness&) = delete;
    DriverHarness& operator=(const DriverHarness&) = delete;

    DriverClock clock;
    DriverHost host{clock};
    DriverServices services;
    ScriptedPrompts prompts;

private:
    ScopedClock m_clockScope{&clock};
    CameraHost* m_prevHost;
    AppServices* m_prevServices;
    DevicePrompts* m_prevPrompts;
};

// Captures of captureMs on this thread while a second thread sends pulses of
// pulseMs in turn to the four directions; every capture is expected to
// succeed. The harness's end then fails the test if a library saw a pulse
// and a capture call in flight together.
void PulsesDuringCaptures(GuideCamera& cam, int captures, int captureMs, int pulses, int pulseMs);

}  // namespace vez::test
