/*
 * Exercises wxMessageBoxProxy from the GUI thread and from worker threads, with services that
 * return a fixed answer in place of a real box. A worker's request goes through QueueOnGuiThread
 * into the wx event loop, so it is served only while the test pumps events, and the worker blocks
 * until then. Clearing m_hasWindow plays the part of a closed main window, after which a worker
 * must get wxCANCEL without help from the event loop.
 */
#include "core/messageboxproxy.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/thread.h>

#include "core/app_services.h"
#include "support/test_env.h"
#include "support/wx_test_util.h"

using vez::test::DebugLogText;
using vez::test::PumpUntil;

namespace {

// A main window's services: boxes are "shown" by answering a fixed button.
class WindowServices : public AppServices {
public:
    bool HasMainWindow() override { return m_hasWindow; }
    bool QueueOnGuiThread(std::function<void()> fn) override {
        if (!m_hasWindow) return false;
        // CallAfter may be called from a worker: it only posts fn, which runs later on the main
        // thread when events are processed.
        wxTheApp->CallAfter(fn);
        return true;
    }
    int ShowMessageBox(const wxString& message, const wxString&, long, wxWindow*, int, int) override {
        m_shownOnGui = wxIsMainThread();
        m_lastMessage = message;
        m_count++;
        return m_answer;
    }
    // Atomic because a test changes it on the main thread while a worker may be reading it.
    std::atomic<bool> m_hasWindow{true};
    std::atomic<bool> m_shownOnGui{false};
    std::atomic<int> m_count{0};
    // Set before the proxy is called, so it needs no lock.
    int m_answer = wxYES;
    wxString m_lastMessage;
};

class MessageBoxProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        RegisterServices(&m_services);
    }
    // Runs before the fixture's members are destroyed, so the registered pointer never outlives
    // m_services.
    void TearDown() override { RegisterServices(nullptr); }
    WindowServices m_services;
    wxMessageBoxProxy m_proxy;
};

}  // namespace

TEST_F(MessageBoxProxyTest, OnTheGuiThreadShowsAtOnce) {
    m_services.m_answer = wxNO;
    EXPECT_EQ(m_proxy.ShowMessageBox("Disconnect?", "Mount", wxYES_NO), wxNO);
    EXPECT_EQ(m_services.m_count, 1);
    EXPECT_TRUE(m_services.m_shownOnGui);
    EXPECT_NE(DebugLogText().find("wxMessageBoxProxy(Disconnect?)\n"), std::string::npos);
}

TEST_F(MessageBoxProxyTest, FromAWorkerReturnsTheGuiThreadsAnswer) {
    auto answer =
        std::async(std::launch::async, [this] { return m_proxy.ShowMessageBox("Retry?", "Camera", wxYES_NO); });
    // Waiting zero seconds only polls the future. Calling get() here at once would block the GUI
    // thread while the worker waits for it, and neither would go on.
    ASSERT_TRUE(PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_EQ(answer.get(), wxYES);
    EXPECT_TRUE(m_services.m_shownOnGui);
    EXPECT_EQ(m_services.m_lastMessage, "Retry?");
}

TEST_F(MessageBoxProxyTest, WorkersAreServedOneAtATime) {
    auto a = std::async(std::launch::async, [this] { return m_proxy.ShowMessageBox("one", "", wxOK); });
    auto b = std::async(std::launch::async, [this] { return m_proxy.ShowMessageBox("two", "", wxOK); });
    auto ready = [](std::future<int>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    ASSERT_TRUE(PumpUntil([&] { return ready(a) && ready(b); }, 5000));
    // wxYES comes back although wxOK was asked for, because the services return m_answer whatever
    // the style.
    EXPECT_EQ(a.get(), wxYES);
    EXPECT_EQ(b.get(), wxYES);
    EXPECT_EQ(m_services.m_count, 2);
}

TEST_F(MessageBoxProxyTest, TheGuiThreadNeverWaitsForAWorkersRequest) {
    auto answer = std::async(std::launch::async, [this] { return m_proxy.ShowMessageBox("worker", "", wxOK); });
    // The worker's request is queued and waits for the GUI thread to serve it.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // The worker's request is still pending here, since nothing has pumped events. The GUI
    // thread's own box must not queue behind it, or this call would wait for itself.
    EXPECT_EQ(m_proxy.ShowMessageBox("gui", "", wxOK), wxYES);
    ASSERT_TRUE(PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_EQ(answer.get(), wxYES);
    EXPECT_EQ(m_services.m_count, 2);
}

TEST_F(MessageBoxProxyTest, WithoutMainWindowAWorkerGetsCancelAtOnce) {
    // Cleared before the worker starts, so QueueOnGuiThread refuses the request and nothing is
    // left in the event queue.
    m_services.m_hasWindow = false;
    auto answer = std::async(std::launch::async, [this] { return m_proxy.ShowMessageBox("Lost", "Mount", wxYES_NO); });
    // Nobody pumps the event loop: the answer must come anyway.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(answer.get(), wxCANCEL);
    EXPECT_EQ(m_services.m_count, 0);
    EXPECT_NE(DebugLogText().find("wxMessageBoxProxy(Lost): no main window"), std::string::npos);
}

TEST_F(MessageBoxProxyTest, AWaitingWorkerGivesUpWhenTheMainWindowCloses) {
    auto answer = std::async(std::launch::async, [this] { return m_proxy.ShowMessageBox("Late", "Mount", wxYES_NO); });
    // The request is queued but the GUI thread never serves it; the window goes away.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // The worker is already waiting and no events are pumped, so it has to notice the change by
    // itself within the two seconds allowed below.
    m_services.m_hasWindow = false;
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(answer.get(), wxCANCEL);
    // The queued request, served late, shows nothing.
    vez::test::PumpFor(50);
    EXPECT_EQ(m_services.m_count, 0);
}

// Uses no fixture, so no services are registered. Even a box with only an OK button then returns
// wxCANCEL.
TEST(MessageBoxProxyDefault, WithNothingRegisteredTheGuiThreadGetsCancel) {
    wxMessageBoxProxy proxy;
    EXPECT_EQ(proxy.ShowMessageBox("hello", "caption", wxOK), wxCANCEL);
}
