// The COM stand-in: strings, variants and arrays, the class registry, thread
// binding of the pointers it hands out, the global interface table and its
// failure injection, and the message texts of result codes.
#include "com/com.h"

#include <gtest/gtest.h>
#include <thread>

#include "support/com_fakes.h"

using vez::test::ComTestEnv;
using vez::test::FakeComObject;
using vez::test::FakeRef;

namespace {

// The object's reference count, read by taking and dropping one reference.
ULONG RefCount(IUnknown* p) {
    // Release returns the count that is left, which equals the count before the AddRef. The caller
    // must hold a reference of its own, or the object would be gone after the call.
    p->AddRef();
    return p->Release();
}

// Reads a property the late-bound way: the name is turned into a DISPID, then the property is
// fetched through Invoke. The value is taken as a long without looking at the variant's type, so
// the property must hold one. On failure *value is left alone.
HRESULT ReadLong(IDispatch* disp, const wchar_t* name, long* value) {
    std::wstring n(name);
    // GetIDsOfNames wants writable strings, hence the copy of the name.
    LPOLESTR names[] = {&n[0]};
    DISPID id;
    HRESULT hr = disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT v;
    VariantInit(&v);
    hr = disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
    if (SUCCEEDED(hr)) *value = v.lVal;
    VariantClear(&v);
    return hr;
}

// The caller owns the returned reference and has to release it. The check is an EXPECT because
// ASSERT cannot be used in a function that returns a value.
IGlobalInterfaceTable* Table() {
    void* pv = nullptr;
    EXPECT_EQ(
        CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable, &pv),
        S_OK);
    return static_cast<IGlobalInterfaceTable*>(pv);
}

}  // namespace

TEST(ComStandIn, StringsVariantsAndArraysOwnWhatTheyHold) {
    BSTR s = SysAllocString(L"Telescope");
    EXPECT_EQ(SysStringLen(s), 9u);
    EXPECT_EQ(std::wstring(s), L"Telescope");
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);

    // Clearing a variant frees its string and releases its object.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The variant takes the string over, so clearing the variant is what frees it and s must not
    // be used or freed afterwards.
    v.bstrVal = s;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    FakeRef<FakeComObject> obj;
    // This extra reference is the one the variant will own. The count is then 2, one for obj and
    // one for v, and drops to 1 when the variant is cleared.
    obj->AddRef();
    v.vt = VT_DISPATCH;
    v.pdispVal = obj.get();
    EXPECT_EQ(RefCount(obj.get()), 2u);
    VariantClear(&v);
    EXPECT_EQ(RefCount(obj.get()), 1u);

    // A 3 x 2 array: the first dimension runs fastest.
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {2, 0}};
    // Dimensions are numbered from 1. The first has 3 elements from lower bound 0, so its upper
    // bound is 2, and asking for a third dimension is an error.
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 2u);
    LONG lo = -1, hi = -1;
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(SafeArrayGetUBound(psa, 3, &hi), E_INVALIDARG);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    static_cast<int32_t*>(data)[1 + 1 * 3] = 70000;  // element (1, 1)
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    // Each access must be paired with one release of the data; a second release without an access
    // is refused.
    EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayCreate(VT_R8, 2, bounds), nullptr);
    // With the array flag set the variant owns psa, so there is no separate SafeArrayDestroy for
    // it.
    v.vt = VT_ARRAY | VT_I4;
    v.parray = psa;
    VariantClear(&v);  // destroys the array

    // 16-bit elements and a third dimension; no fourth.
    SAFEARRAYBOUND cube[4] = {{4, 0}, {3, 0}, {2, 0}, {2, 0}};
    // Only the first three bounds are used here: 4 * 3 * 2 = 24 elements, the last at index 23.
    // The fourth bound serves the refused call at the end.
    SAFEARRAY* shorts = SafeArrayCreate(VT_I2, 3, cube);
    ASSERT_NE(shorts, nullptr);
    EXPECT_EQ(SafeArrayGetDim(shorts), 3u);
    EXPECT_EQ(shorts->cbElements, 2u);
    EXPECT_EQ(SafeArrayGetUBound(shorts, 3, &hi), S_OK);
    EXPECT_EQ(hi, 1);
    ASSERT_EQ(SafeArrayAccessData(shorts, &data), S_OK);
    static_cast<int16_t*>(data)[4 * 3 * 2 - 1] = -5;  // the last element is inside the allocation
    SafeArrayUnaccessData(shorts);
    SafeArrayDestroy(shorts);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 4, cube), nullptr);
}

TEST(ComStandIn, OnlyRegisteredProgIdsCreateObjects) {
    ComTestEnv env;
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(L"ASCOM.Simulator.Telescope", &clsid), CO_E_CLASSSTRING);
    // A path or library name is just another unknown ProgID.
    EXPECT_EQ(CLSIDFromProgID(L"/usr/lib/libdriver.so", &clsid), CO_E_CLASSSTRING);

    FakeRef<FakeComObject> obj;
    obj->Value("Count", 7L);
    env.Register(L"Fake.Thing", obj.get());
    ASSERT_EQ(CLSIDFromProgID(L"Fake.Thing", &clsid), S_OK);
    void* pv = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, &pv), S_OK);
    IDispatch* disp = static_cast<IDispatch*>(pv);
    long count = 0;
    EXPECT_EQ(ReadLong(disp, L"Count", &count), S_OK);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(ReadLong(disp, L"Missing", &count), DISP_E_UNKNOWNNAME);
    disp->Release();
    EXPECT_EQ(env.Creations(L"Fake.Thing"), 1);

    // The class id was looked up while the class was registered, and it stops working as soon as
    // the registration is gone. pv still held the old pointer, so the null shows that a failed
    // creation clears it.
    vezcom::UnregisterClass(L"Fake.Thing");
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, &pv), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // A second call with another threading model succeeds here, where Windows would answer
    // RPC_E_CHANGED_MODE.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
}

TEST(ComStandIn, PointersWorkOnlyOnTheThreadTheyWereHandedTo) {
    ComTestEnv env;
    FakeRef<FakeComObject> obj;
    obj->Value("Count", 3L);
    env.Register(L"Fake.Thing", obj.get());
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"Fake.Thing", &clsid), S_OK);
    void* pv = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, &pv), S_OK);
    IDispatch* created = static_cast<IDispatch*>(pv);

    IGlobalInterfaceTable* git = Table();
    // The count is compared with this starting value, so entries made elsewhere do not disturb the
    // test.
    size_t before = vezcom::GlobalTableCount();
    DWORD cookie = 0;
    ASSERT_EQ(git->RegisterInterfaceInGlobal(created, IID_IDispatch, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(vezcom::GlobalTableCount(), before + 1);

    long fromTable = 0, fromCreator = 0;
    // Both results start as failures, so a worker that skipped a call could not pass for a
    // success.
    HRESULT hrTable = E_FAIL, hrCreator = E_FAIL;
    // The worker reads the property twice: through a pointer fetched from the table on its own
    // thread, which it also releases there, and through the pointer that belongs to the main
    // thread. Results are only stored here and checked after the join.
    std::thread worker([&] {
        void* mine = nullptr;
        if (SUCCEEDED(git->GetInterfaceFromGlobal(cookie, IID_IDispatch, &mine))) {
            hrTable = ReadLong(static_cast<IDispatch*>(mine), L"Count", &fromTable);
            static_cast<IDispatch*>(mine)->Release();
        }
        hrCreator = ReadLong(created, L"Count", &fromCreator);
    });
    worker.join();
    EXPECT_EQ(hrTable, S_OK);
    EXPECT_EQ(fromTable, 3);
    EXPECT_EQ(hrCreator, RPC_E_WRONG_THREAD);
    // ReadLong gives up when the name lookup fails, so Invoke is not reached and one wrong-thread
    // call is counted, not two.
    EXPECT_EQ(env.WrongThreadCalls(), 1);
    ASSERT_EQ(env.WrongThreadWhat().size(), 1u);
    EXPECT_EQ(env.WrongThreadWhat()[0], "GetIDsOfNames(Count)");
    // The wrong-thread call never reached the object.
    EXPECT_EQ(obj->Lookups("Count"), 1);

    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
    // A cookie is good for one revocation.
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
    EXPECT_EQ(vezcom::GlobalTableCount(), before);
    created->Release();
    git->Release();
    // With the created pointer released and the table entry revoked, only the reference held by
    // obj is left, so neither path leaked one.
    EXPECT_EQ(RefCount(obj.get()), 1u);
}

TEST(ComStandIn, InjectedFaultsFailTheirStep) {
    ComTestEnv env;
    FakeRef<FakeComObject> obj;
    vezcom::Faults faults;
    faults.failTableCreate = true;
    vezcom::SetFaults(faults);
    void* pv = nullptr;
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IGlobalInterfaceTable, &pv)));

    // Each SetFaults call hands over a complete set. Starting from a fresh one drops the table
    // fault, without which Table() below could not succeed.
    faults = vezcom::Faults();
    faults.failRegister = true;
    faults.failAccessData = true;
    vezcom::SetFaults(faults);
    IGlobalInterfaceTable* git = Table();
    DWORD cookie = 0;
    EXPECT_TRUE(FAILED(git->RegisterInterfaceInGlobal(obj.get(), IID_IDispatch, &cookie)));
    SAFEARRAYBOUND bounds[1] = {{4, 0}};
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, 1, bounds);
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(psa, &data), E_UNEXPECTED);
    // The failed access took no hold on the data, so the array can be destroyed without releasing
    // it first.
    SafeArrayDestroy(psa);
    git->Release();
}

TEST(ComStandIn, MessageTextsFollowTheCodeRanges) {
    struct Case {
        // Kept unsigned because these codes have their top bit set and do not fit a signed 32-bit
        // literal; the cast comes at the call.
        uint32_t hr;
        const char* text;
    };
    // The "IDispatch error" texts count from 0x80040200, so 0x80040205 is number 5 and the base
    // itself is number 0. One below it, 0x800401FF, falls out of that range and gets the general
    // text with the code in hex, while 0x80040154 has a text of its own.
    const Case cases[] = {
        {0x80020006u, "Unknown name."},
        {0x80020009u, "Exception occurred."},
        {0x80040154u, "Class not registered"},
        {0x80040205u, "IDispatch error #5"},
        {0x80040200u, "IDispatch error #0"},
        {0x800401FFu, "Unknown error 0x800401FF"},
        {0x80001234u, "Unknown error 0x80001234"},
    };
    for (const Case& c : cases) EXPECT_EQ(HResultMessage(static_cast<HRESULT>(c.hr)), c.text) << std::hex << c.hr;
}
