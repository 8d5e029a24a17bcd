/*
 * Implements the test bench around one manual clock: a driver's plain sleeps and the host's
 * interruptible waits move that clock forward, and requests scheduled on the host come due by its
 * time. The fakes record what a driver asks under a mutex and hand out copies, so a test can look
 * while a driver thread runs. Scripted answers queue up and are used in order. The harness
 * registers the fakes and puts the previous objects back at its end.
 */
#include "support/driver_harness.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <wx/defs.h>

#include "core/configuration.h"
#include "core/usimage.h"
#include "standin/standin.h"

namespace vez::test {

void DriverClock::SleepMs(int ms) {
    std::function<bool()> settled;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_sleeps.push_back(ms);
        // The predicate is copied here and run after the lock is released, so that other threads
        // can still sleep on this clock meanwhile. Only the paced thread waits; the thread it
        // waits for must not wait on itself.
        if (std::this_thread::get_id() == m_pacedThread) settled = m_settled;
    }
    if (settled) {
        // Real time, since this sleep has not yet moved the manual clock. After 5 s the sleep goes
        // on without reporting a failure.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!settled() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    }
    Advance(ms);
}

void DriverClock::PaceSleeps(std::function<bool()> settled) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_settled = std::move(settled);
    m_pacedThread = std::this_thread::get_id();
}

std::vector<int> DriverClock::Sleeps() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_sleeps;
}

void DriverClock::ClearSleeps() {
    std::lock_guard<std::mutex> lk(m_lock);
    m_sleeps.clear();
}

void DriverHost::ScheduleStop(int64_t atMs) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_stopAt = atMs;
}

void DriverHost::ScheduleTerminate(int64_t atMs) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_terminateAt = atMs;
}

void DriverHost::ClearRequests() {
    std::lock_guard<std::mutex> lk(m_lock);
    m_stopAt = m_terminateAt = -1;
}

unsigned DriverHost::Pending() const {
    const int64_t now = m_clock.MonotonicMs();
    std::lock_guard<std::mutex> lk(m_lock);
    unsigned bits = 0;
    if (m_stopAt >= 0 && now >= m_stopAt) bits |= StopInterrupt;
    // Terminate also sets the stop bit, so a wait that masks for stop alone ends on either
    // request.
    if (m_terminateAt >= 0 && now >= m_terminateAt) bits |= StopInterrupt | TerminateInterrupt;
    return bits;
}

// The worker's rule: slices of at most 100 ms, the requests looked at after
// each slice.
unsigned DriverHost::InterruptibleSleep(int ms, unsigned mask) {
    const int64_t start = m_clock.MonotonicMs();
    unsigned bits = 0;
    int elapsed = 0;
    // Sleeping 250 ms from time 0 with a stop due at 150 advances to 100, then 200, and returns
    // there. With ms of 0 the clock stays put, but the requests are still looked at once.
    do {
        const int slice = std::min(ms - elapsed, 100);
        if (slice > 0) m_clock.Advance(slice);
        elapsed += std::max(slice, 0);
        bits = Pending() & mask;
    } while (!bits && elapsed < ms);
    // Locked only now: Pending takes the same mutex, which is not recursive. The record keeps the
    // ms asked for, even if the wait ended sooner.
    std::lock_guard<std::mutex> lk(m_lock);
    m_sleeps.push_back(HostSleep{ms, mask, start, bits});
    return bits;
}

void DriverHost::YieldToGui() {
    const int64_t now = m_clock.MonotonicMs();
    std::lock_guard<std::mutex> lk(m_lock);
    m_yields.push_back(now);
}

std::vector<HostSleep> DriverHost::Sleeps() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_sleeps;
}

std::vector<int64_t> DriverHost::Yields() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_yields;
}

std::unique_ptr<CameraHost::KillGuard> DriverHost::HoldOffKill() {
    class Guard : public KillGuard {
    public:
        // The guard keeps an index, not a pointer, because m_killGuards may reallocate as further
        // guards are added; entries are never removed, so the index stays valid. The guard must be
        // destroyed before the host.
        Guard(DriverHost& host, size_t index) : m_host(host), m_index(index) {}
        ~Guard() override {
            const int64_t now = m_host.m_clock.MonotonicMs();
            std::lock_guard<std::mutex> lk(m_host.m_lock);
            m_host.m_killGuards[m_index].toMs = now;
        }

    private:
        DriverHost& m_host;
        size_t m_index;
    };
    const int64_t now = m_clock.MonotonicMs();
    std::lock_guard<std::mutex> lk(m_lock);
    m_killGuards.push_back(HostKillGuard{now, -1});
    return std::make_unique<Guard>(*this, m_killGuards.size() - 1);
}

std::vector<HostKillGuard> DriverHost::KillGuards() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_killGuards;
}

// The button callback is dropped: an alert is recorded and its button never pressed.
void DriverServices::ShowAlertWithButton(const wxString& message, const wxString&, const std::function<void(long)>&,
                                         long, int icon) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_alerts.push_back(message.utf8_string());
    m_icons.push_back(icon);
}

int DriverServices::MessageBox(const wxString& message, const wxString& caption, long style) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_boxes.push_back(MessageBoxRecord{message.utf8_string(), caption.utf8_string(), style});
    // A scripted answer is returned as it is, whatever buttons the style offers; without one, a
    // yes/no box gets wxCANCEL.
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    return (style & wxOK) ? wxOK : wxCANCEL;
}

int DriverServices::ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow*, int, int) {
    return MessageBox(message, caption, style);
}

void DriverServices::SetStatusText(const wxString& text, int field) {
    std::lock_guard<std::mutex> lk(m_lock);
    // Text and field go in under one lock, so entry i of both lists belongs to the same call.
    m_status.push_back(text.utf8_string());
    m_statusFields.push_back(field);
}

void DriverServices::AnswerBoxes(std::initializer_list<int> answers) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

std::vector<std::string> DriverServices::Alerts() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_alerts;
}

std::vector<int> DriverServices::AlertIcons() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_icons;
}

std::vector<MessageBoxRecord> DriverServices::Boxes() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_boxes;
}

std::vector<std::string> DriverServices::BoxMessages() const {
    std::vector<std::string> out;
    for (const MessageBoxRecord& b : Boxes()) out.push_back(b.message);
    return out;
}

std::vector<std::string> DriverServices::StatusTexts() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_status;
}

std::vector<int> DriverServices::StatusFields() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_statusFields;
}

int ScriptedPrompts::ChooseOne(const wxString& message, const wxString& caption, const wxArrayString& entries,
                               int preselection) {
    std::lock_guard<std::mutex> lk(m_lock);
    PromptRecord r{"choose", message.utf8_string(), caption.utf8_string(), {}, preselection, ""};
    for (const wxString& e : entries) r.entries.push_back(e.utf8_string());
    // Recorded before the script is consulted, so an unanswered prompt shows up in Asked too.
    m_asked.push_back(r);
    if (m_choices.empty()) return -1;
    const int answer = m_choices.front();
    m_choices.pop_front();
    return answer;
}

wxString ScriptedPrompts::EnterText(const wxString& message, const wxString& caption, const wxString& defaultText) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_asked.push_back(
        PromptRecord{"text", message.utf8_string(), caption.utf8_string(), {}, -1, defaultText.utf8_string()});
    if (m_texts.empty()) return wxEmptyString;
    const std::string answer = m_texts.front();
    m_texts.pop_front();
    return wxString::FromUTF8(answer);
}

void ScriptedPrompts::AnswerChoices(std::initializer_list<int> answers) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_choices.insert(m_choices.end(), answers.begin(), answers.end());
}

void ScriptedPrompts::AnswerTexts(std::initializer_list<const char*> answers) {
    std::lock_guard<std::mutex> lk(m_lock);
    for (const char* a : answers) m_texts.push_back(a);
}

std::vector<PromptRecord> ScriptedPrompts::Asked() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_asked;
}

void PulsesDuringCaptures(GuideCamera& cam, int captures, int captureMs, int pulses, int pulseMs) {
    std::thread pulser([&] {
        for (int i = 0; i < pulses; i++) cam.ST4PulseGuideScope(i % 4, pulseMs);
    });
    usImage img;
    // EXPECT rather than ASSERT: an early return would destroy a thread not yet joined, which ends
    // the process. A false result means the capture succeeded.
    for (int i = 0; i < captures; i++) EXPECT_FALSE(cam.CaptureFrame(captureMs, img, false)) << "capture " << i;
    pulser.join();
}

DriverHarness::DriverHarness()
    : m_prevHost(RegisterCameraHost(&host)),
      m_prevServices(RegisterServices(&services)),
      m_prevPrompts(RegisterDevicePrompts(&prompts)) {
    // Created once and not removed at the harness's end, so later harnesses in the process share
    // it.
    if (!pAppConfig) {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->ProfileBranch.UseProfile(1);
    }
    // Forgets overlaps from before this harness, so that its end reports only those seen since.
    standin::ResetOverlaps();
}

DriverHarness::~DriverHarness() {
    // Devices go first, while the fakes are still registered; the registrations are then undone in
    // reverse order. The clock scope, a member, ends after this body.
    standin::ClearAllSlots();
    for (const std::string& overlap : standin::OverlapsSeen())
        ADD_FAILURE() << "two library calls in flight at once: " << overlap;
    standin::ResetOverlaps();
    RegisterDevicePrompts(m_prevPrompts);
    RegisterServices(m_prevServices);
    RegisterCameraHost(m_prevHost);
}

}  // namespace vez::test
