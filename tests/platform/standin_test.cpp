#include <gtest/gtest.h>
#include <thread>

#include "core/vez_clock.h"
#include "standin/standin.h"

namespace {

struct FakeDevice {
    int id;
};

// Shared by the tests below, each of which leaves it empty again. ClearAllSlots reports an
// occupied slot by the name given here.
standin::Slot<FakeDevice> s_slot("fake device");

}  // namespace

TEST(Standin, SlotIsEmptyUntilInstalledAndScopedInstallsNestAndUndo) {
    EXPECT_EQ(s_slot.Get(), nullptr);
    FakeDevice a{1}, b{2};
    {
        standin::ScopedInstall<FakeDevice> outer(s_slot, &a);
        EXPECT_EQ(s_slot.Get(), &a);
        {
            // The inner install remembers the pointer it replaces, so when its block ends the slot
            // goes back to a and not to null.
            standin::ScopedInstall<FakeDevice> inner(s_slot, &b);
            EXPECT_EQ(s_slot.Get(), &b);
        }
        EXPECT_EQ(s_slot.Get(), &a);
    }
    EXPECT_EQ(s_slot.Get(), nullptr);
}

TEST(Standin, ClearAllSlotsEmptiesEveryOccupiedSlotAndNamesThem) {
    FakeDevice a{1};
    // Installed without a scope, so nothing but ClearAllSlots takes the pointer out before the
    // test ends.
    s_slot.Install(&a);
    const std::vector<std::string> cleared = standin::ClearAllSlots();
    EXPECT_EQ(cleared, std::vector<std::string>{"fake device"});
    EXPECT_EQ(s_slot.Get(), nullptr);
    EXPECT_TRUE(standin::ClearAllSlots().empty());
}

TEST(Standin, ArgumentsAreWrittenAsText) {
    int x = 0;
    const int* none = nullptr;
    EXPECT_EQ(standin::FormatArgs(), "");
    // An unsigned char is written as a number, not as a character, and true is written as 1.
    EXPECT_EQ(standin::FormatArgs(1000, 0, -1, true, static_cast<unsigned char>(200)), "1000, 0, -1, 1, 200");
    EXPECT_EQ(standin::FormatArgs("QHY5V-0", std::string("x"), L"SSPIA-0"), "QHY5V-0, x, SSPIA-0");
    // A pointer that is not null becomes the word "ptr", which keeps the expected text independent
    // of addresses. A null C string is written as null and not read.
    EXPECT_EQ(standin::FormatArgs(&x, none, static_cast<const char*>(nullptr)), "ptr, null, null");
    EXPECT_EQ(standin::FormatArgs(2.5), "2.5");
}

TEST(Standin, CallLogKeepsNameArgumentsThreadAndClockTime) {
    ManualClock clock;
    ScopedClock scope(&clock);
    standin::CallLog log;
    clock.SetMs(40);
    log.Record("SetGain", 95);
    clock.Advance(10);
    { standin::CallLog::Scope call(log, "getFrameData", "buf", 1280); }
    std::thread other([&] { log.Record("GuideCommand", 0x20, -1, 300); });
    // The join puts the third call in the log before it is read, and so fixes the order of the
    // entries.
    other.join();

    const std::vector<standin::Call> calls = log.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "SetGain");
    EXPECT_EQ(calls[0].args, "95");
    EXPECT_EQ(calls[0].ms, 40);
    // The clock stood at 40 and was advanced by 10 before the second call.
    EXPECT_EQ(calls[1].ms, 50);
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    EXPECT_NE(calls[2].thread, std::this_thread::get_id());
    EXPECT_EQ(log.ArgsOf("GuideCommand"), std::vector<std::string>{"32, -1, 300"});
    EXPECT_EQ(log.Count("SetGain"), 1);
    EXPECT_EQ(log.Count("absent"), 0);
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"SetGain", "getFrameData", "GuideCommand"}));
    EXPECT_EQ(log.MaxInFlight(), 1);
    log.Clear();
    EXPECT_TRUE(log.Calls().empty());
}

TEST(Standin, TwoCallsInFlightAreNoticedEvenAfterTheLogIsGone) {
    // The overlap record outlives the logs, so entries from earlier tests have to be cleared
    // first.
    standin::ResetOverlaps();
    {
        standin::CallLog log;
        // The scope keeps this call in flight until the block ends, so the call recorded on the
        // other thread falls inside it.
        standin::CallLog::Scope exposure(log, "isExposing");
        std::thread other([&] { log.Record("GuideCommand", 1); });
        other.join();
        EXPECT_EQ(log.MaxInFlight(), 2);
    }
    // The call that came second is named first, followed by the one already running.
    EXPECT_EQ(standin::OverlapsSeen(), std::vector<std::string>{"GuideCommand while isExposing"});
    standin::ResetOverlaps();
    EXPECT_TRUE(standin::OverlapsSeen().empty());
}

TEST(Standin, CallsOneAfterTheOtherAreNoOverlap) {
    standin::ResetOverlaps();
    standin::CallLog log;
    // The scope is the whole loop body, so each call ends before the next begins and the highest
    // count stays 1.
    for (int i = 0; i < 3; i++) standin::CallLog::Scope call(log, "poll", i);
    EXPECT_EQ(log.MaxInFlight(), 1);
    EXPECT_TRUE(standin::OverlapsSeen().empty());
}
