// Late-bound calls: the id cache, the arguments each call sends, the log
// lines of failures, the exception text and the interface-table entry.
#include "core/comdispatch.h"

#include <gtest/gtest.h>
#include <thread>

#include "core/vez_error.h"
#include "support/com_fakes.h"
#include "support/test_env.h"

using vez::test::ComArg;
using vez::test::ComCall;
using vez::test::ComTestEnv;
using vez::test::DebugLogText;
using vez::test::FakeComObject;
using vez::test::FakeRef;

namespace {

// Each test gets a fake COM object with a few members. The fake records its lookups and calls, and
// the tests compare those records with what ComDispatch was asked to send.
class ComDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        m_obj
            ->Property(
                "Connected",
                [this](const std::vector<ComArg>&, VARIANT* r) {
                    vez::test::SetBool(r, m_connected);
                    return S_OK;
                },
                [this](const ComArg& v) {
                    // True arrives as VARIANT_TRUE, which is -1, so the test is for non-zero.
                    m_connected = v.i != 0;
                    return S_OK;
                })
            .Value("Name", std::wstring(L"Fake Scope"))
            .NoOp("SlewToCoordinates")
            .NoOp("Choose")
            .Property("Item", [](const std::vector<ComArg>& a, VARIANT* r) {
                // Ten times the index, so that a result of 40 proves that the argument 4 arrived.
                vez::test::SetLong(r, static_cast<long>(a.at(0).i * 10));
                return S_OK;
            });
        // No getter: this property can only be written.
        m_obj->Property("DeviceType", nullptr, [](const ComArg&) { return S_OK; });
    }

    EXCEPINFO Excep(const wchar_t* source, const wchar_t* description) {
        EXCEPINFO e = {};
        e.bstrSource = source ? SysAllocString(source) : nullptr;
        e.bstrDescription = description ? SysAllocString(description) : nullptr;
        // EXCEPINFO does not free its strings. They are kept here and freed in TearDown, where
        // SysFreeString accepts the null ones.
        m_excepStrings.push_back(e.bstrSource);
        m_excepStrings.push_back(e.bstrDescription);
        return e;
    }
    void TearDown() override {
        for (BSTR s : m_excepStrings) SysFreeString(s);
    }

    ComTestEnv m_env;
    FakeRef<FakeComObject> m_obj;
    bool m_connected = false;
    std::vector<BSTR> m_excepStrings;
};

}  // namespace

TEST_F(ComDispatchTest, CacheAsksTheObjectOncePerFoundName) {
    // The cache is passed by pointer and declared first, so it outlives disp. The first read looks
    // the name up and stores its id; the second goes straight to Invoke: one lookup, two invokes.
    DispidCache cache;
    ComDispatch disp(m_obj.get(), &cache);
    ComVariant v;
    EXPECT_TRUE(disp.ReadProperty(v.Out(), "Connected"));
    EXPECT_TRUE(disp.ReadProperty(v.Out(), "Connected"));
    EXPECT_EQ(m_obj->Lookups("Connected"), 1);
    EXPECT_EQ(m_obj->Invokes("Connected"), 2);

    // A name that failed is asked again and leaves no entry.
    DISPID id;
    EXPECT_FALSE(disp.FindDispid(&id, "IsPulseGuiding"));
    EXPECT_FALSE(disp.FindDispid(&id, "IsPulseGuiding"));
    EXPECT_EQ(m_obj->Lookups("IsPulseGuiding"), 2);
    // Only Connected is stored, not the name that failed twice.
    EXPECT_EQ(cache.Size(), 1u);

    // Without a cache every call asks; names compare with their case.
    ComDispatch plain(m_obj.get(), nullptr);
    plain.ReadProperty(v.Out(), "Connected");
    plain.ReadProperty(v.Out(), "Connected");
    // One lookup from the cached reads plus two from the uncached ones.
    EXPECT_EQ(m_obj->Lookups("Connected"), 3);
    EXPECT_FALSE(disp.FindDispid(&id, "connected"));
}

TEST_F(ComDispatchTest, EachCallSendsItsArgumentsAsAutomationExpects) {
    ComDispatch disp(m_obj.get(), nullptr);
    ComVariant v;
    EXPECT_TRUE(disp.WriteProperty("Connected", true));
    EXPECT_TRUE(m_connected);
    EXPECT_TRUE(disp.WriteProperty("Connected", false));
    EXPECT_TRUE(disp.WriteProperty("DeviceType", wxString("Telescope")));
    // CallMethod takes either an id found beforehand, as here, or a name, as with Choose.
    DISPID slew;
    ASSERT_TRUE(disp.FindDispid(&slew, "SlewToCoordinates"));
    EXPECT_TRUE(disp.CallMethod(v.Out(), slew, 5.5, -20.25));
    EXPECT_TRUE(disp.CallMethod(v.Out(), "Choose", wxString("ASCOM.Sim")));
    EXPECT_TRUE(disp.ReadProperty(v.Out(), "Item", 4));
    EXPECT_EQ(v->lVal, 40);

    std::vector<ComCall> puts = m_obj->CallsOf("Connected");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].kind, ComCall::PUT);
    ASSERT_EQ(puts[0].raw.size(), 1u);
    EXPECT_EQ(puts[0].raw[0].vt, VT_BOOL);
    EXPECT_EQ(puts[0].raw[0].i, -1);
    EXPECT_EQ(puts[1].raw[0].i, 0);
    // Invoke requires the value of a property put to be named DISPID_PROPERTYPUT.
    EXPECT_EQ(puts[0].named, std::vector<DISPID>{DISPID_PROPERTYPUT});
    std::vector<ComCall> type = m_obj->CallsOf("DeviceType");
    ASSERT_EQ(type.size(), 1u);
    EXPECT_EQ(type[0].raw[0].vt, VT_BSTR);
    EXPECT_EQ(type[0].raw[0].s, L"Telescope");

    // The second parameter comes first in the argument array.
    std::vector<ComCall> calls = m_obj->CallsOf("SlewToCoordinates");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, ComCall::CALL);
    ASSERT_EQ(calls[0].raw.size(), 2u);
    // IDispatch takes arguments in reverse: the call (5.5, -20.25) arrives as -20.25, 5.5. Sent
    // the wrong way round, the two coordinates would be swapped, and as both are doubles their
    // types would not show it.
    EXPECT_EQ(calls[0].raw[0].vt, VT_R8);
    EXPECT_EQ(calls[0].raw[0].d, -20.25);
    EXPECT_EQ(calls[0].raw[1].d, 5.5);
    EXPECT_TRUE(calls[0].named.empty());

    std::vector<ComCall> choose = m_obj->CallsOf("Choose");
    ASSERT_EQ(choose.size(), 1u);
    EXPECT_EQ(choose[0].raw[0].s, L"ASCOM.Sim");
    std::vector<ComCall> item = m_obj->CallsOf("Item");
    ASSERT_EQ(item.size(), 1u);
    EXPECT_EQ(item[0].kind, ComCall::GET);
    // A C++ int is sent as VT_INT.
    EXPECT_EQ(item[0].raw[0].vt, VT_INT);
    EXPECT_EQ(item[0].raw[0].i, 4);
}

TEST_F(ComDispatchTest, FailuresReturnFalseWithOneLogLine) {
    ComDispatch disp(m_obj.get(), nullptr);
    ComVariant v;
    // A failed look-up makes no Invoke.
    EXPECT_FALSE(disp.ReadProperty(v.Out(), "Slewing"));
    EXPECT_FALSE(disp.WriteProperty("Slewing", true));
    EXPECT_FALSE(disp.CallMethod(v.Out(), "Slewing"));
    // Three calls failed and none got as far as Invoke, since there was no id to call.
    EXPECT_EQ(m_obj->Invokes("Slewing"), 0);
    EXPECT_NE(DebugLogText().find("dispid(Slewing): [80020006] Unknown name."), std::string::npos);

    // A throwing member: each kind of call names its own line.
    m_obj->SetThrows("Name", true, L"Fake.Driver", L"not now");
    m_obj->SetThrows("Item");
    m_obj->SetThrows("Choose");
    m_obj->SetThrows("DeviceType");
    EXPECT_FALSE(disp.ReadProperty(v.Out(), "Name"));
    // Name alone was set to throw with a source and a description, which ComErrorText joins as
    // "(source) description".
    EXPECT_EQ(ComErrorText(disp.Excep()), "(Fake.Driver) not now");
    EXPECT_FALSE(disp.ReadProperty(v.Out(), "Item", 1));
    EXPECT_FALSE(disp.CallMethod(v.Out(), "Choose", wxString("x")));
    EXPECT_FALSE(disp.WriteProperty("DeviceType", wxString("Rotator")));
    std::string log = DebugLogText();
    EXPECT_NE(log.find("invoke: [80020009] Exception occurred."), std::string::npos);
    EXPECT_NE(log.find("getprop: [80020009] Exception occurred."), std::string::npos);
    EXPECT_NE(log.find("invoke(Choose): [80020009] Exception occurred."), std::string::npos);
    EXPECT_NE(log.find("putprop: [80020009] Exception occurred."), std::string::npos);

    // An unknown ProgID fails quietly; a wrapper without an object fails every call.
    ComDispatch empty;
    // The log size is compared before and after to show that an unknown ProgID writes no line.
    size_t before = DebugLogText().size();
    EXPECT_FALSE(empty.CreateFromProgId("No.Such.Driver"));
    EXPECT_EQ(DebugLogText().size(), before);
    EXPECT_EQ(empty.IDisp(), nullptr);
    // No object is held, so the call has to fail instead of using a null pointer.
    EXPECT_FALSE(empty.ReadProperty(v.Out(), "Name"));
}

TEST_F(ComDispatchTest, ErrorTextUsesSourceAndDescriptionWhenEitherIsThere) {
    struct Case {
        const wchar_t* source;
        const wchar_t* description;
        const char* text;
    };
    // A missing part becomes empty text while the brackets stay; only with both missing does the
    // general message appear.
    const Case cases[] = {
        {nullptr, nullptr, "A COM Error occurred. There may be more info in the Debug Log."},
        {L"Driver", nullptr, "(Driver) "},
        {nullptr, L"Broken", "() Broken"},
        {L"Driver", L"Broken", "(Driver) Broken"},
    };
    for (const Case& c : cases) EXPECT_EQ(ComErrorText(Excep(c.source, c.description)), c.text);
    // The overload with a title puts it on a line of its own before the same text.
    EXPECT_EQ(ComErrorText("ASCOM disconnect", Excep(L"D", L"gone")), "ASCOM disconnect:\n(D) gone");
}

TEST_F(ComDispatchTest, TableEntryRegistersOnceAndServesEveryThread) {
    // An entry that never registered gives null and touches nothing, even
    // when the table could not be created.
    vezcom::Faults faults;
    // Register throws under this fault, as the next test shows; asking an unregistered entry must
    // not.
    faults.failTableCreate = true;
    vezcom::SetFaults(faults);
    {
        InterfaceTableEntry idle;
        EXPECT_EQ(idle.GetDispatch(), nullptr);
        ComDispatch fromIdle(idle);
        EXPECT_EQ(fromIdle.IDisp(), nullptr);
    }
    // The faults would otherwise stay set and break the Register call below.
    vezcom::SetFaults(vezcom::Faults());

    m_env.Register(L"Fake.Scope", m_obj.get());
    // Later counts are compared with this value, so entries already in the table do not matter.
    size_t before = vezcom::GlobalTableCount();
    {
        InterfaceTableEntry entry;
        ComDispatch created;
        ASSERT_TRUE(created.CreateFromProgId("Fake.Scope"));
        entry.Register(created);
        EXPECT_TRUE(entry.IsRegistered());
        EXPECT_EQ(vezcom::GlobalTableCount(), before + 1);

        bool ok = false;
        // The worker builds its own ComDispatch from the entry instead of using created, because a
        // COM pointer belongs to the apartment it was made in; the Global Interface Table gives
        // each thread a pointer it may use. WrongThreadCalls checks that no call bypassed this.
        std::thread worker([&] {
            ComDispatch mine(entry);
            ComVariant v;
            ok = mine.ReadProperty(v.Out(), "Name") && v.Text() == "Fake Scope";
        });
        // The join has to come before ok is read, as the worker writes it.
        worker.join();
        EXPECT_TRUE(ok);
        EXPECT_EQ(m_env.WrongThreadCalls(), 0);
    }
    // Destroying a registered entry empties the table.
    EXPECT_EQ(vezcom::GlobalTableCount(), before);
}

TEST_F(ComDispatchTest, TableFailuresRaiseTheirTexts) {
    struct Case {
        bool failCreate;
        bool failRegister;
        const char* reason;
        const char* logLine;
    };
    const Case cases[] = {
        {true, false, "Cannot CoCreateInstance of Global Interface Table", "create global interface table: ["},
        {false, true, "Cannot register object in Global Interface Table", "register in global interface table: ["},
    };
    // One fault per round, each with a fresh entry. Register logs the cause and throws a VezError;
    // ADD_FAILURE is reached only if it returns normally.
    for (const Case& c : cases) {
        vezcom::Faults faults;
        faults.failTableCreate = c.failCreate;
        faults.failRegister = c.failRegister;
        vezcom::SetFaults(faults);
        InterfaceTableEntry entry;
        try {
            entry.Register(m_obj.get());
            ADD_FAILURE() << "no failure raised for " << c.reason;
        } catch (const VezError& e) {
            EXPECT_EQ(e.Reason(), c.reason);
        }
        // A failed Register must leave the entry as if it had never been called.
        EXPECT_FALSE(entry.IsRegistered());
        EXPECT_EQ(entry.GetDispatch(), nullptr);
        EXPECT_NE(DebugLogText().find(c.logLine), std::string::npos);
    }
}
