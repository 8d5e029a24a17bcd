/*
 * Answers automation calls from a table of named members and logs them. A driver turns a name into
 * an id with GetIDsOfNames and passes that id to Invoke, which copies the member's entry, runs the
 * matching callback and appends the finished call to the log. The profile and the chooser are set
 * up through the same calls, with lambdas that work on their own state. ComTestEnv puts objects in
 * the ProgID registry, counts their creations and takes the registrations back at its end.
 */
#include "support/com_fakes.h"

#include <algorithm>
#include <memory>

namespace vez::test {

namespace {

// Integers and booleans go to i, floats to d, text to s; any other type, by-reference ones
// included, keeps its vt alone. VARIANT_TRUE arrives as -1, so a boolean is tested against zero,
// not against 1.
ComArg ArgOf(const VARIANT& v) {
    ComArg a;
    a.vt = v.vt;
    switch (v.vt) {
        case VT_I2:
            a.i = v.iVal;
            break;
        case VT_I4:
            a.i = v.lVal;
            break;
        case VT_INT:
            a.i = v.intVal;
            break;
        case VT_BOOL:
            a.i = v.boolVal;
            break;
        case VT_R4:
            a.d = v.fltVal;
            break;
        case VT_R8:
            a.d = v.dblVal;
            break;
        case VT_BSTR:
            if (v.bstrVal) a.s.assign(v.bstrVal, SysStringLen(v.bstrVal));
            break;
        default:
            break;
    }
    return a;
}

std::string Narrow(const wchar_t* w) {
    std::string out;
    for (; w && *w; ++w) out += static_cast<char>(*w);
    return out;
}

// The first member gets 100, the third 102; reserved ids such as DISPID_UNKNOWN are negative, so
// they cannot collide.
const DISPID kFirstId = 100;

}  // namespace

// Clearing first frees what v held, so v must be an initialised VARIANT. The other setters follow
// the same order.
void SetBool(VARIANT* v, bool b) {
    VariantClear(v);
    v->vt = VT_BOOL;
    v->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetLong(VARIANT* v, long value) {
    VariantClear(v);
    v->vt = VT_I4;
    v->lVal = static_cast<LONG>(value);
}

void SetShort(VARIANT* v, short value) {
    VariantClear(v);
    v->vt = VT_I2;
    v->iVal = value;
}

void SetFloat(VARIANT* v, float value) {
    VariantClear(v);
    v->vt = VT_R4;
    v->fltVal = value;
}

void SetDouble(VARIANT* v, double value) {
    VariantClear(v);
    v->vt = VT_R8;
    v->dblVal = value;
}

void SetString(VARIANT* v, const std::wstring& text) {
    VariantClear(v);
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocString(text.c_str());
}

void SetDispatch(VARIANT* v, IDispatch* obj) {
    VariantClear(v);
    v->vt = VT_DISPATCH;
    v->pdispVal = vezcom::BindToCurrentThread(obj);
}

FakeComObject::FakeComObject() = default;

// The caller holds m_lock. Ids follow the position in the table and entries are never removed, so
// an id stays valid and unique. The reference returned is good only until the next member is
// added, because the vector may move.
FakeComObject::Member& FakeComObject::Ensure(const std::string& name) {
    for (Member& m : m_members)
        if (m.name == name) return m;
    Member m;
    m.name = name;
    m.id = kFirstId + static_cast<DISPID>(m_members.size());
    m_members.push_back(m);
    return m_members.back();
}

FakeComObject& FakeComObject::Property(const std::string& name, ComGetter get, ComSetter set) {
    std::lock_guard<std::mutex> lk(m_lock);
    Member& m = Ensure(name);
    if (get) m.get = std::move(get);
    if (set) m.set = std::move(set);
    return *this;
}

FakeComObject& FakeComObject::Method(const std::string& name, ComMethod fn) {
    std::lock_guard<std::mutex> lk(m_lock);
    Ensure(name).call = std::move(fn);
    return *this;
}

FakeComObject& FakeComObject::Value(const std::string& name, bool b) {
    return Property(name, [b](const std::vector<ComArg>&, VARIANT* r) {
        SetBool(r, b);
        return S_OK;
    });
}

FakeComObject& FakeComObject::Value(const std::string& name, long value) {
    return Property(name, [value](const std::vector<ComArg>&, VARIANT* r) {
        SetLong(r, value);
        return S_OK;
    });
}

FakeComObject& FakeComObject::Value(const std::string& name, double value) {
    return Property(name, [value](const std::vector<ComArg>&, VARIANT* r) {
        SetDouble(r, value);
        return S_OK;
    });
}

FakeComObject& FakeComObject::Value(const std::string& name, const std::wstring& text) {
    return Property(name, [text](const std::vector<ComArg>&, VARIANT* r) {
        SetString(r, text);
        return S_OK;
    });
}

FakeComObject& FakeComObject::NoOp(const std::string& name) {
    return Method(name, [](const std::vector<ComArg>&, VARIANT*) { return S_OK; });
}

// The flag is kept by address and read at each get, so it must outlive the member's use. Without
// writable, a put on a new name fails with DISP_E_MEMBERNOTFOUND.
FakeComObject& FakeComObject::Flag(const std::string& name, std::atomic<bool>* flag, bool writable) {
    ComSetter set;
    if (writable)
        set = [flag](const ComArg& v) {
            *flag = v.i != 0;
            return S_OK;
        };
    return Property(
        name,
        [flag](const std::vector<ComArg>&, VARIANT* r) {
            SetBool(r, *flag);
            return S_OK;
        },
        set);
}

void FakeComObject::SetMissing(const std::string& name, bool missing) {
    std::lock_guard<std::mutex> lk(m_lock);
    // The id and callbacks stay, so the member can be brought back. Invoke checks the mark too,
    // which makes an id looked up earlier fail as well.
    Ensure(name).missing = missing;
}

// The name is added if it is new, and its look-up still succeeds; the failure comes at Invoke,
// ahead of any check for a callback.
void FakeComObject::SetThrows(const std::string& name, bool throws, const std::wstring& source,
                              const std::wstring& description) {
    std::lock_guard<std::mutex> lk(m_lock);
    Member& m = Ensure(name);
    m.throws = throws;
    m.source = source;
    m.description = description;
}

// The caller holds m_lock, which is not recursive, so this must not lock it again.
void FakeComObject::Log(ComCall call) const {
    m_log.push_back(std::move(call));
}

std::vector<ComCall> FakeComObject::Calls() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_log;
}

std::vector<ComCall> FakeComObject::CallsOf(const std::string& member) const {
    std::vector<ComCall> out;
    for (ComCall& c : Calls())
        if (c.member == member && c.kind != ComCall::LOOKUP) out.push_back(c);
    return out;
}

int FakeComObject::Lookups(const std::string& member) const {
    int n = 0;
    for (const ComCall& c : Calls())
        if (c.member == member && c.kind == ComCall::LOOKUP) n++;
    return n;
}

int FakeComObject::Invokes(const std::string& member) const {
    return static_cast<int>(CallsOf(member).size());
}

void FakeComObject::ClearLog() {
    std::lock_guard<std::mutex> lk(m_lock);
    m_log.clear();
}

// Also finds a member marked missing, unlike GetIDsOfNames, so a test can still name its id.
DISPID FakeComObject::IdOf(const std::string& name) const {
    std::lock_guard<std::mutex> lk(m_lock);
    for (const Member& m : m_members)
        if (m.name == name) return m.id;
    return DISPID_UNKNOWN;
}

HRESULT FakeComObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        AddRef();
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG FakeComObject::Release() {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
}

HRESULT FakeComObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids || count != 1) return E_INVALIDARG;
    std::string name = Narrow(names[0]);
    std::lock_guard<std::mutex> lk(m_lock);
    HRESULT hr = DISP_E_UNKNOWNNAME;
    for (const Member& m : m_members)
        if (m.name == name && !m.missing) {
            ids[0] = m.id;
            hr = S_OK;
        }
    if (FAILED(hr)) ids[0] = DISPID_UNKNOWN;
    Log({ComCall::LOOKUP, name, {}, {}, {}, std::this_thread::get_id(), SUCCEEDED(hr)});
    return hr;
}

HRESULT FakeComObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excepInfo, UINT*) {
    ComCall call;
    call.thread = std::this_thread::get_id();
    // A put wins over a method and a method over a get, so DISPATCH_METHOD | DISPATCH_PROPERTYGET
    // is a CALL and needs a method callback, not a getter.
    call.kind = flags & DISPATCH_PROPERTYPUT ? ComCall::PUT : flags & DISPATCH_METHOD ? ComCall::CALL : ComCall::GET;
    if (params) {
        for (UINT i = 0; i < params->cArgs; i++) call.raw.push_back(ArgOf(params->rgvarg[i]));
        for (UINT i = 0; i < params->cNamedArgs; i++) call.named.push_back(params->rgdispidNamedArgs[i]);
    }
    // Automation passes the last parameter first: f(1, 2) arrives as raw {2, 1} and becomes args
    // {1, 2}.
    call.args.assign(call.raw.rbegin(), call.raw.rend());

    // A copy lets the callback run without m_lock, so it may use this object again without
    // deadlock, and a change to the table cannot pull the callback away.
    Member member;
    bool found = false;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        for (const Member& m : m_members)
            if (m.id == id && !m.missing) {
                member = m;
                found = true;
            }
        call.member = found ? member.name : "#" + std::to_string(id);
    }
    HRESULT hr;
    if (!found) {
        hr = DISP_E_MEMBERNOTFOUND;
    } else if (member.throws) {
        if (excepInfo) {
            excepInfo->bstrSource = SysAllocString(member.source.c_str());
            excepInfo->bstrDescription = SysAllocString(member.description.c_str());
            excepInfo->scode = E_FAIL;
        }
        hr = DISP_E_EXCEPTION;
    } else if (call.kind == ComCall::PUT) {
        // A put takes one value, named DISPID_PROPERTYPUT; with an index argument as well, raw has
        // two entries and the answer is DISP_E_BADPARAMCOUNT.
        bool namedPut = call.named.size() == 1 && call.named[0] == DISPID_PROPERTYPUT && call.raw.size() == 1;
        hr = !namedPut ? DISP_E_BADPARAMCOUNT : member.set ? member.set(call.raw[0]) : DISP_E_MEMBERNOTFOUND;
    } else if (call.kind == ComCall::CALL) {
        // A null result is refused before the callback runs, so callbacks write to it unchecked.
        hr = member.call ? (result ? member.call(call.args, result) : E_POINTER) : DISP_E_MEMBERNOTFOUND;
    } else {
        hr = member.get ? (result ? member.get(call.args, result) : E_POINTER) : DISP_E_MEMBERNOTFOUND;
    }
    // Logged only now, so ok holds the outcome and calls made inside the callback stand before
    // this one.
    call.ok = SUCCEEDED(hr);
    {
        std::lock_guard<std::mutex> lk(m_lock);
        Log(std::move(call));
    }
    return hr;
}

FakeAscomProfile::FakeAscomProfile() {
    // Each request builds a new list from a copy of the devices, so AddDevice does not change a
    // list already handed out. A type with no devices gives Count 0, not an error.
    Method("RegisteredDevices", [this](const std::vector<ComArg>& args, VARIANT* r) {
        if (args.size() != 1 || args[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        std::vector<std::pair<std::wstring, std::wstring>> devices;
        std::vector<size_t> broken;
        {
            std::lock_guard<std::mutex> lk(m_devLock);
            devices = m_devices[args[0].s];
            broken = m_broken;
        }
        FakeComObject* list = new FakeComObject;
        list->Value("Count", static_cast<long>(devices.size()));
        list->Property("Item", [devices, broken](const std::vector<ComArg>& a, VARIANT* res) {
            if (a.size() != 1 || a[0].i < 0 || static_cast<size_t>(a[0].i) >= devices.size()) return E_INVALIDARG;
            size_t i = static_cast<size_t>(a[0].i);
            FakeComObject* item = new FakeComObject;
            item->Value("Key", devices[i].first);
            item->Value("Value", devices[i].second);
            if (std::find(broken.begin(), broken.end(), i) != broken.end()) item->SetThrows("Key");
            SetDispatch(res, item);
            item->Release();
            return S_OK;
        });
        SetDispatch(r, list);
        list->Release();
        return S_OK;
    });
}

void FakeAscomProfile::AddDevice(const std::wstring& type, const std::wstring& progId, const std::wstring& name) {
    std::lock_guard<std::mutex> lk(m_devLock);
    m_devices[type].emplace_back(progId, name);
}

// The index applies to the lists of every device type, and to those built after this call. Value
// of such an item stays readable.
void FakeAscomProfile::SetBrokenItem(size_t index) {
    std::lock_guard<std::mutex> lk(m_devLock);
    m_broken.push_back(index);
}

// The public fields have no lock: a test sets answer before Choose runs and reads the others once
// it has returned.
FakeChooser::FakeChooser() {
    Property("DeviceType", nullptr, [this](const ComArg& v) {
        if (v.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        deviceType = v.s;
        return S_OK;
    });
    Method("Choose", [this](const std::vector<ComArg>& args, VARIANT* r) {
        if (args.size() != 1 || args[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        preselected = args[0].s;
        runs++;
        SetString(r, answer);
        return S_OK;
    });
}

ComTestEnv::ComTestEnv()
    : m_creations(std::make_shared<std::map<std::wstring, int>>()), m_lock(std::make_shared<std::mutex>()) {
    vezcom::SetFaults(vezcom::Faults());
    // The handler holds this, so the destructor has to remove it before the members go. It takes
    // the lock because the report may come from any thread.
    vezcom::SetWrongThreadHandler([this](const std::string& what) {
        std::lock_guard<std::mutex> lk(*m_lock);
        m_wrongThread++;
        m_what.push_back(what);
    });
}

ComTestEnv::~ComTestEnv() {
    vezcom::SetWrongThreadHandler(nullptr);
    for (const std::wstring& p : m_progIds) vezcom::UnregisterClass(p);
    vezcom::SetFaults(vezcom::Faults());
}

void ComTestEnv::Register(const std::wstring& progId, IDispatch* obj) {
    m_progIds.push_back(progId);
    // The creator shares the counter and its lock instead of holding this, so a copy of it stays
    // valid after the environment is gone.
    auto creations = m_creations;
    auto lock = m_lock;
    // The registry holds no reference: the test's FakeRef outlives the registration.
    vezcom::RegisterClass(progId, [obj, progId, creations, lock]() -> IDispatch* {
        {
            std::lock_guard<std::mutex> lk(*lock);
            (*creations)[progId]++;
        }
        obj->AddRef();
        return obj;
    });
}

void ComTestEnv::RegisterProfile(FakeAscomProfile* profile) {
    Register(L"ASCOM.Utilities.Profile", profile);
}

void ComTestEnv::RegisterChooser(FakeChooser* chooser) {
    Register(L"DriverHelper.Chooser", chooser);
}

int ComTestEnv::Creations(const std::wstring& progId) const {
    std::lock_guard<std::mutex> lk(*m_lock);
    auto it = m_creations->find(progId);
    return it == m_creations->end() ? 0 : it->second;
}

std::vector<std::string> ComTestEnv::WrongThreadWhat() const {
    std::lock_guard<std::mutex> lk(*m_lock);
    return m_what;
}

}  // namespace vez::test
