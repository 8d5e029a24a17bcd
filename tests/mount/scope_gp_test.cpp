// The guide-port adapters over their simulated hardware: the USB adapter's
// library calls in order, and the parallel adapter's data register.
#include "mount/scope_gp.h"

#include <gtest/gtest.h>
#include <memory>

#include "core/debuglog.h"
#include "core/vez_clock.h"
#include "gpusb/gpusb.h"
#include "portio/portio.h"
#include "scope_fixture.h"

using namespace scopetest;

namespace {

// Records each wait a pulse asks for; the default then sleeps on the clock.
class WaitRecorder : public ImmediateMoves {
public:
    // The wait falls in the middle of a pulse, so onWait sees the hardware with the direction
    // switched on. The hook must run before the base call, which lets the pulse time pass.
    bool InterruptibleSleep(int ms, bool stopEndsIt) override {
        waits.push_back({ms, stopEndsIt});
        if (onWait) onWait();
        return MountServices::InterruptibleSleep(ms, stopEndsIt);
    }
    std::vector<std::pair<int, bool>> waits;
    std::function<void()> onWait;
};

class ScopeGpTest : public ScopeTestBase {
protected:
    // Replaces the mount services that the base has just registered, so the base must run first.
    // The base TearDown unregisters these as well.
    void SetUp() override {
        ScopeTestBase::SetUp();
        RegisterMountServices(&waits);
    }
    std::vector<std::string> Entries() { return adapter.log.ArgsOf("Entry"); }

    WaitRecorder waits;
    ManualClock clock;
    // Declared after clock because it takes its address; members are destroyed in reverse order,
    // so it also goes before the clock does.
    ScopedClock useClock{&clock};
    gpusb::SimAdapter adapter;
    portio::SimPorts ports;
};

// The digits in a GPINT choice are the port address in hexadecimal, so "GPINT 378" must give
// 0x378, not decimal 378.
TEST_F(ScopeGpTest, TheFactoryBuildsTheAdaptersAtTheirAddresses) {
    struct Case {
        const char* choice;
        int address;  // 0: the USB adapter
    } cases[] = {{"GPUSB", 0}, {"GPINT 3BC", 0x3BC}, {"GPINT 378", 0x378}, {"GPINT 278", 0x278}};
    for (const Case& c : cases) {
        std::unique_ptr<Scope> scope(ScopeFactory(c.choice));
        ASSERT_NE(scope, nullptr) << c.choice;
        if (c.address == 0) {
            EXPECT_NE(dynamic_cast<ScopeGpUsb*>(scope.get()), nullptr);
            EXPECT_EQ(scope->DeviceName(), "GPUSB");
        } else {
            auto* gpint = dynamic_cast<ScopeGpInt*>(scope.get());
            ASSERT_NE(gpint, nullptr) << c.choice;
            EXPECT_EQ(gpint->PortAddress(), c.address);
            EXPECT_EQ(scope->DeviceName(), "GPINT");
        }
        EXPECT_FALSE(scope->HasNonGuiMove());
    }
}

// Connect returns true on failure. Only entry 1 may be called, with no alert and no new debug log
// text.
TEST_F(ScopeGpTest, UsbAdapterThatDoesNotOpenFailsSilently) {
    adapter.openResult = 0;
    standin::ScopedInstall<gpusb::SimAdapter> installed(gpusb::Adapter(), &adapter);
    ScopeGpUsb scope;
    // Flushed before each size is read, so text still buffered from earlier is not counted as
    // written by Connect.
    gDebugLog.FlushFile();
    const size_t logBefore = vez::test::DebugLogText().size();
    EXPECT_TRUE(scope.Connect());
    EXPECT_FALSE(scope.IsConnected());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(services.alerts.empty());
    gDebugLog.FlushFile();
    EXPECT_EQ(vez::test::DebugLogText().size(), logBefore);
}

// Checks the calls twice per pulse: at the wait, when the direction must be on, and after the
// return. For north that is 12, 16, 10 at the wait, then 12, 15 added after it.
TEST_F(ScopeGpTest, UsbAdapterCallsItsEntriesInOrder) {
    standin::ScopedInstall<gpusb::SimAdapter> installed(gpusb::Adapter(), &adapter);
    ScopeGpUsb scope;
    ASSERT_FALSE(scope.Connect());
    EXPECT_TRUE(scope.IsConnected());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1", "12", "13", "15"}));

    struct Case {
        GUIDE_DIRECTION direction;
        const char* start;  // nullptr: none
    } cases[] = {{NORTH, "10"}, {SOUTH, "8"}, {EAST, "4"}, {WEST, "6"}, {NO_DIRECTION, nullptr}};
    for (const Case& c : cases) {
        adapter.log.Clear();
        std::vector<std::string> atWait;
        // Captures this iteration's atWait by reference, so the hook must be set anew before each
        // pulse.
        waits.onWait = [&] { atWait = Entries(); };
        const int64_t before = clock.MonotonicMs();
        // NO_DIRECTION also succeeds and takes the full 250 ms; it only leaves out the direction's
        // own entry.
        EXPECT_EQ(scope.SendGuidePulse(c.direction, 250), Mount::MOVE_SUCCEEDED);
        std::vector<std::string> on = {"12", "16"};
        if (c.start) on.push_back(c.start);
        EXPECT_EQ(atWait, on) << c.direction;
        on.insert(on.end(), {"12", "15"});
        EXPECT_EQ(Entries(), on);
        EXPECT_EQ(clock.MonotonicMs() - before, 250);
    }
    // Exactly one wait per pulse, so a pulse is not split into shorter sleeps.
    ASSERT_EQ(waits.waits.size(), std::size(cases));
    EXPECT_EQ(waits.waits[0], std::make_pair(250, true));  // a stop ends the wait too

    adapter.log.Clear();
    EXPECT_FALSE(scope.Disconnect());
    EXPECT_FALSE(scope.IsConnected());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"14", "2"}));
}

// The guide lines are the upper four bits of the register and the lower four must survive. From
// 0x5A, switching off gives 0x0A, and north then adds 0x80 for 0x8A.
TEST_F(ScopeGpTest, ParallelAdapterSwitchesOneLineForThePulse) {
    standin::ScopedInstall<portio::SimPorts> installed(portio::Ports(), &ports);
    ports.data[0x378] = 0x5A;
    ScopeGpInt scope(0x378);
    ASSERT_FALSE(scope.Connect());  // no adapter needs to answer
    EXPECT_TRUE(scope.IsConnected());
    EXPECT_EQ(ports.data[0x378], 0x0A);

    struct Case {
        GUIDE_DIRECTION direction;
        int on;
    } cases[] = {{NORTH, 0x8A}, {SOUTH, 0x4A}, {EAST, 0x1A}, {WEST, 0x2A}, {NO_DIRECTION, 0x0A}};
    for (const Case& c : cases) {
        // With 0x50 already set, north must still give 0x8A; merely adding its bit would give
        // 0xDA.
        ports.data[0x378] = 0x5A;  // a line left on by someone else goes off as well
        ports.log.Clear();
        int duringWait = -1;
        waits.onWait = [&] { duringWait = ports.data[0x378]; };
        const int64_t before = clock.MonotonicMs();
        EXPECT_EQ(scope.SendGuidePulse(c.direction, 400), Mount::MOVE_SUCCEEDED);
        EXPECT_EQ(duringWait, c.on) << c.direction;
        EXPECT_EQ(ports.data[0x378], 0x0A);
        // The log holds decimal numbers: 888 is 0x378 and 10 is 0x0A. North reads "888, 138" and
        // then "888, 10", so a pulse is exactly two writes.
        EXPECT_EQ(ports.log.ArgsOf("Write"), (std::vector<std::string>{"888, " + std::to_string(c.on), "888, 10"}));
        EXPECT_EQ(clock.MonotonicMs() - before, 400);
    }
    EXPECT_EQ(waits.waits.back(), std::make_pair(400, true));
}

TEST_F(ScopeGpTest, ParallelAdapterClearsItsLinesWhenDestroyed) {
    standin::ScopedInstall<portio::SimPorts> installed(portio::Ports(), &ports);
    ports.data[0x278] = 0xF3;
    { ScopeGpInt never(0x278); }
    // The adapter was never connected, yet its destructor clears the upper bits: 0xF3 becomes
    // 0x03.
    EXPECT_EQ(ports.data[0x278], 0x03);
    ports.data[0x278] = 0xF3;
    {
        ScopeGpInt scope(0x278);
        ASSERT_FALSE(scope.Connect());
        // Set after Connect, which clears the lines itself, so the 0x05 below can only come from
        // Disconnect.
        ports.data[0x278] = 0x85;
        EXPECT_FALSE(scope.Disconnect());
        EXPECT_EQ(ports.data[0x278], 0x05);
    }
}

TEST_F(ScopeGpTest, ParallelAdapterWithoutItsPortFails) {
    standin::ScopedInstall<portio::SimPorts> installed(portio::Ports(), &ports);
    // Gives the simulation a port at 0x378 only, so the adapter at 0x3BC finds none.
    ports.data[0x378] = 0;
    ScopeGpInt scope(0x3BC);
    EXPECT_TRUE(scope.Connect());
    EXPECT_FALSE(scope.IsConnected());
    // A pulse without a connection reports failure, and the check below shows that nothing was
    // written to the other port instead.
    EXPECT_EQ(scope.SendGuidePulse(NORTH, 100), Mount::MOVE_FAILED);
    EXPECT_EQ(ports.data[0x378], 0);
}

}  // namespace
