// The class registry, object creation, thread-bound pointers and the global
// interface table.
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "com/com.h"

const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x7a1e0000, 0x5c01, 0x4d21, {0x9e, 0x11, 0, 0, 0, 0, 0, 0x01}};
const IID IID_IDispatch = {0x7a1e0000, 0x5c01, 0x4d21, {0x9e, 0x11, 0, 0, 0, 0, 0, 0x02}};
const IID IID_IGlobalInterfaceTable = {0x7a1e0000, 0x5c01, 0x4d21, {0x9e, 0x11, 0, 0, 0, 0, 0, 0x03}};
const CLSID CLSID_StdGlobalInterfaceTable = {0x7a1e0000, 0x5c01, 0x4d21, {0x9e, 0x11, 0, 0, 0, 0, 0, 0x04}};

namespace {

// The interface a bound pointer answers with the object it stands for.
const IID kIID_BoundInner = {0x7a1e0000, 0x5c01, 0x4d21, {0x9e, 0x11, 0, 0, 0, 0, 0, 0x05}};

// One lock guards every field here. A ProgID leads to a class id, and that id's Data1 leads to the
// factory, so the two maps have to change together under a single hold of the lock.
struct Registry {
    std::mutex lock;
    std::map<std::wstring, CLSID> byProgId;
    // Data1 alone can serve as the key because ClassIdOf gives all ids the same remaining fields.
    // A lookup must first pass IsRegisteredClassId, or a foreign id with the same Data1 would find
    // a factory.
    std::map<uint32_t, vezcom::ClassFactory> byClass;  // by Data1
    // Counts up and is not wound back when classes are removed, so a ProgID registered again after
    // removal gets a fresh id.
    uint32_t nextClass = 0x10000;
    vezcom::Faults faults;
    std::function<void(const std::string&)> wrongThread;
};

Registry& Reg() {
    static Registry* r = new Registry;  // outlives every static object that may still release
    return *r;
}

std::atomic<int> s_wrongThreadCount{0};

CLSID ClassIdOf(uint32_t n) {
    CLSID id = {n, 0x5c02, 0x4d21, {0x9e, 0x11, 0, 0, 0, 0, 0, 0}};
    return id;
}

// Tests only the shape of the id: it rebuilds the id from Data1 and compares all fields. Whether a
// factory exists for it is decided by the lookup in byClass.
bool IsRegisteredClassId(REFCLSID clsid) {
    CLSID probe = ClassIdOf(clsid.Data1);
    return probe == clsid;
}

// Counts the event even when no handler is set.
void ReportWrongThread(const std::string& what) {
    s_wrongThreadCount++;
    std::function<void(const std::string&)> handler;
    {
        // The handler is copied under the lock and called after its release, because the mutex is
        // not recursive and a handler that calls GetFaults or SetWrongThreadHandler would
        // otherwise deadlock.
        std::lock_guard<std::mutex> lk(Reg().lock);
        handler = Reg().wrongThread;
    }
    if (handler) handler(what);
}

// A pointer to an object, usable only on the thread it was handed to.
class BoundDispatch : public IDispatch {
public:
    // The new object starts with one reference, which belongs to whoever created it. It takes its
    // own reference on the inner object, so the caller's reference to that stays the caller's to
    // release.
    explicit BoundDispatch(IDispatch* inner) : m_inner(inner), m_thread(std::this_thread::get_id()) {
        m_inner->AddRef();
    }

    // QueryInterface, AddRef and Release have no thread check. That lets another thread unwrap a
    // bound pointer or drop it; only the two dispatch calls are tied to the thread.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Hands out the inner object itself, with a reference for the caller. InnerOf relies on
        // this to get past the thread binding.
        if (riid == kIID_BoundInner) {
            m_inner->AddRef();
            *ppv = m_inner;
            return S_OK;
        }
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            AddRef();
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        // The check comes before the forward, so a call from the wrong thread does not reach the
        // inner object.
        if (std::this_thread::get_id() != m_thread) {
            std::string name = "GetIDsOfNames";
            // Only the first name goes into the report: a lookup of Width is reported as
            // GetIDsOfNames(Width), and one without names as plain GetIDsOfNames.
            if (names && count > 0 && names[0]) {
                std::wstring w(names[0]);
                name += "(" + std::string(w.begin(), w.end()) + ")";
            }
            ReportWrongThread(name);
            return RPC_E_WRONG_THREAD;
        }
        return m_inner->GetIDsOfNames(riid, names, count, lcid, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override {
        if (std::this_thread::get_id() != m_thread) {
            ReportWrongThread("Invoke(" + std::to_string(id) + ")");
            return RPC_E_WRONG_THREAD;
        }
        return m_inner->Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
    }

private:
    // Private, so outside code ends the object through Release. It gives back the reference taken
    // in the constructor, on whichever thread lets go last.
    ~BoundDispatch() override { m_inner->Release(); }

    IDispatch* m_inner;
    std::thread::id m_thread;
    std::atomic<ULONG> m_refs{1};
};

// The object behind a pointer: the inner object of a bound pointer, else the
// pointer itself; one reference for the caller.
IDispatch* InnerOf(IUnknown* pUnk) {
    void* inner = nullptr;
    // This question must come first: a bound pointer also answers IID_IDispatch, but with itself,
    // and the caller would then get the wrapper instead of the object.
    if (SUCCEEDED(pUnk->QueryInterface(kIID_BoundInner, &inner))) return static_cast<IDispatch*>(inner);
    void* disp = nullptr;
    if (SUCCEEDED(pUnk->QueryInterface(IID_IDispatch, &disp))) return static_cast<IDispatch*>(disp);
    return nullptr;
}

// Maps cookies to inner objects and owns one reference for each entry. Registering strips the
// thread binding and fetching adds a new one for the fetching thread, which is how a pointer moves
// between threads.
class GlobalTable : public IGlobalInterfaceTable {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IGlobalInterfaceTable) {
            *ppv = static_cast<IGlobalInterfaceTable*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One table for the whole run.
    ULONG AddRef() override { return 2; }
    // The fixed counts mean callers may balance AddRef and Release as usual without ever
    // destroying the table.
    ULONG Release() override { return 1; }

    HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pCookie) override {
        if (!pUnk || !pCookie) return E_INVALIDARG;
        if (riid != IID_IDispatch) return E_NOINTERFACE;
        // Asked before InnerOf takes a reference, so a simulated failure leaves nothing to give
        // back.
        if (vezcom::GetFaults().failRegister) return E_OUTOFMEMORY;
        // The reference returned by InnerOf passes to the table entry and is held until the cookie
        // is revoked.
        IDispatch* inner = InnerOf(pUnk);
        if (!inner) return E_NOINTERFACE;
        std::lock_guard<std::mutex> lk(m_lock);
        // Cookies run 0x101, 0x102 and so on. Revoking does not turn the counter back, so an old
        // cookie does not come to name the next registration.
        DWORD cookie = m_nextCookie++;
        m_entries[cookie] = inner;
        *pCookie = cookie;
        return S_OK;
    }
    HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override {
        IDispatch* inner = nullptr;
        {
            std::lock_guard<std::mutex> lk(m_lock);
            auto it = m_entries.find(cookie);
            if (it == m_entries.end()) return E_INVALIDARG;
            inner = it->second;
            m_entries.erase(it);
        }
        // Released after the lock is dropped, since the last release may run a destructor that
        // calls back into this table.
        inner->Release();
        return S_OK;
    }
    HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IDispatch && riid != IID_IUnknown) return E_NOINTERFACE;
        // The lock is held until the new bound pointer has taken its own reference. Otherwise a
        // revoke on another thread could free the object between the lookup and that AddRef.
        std::lock_guard<std::mutex> lk(m_lock);
        auto it = m_entries.find(cookie);
        if (it == m_entries.end()) return E_INVALIDARG;
        *ppv = static_cast<IDispatch*>(new BoundDispatch(it->second));
        return S_OK;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lk(m_lock);
        return m_entries.size();
    }

private:
    std::mutex m_lock;
    std::map<DWORD, IDispatch*> m_entries;
    DWORD m_nextCookie = 0x101;
};

// Created on first use and not destroyed, so pointers still held during static destruction can use
// it.
GlobalTable& Table() {
    static GlobalTable* t = new GlobalTable;
    return *t;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD) {
    return S_OK;
}

void CoUninitialize() {}

// The ProgID is matched exactly, including case. On failure the output is left untouched.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* pClsid) {
    if (!progId || !pClsid) return E_INVALIDARG;
    Registry& r = Reg();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.byProgId.find(progId);
    if (it == r.byProgId.end()) return CO_E_CLASSSTRING;
    *pClsid = it->second;
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return E_INVALIDARG;
    // The table's id does not have the form ClassIdOf builds, so it has to be handled before the
    // registry lookup.
    if (clsid == CLSID_StdGlobalInterfaceTable) {
        if (vezcom::GetFaults().failTableCreate) return E_OUTOFMEMORY;
        return Table().QueryInterface(riid, ppv);
    }
    // The factory is copied out and run without the registry lock, so it may itself create objects
    // or register classes.
    vezcom::ClassFactory factory;
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lk(r.lock);
        auto it = IsRegisteredClassId(clsid) ? r.byClass.find(clsid.Data1) : r.byClass.end();
        if (it == r.byClass.end()) return REGDB_E_CLASSNOTREG;
        factory = it->second;
    }
    if (riid != IID_IDispatch && riid != IID_IUnknown) return E_NOINTERFACE;
    IDispatch* object = factory();
    if (!object) return E_OUTOFMEMORY;
    *ppv = vezcom::BindToCurrentThread(object);
    // Drops the factory's reference. If the factory hands over a count of 1, InnerOf raises it to
    // 2 and the bound pointer to 3; the release in BindToCurrentThread and this one bring it back
    // to 1, owned by the bound pointer.
    object->Release();
    return S_OK;
}

namespace vezcom {

// Registering a known ProgID replaces the factory but keeps the class id, so ids that callers
// looked up earlier stay valid. The first new ProgID gets Data1 0x10000, the next 0x10001.
CLSID RegisterClass(const std::wstring& progId, ClassFactory factory) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.byProgId.find(progId);
    CLSID id = it != r.byProgId.end() ? it->second : ClassIdOf(r.nextClass++);
    r.byProgId[progId] = id;
    r.byClass[id.Data1] = std::move(factory);
    return id;
}

void UnregisterClass(const std::wstring& progId) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.byProgId.find(progId);
    if (it == r.byProgId.end()) return;
    // The factory goes first because its key is read through the iterator, which the second erase
    // invalidates.
    r.byClass.erase(it->second.Data1);
    r.byProgId.erase(it);
}

// Faults, the handler and the id counter are kept, so class ids from before this call do not match
// later registrations.
void UnregisterAllClasses() {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lk(r.lock);
    r.byProgId.clear();
    r.byClass.clear();
}

ScopedClass::ScopedClass(const std::wstring& progId, ClassFactory factory) : m_progId(progId) {
    RegisterClass(progId, std::move(factory));
}

// Removes the class by name. Objects already created live on, as their pointers do not depend on
// the registry.
ScopedClass::~ScopedClass() {
    UnregisterClass(m_progId);
}

void SetFaults(const Faults& faults) {
    std::lock_guard<std::mutex> lk(Reg().lock);
    Reg().faults = faults;
}

// Returns a copy, so the caller tests one consistent set of faults without holding the lock.
Faults GetFaults() {
    std::lock_guard<std::mutex> lk(Reg().lock);
    return Reg().faults;
}

bool AccessDataFails() {
    return GetFaults().failAccessData;
}

// Counts registrations not yet revoked; a test can compare it before and after to find a cookie
// left behind.
size_t GlobalTableCount() {
    return Table().Count();
}

// The result belongs to the caller with one reference, and the caller keeps its own reference to
// the argument. Null comes back for null and for an object that answers neither question of
// InnerOf.
IDispatch* BindToCurrentThread(IDispatch* inner) {
    if (!inner) return nullptr;
    IDispatch* object = InnerOf(inner);  // never a pointer to a pointer
    if (!object) return nullptr;
    IDispatch* bound = new BoundDispatch(object);
    object->Release();
    return bound;
}

void SetWrongThreadHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lk(Reg().lock);
    Reg().wrongThread = std::move(handler);
}

// The count covers the whole run and is not reset, so compare two readings to judge a single step.
int WrongThreadCount() {
    return s_wrongThreadCount.load();
}

}  // namespace vezcom
