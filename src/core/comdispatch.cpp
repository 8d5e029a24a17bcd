/*
 * Turns typed reads, writes and calls into IDispatch::Invoke requests and logs their failures. A
 * name goes through FindDispid, which asks the cache first and the object second; the id and the
 * packed arguments then reach the private Invoke, which fills the wrapper's one exception record.
 * Callers read that record through ComErrorText after a failed call, before a later exception
 * replaces it. An InterfaceTableEntry needs a successful Register before GetDispatch can supply
 * the pointer for a ComDispatch on another thread.
 */
#include "core/comdispatch.h"

#include <cstring>
#include <wx/intl.h>

#include "core/debuglog.h"
#include "core/vez_error.h"

namespace {

// A cleared record has null strings, which SysFreeString accepts, so the destructor and Invoke can
// handle it before any exception was raised.
void ZeroExcep(EXCEPINFO* excep) {
    std::memset(excep, 0, sizeof *excep);
}

wxString FromBstr(BSTR s) {
    // SysStringLen gives the stored length, so text with embedded zero characters comes through
    // whole; a null BSTR is a valid empty string.
    return s ? wxString(s, SysStringLen(s)) : wxString();
}

// A string argument made for one call and freed right after it.
class BstrArg {
public:
    explicit BstrArg(const wxString& text) : m_bstr(SysAllocString(text.wc_str())) {}
    ~BstrArg() { SysFreeString(m_bstr); }
    BstrArg(const BstrArg&) = delete;
    BstrArg& operator=(const BstrArg&) = delete;
    BSTR Get() const { return m_bstr; }

private:
    // Owned here: a VARIANTARG that borrows it must not go through VariantClear, or the string
    // would be freed twice.
    BSTR m_bstr;
};

// A call's result; a failure writes "<what>: [%x] %s".
bool Logged(HRESULT hr, const wxString& what) {
    if (FAILED(hr)) {
        gDebugLog.LogLine("%s: %s", what, HResultText(hr));
        return false;
    }
    return true;
}

}  // namespace

bool DispidCache::Find(const wxString& name, DISPID* pId) const {
    auto it = m_ids.find(name);
    // On a miss the caller's id is left as it was.
    if (it == m_ids.end()) return false;
    *pId = it->second;
    return true;
}

wxString HResultText(HRESULT hr) {
    return wxString::Format("[%x] %s", static_cast<unsigned>(hr), wxString(HResultMessage(hr)));
}

bool QueryDispid(DISPID* pId, IDispatch* pDisp, const wxString& name) {
    if (!pDisp) {
        gDebugLog.LogLine("dispid(%s): %s", name, HResultText(E_POINTER));
        return false;
    }
    // GetIDsOfNames takes non-const strings, so the name is copied into a writable buffer that
    // lives through the call.
    std::wstring wide(name.wc_str());
    LPOLESTR names[] = {&wide[0]};
    HRESULT hr = pDisp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, pId);
    if (FAILED(hr)) {
        gDebugLog.LogLine("dispid(%s): %s", name, HResultText(hr));
        return false;
    }
    return true;
}

ComDispatch::ComDispatch() {
    ZeroExcep(&m_excep);
}

ComDispatch::ComDispatch(DispidCache* pCache) : m_pCache(pCache) {
    ZeroExcep(&m_excep);
}

ComDispatch::ComDispatch(IDispatch* pDisp, DispidCache* pCache) : m_pCache(pCache), m_pDisp(pDisp) {
    ZeroExcep(&m_excep);
    if (m_pDisp) m_pDisp->AddRef();
}

ComDispatch::ComDispatch(InterfaceTableEntry& entry) {
    ZeroExcep(&m_excep);
    // GetDispatch already hands over one reference, so Adopt keeps it without AddRef and the
    // destructor releases it.
    Adopt(entry.GetDispatch(), nullptr);
}

ComDispatch::~ComDispatch() {
    if (m_pDisp) m_pDisp->Release();
    SysFreeString(m_excep.bstrSource);
    SysFreeString(m_excep.bstrDescription);
    SysFreeString(m_excep.bstrHelpFile);
}

void ComDispatch::Adopt(IDispatch* pDisp, DispidCache* pCache) {
    // The cache changes together with the pointer, because cached ids are valid for one class of
    // object.
    m_pCache = pCache;
    if (m_pDisp) m_pDisp->Release();
    m_pDisp = pDisp;
}

bool ComDispatch::CreateFromProgId(const wxString& progId) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(progId.wc_str(), &clsid))) return false;
    void* pv = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, &pv);
    if (FAILED(hr)) {
        gDebugLog.LogLine("CoCreateInstance: %s", HResultText(hr));
        return false;
    }
    m_pDisp = static_cast<IDispatch*>(pv);
    return true;
}

bool ComDispatch::FindDispid(DISPID* pId, const wxString& name) {
    if (m_pCache && m_pCache->Find(name, pId)) return true;
    if (!QueryDispid(pId, m_pDisp, name)) return false;
    // Failed lookups are not remembered, so the object is asked again the next time.
    if (m_pCache) m_pCache->Add(name, *pId);
    return true;
}

HRESULT ComDispatch::Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* pRes) {
    if (!m_pDisp) return E_POINTER;
    // A new exception replaces the texts of the one before.
    if (m_excep.bstrSource || m_excep.bstrDescription || m_excep.bstrHelpFile) {
        // The object may overwrite the record without freeing what it held, so the old pointers
        // are set aside and each is freed only if its field has changed. A call that leaves the
        // record alone keeps the previous texts, still owned by m_excep. The old strings stay
        // allocated during the call, so a new one cannot have the same address and be mistaken for
        // them.
        EXCEPINFO old = m_excep;
        HRESULT hr = m_pDisp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, params, pRes, &m_excep, nullptr);
        if (m_excep.bstrSource != old.bstrSource) SysFreeString(old.bstrSource);
        if (m_excep.bstrDescription != old.bstrDescription) SysFreeString(old.bstrDescription);
        if (m_excep.bstrHelpFile != old.bstrHelpFile) SysFreeString(old.bstrHelpFile);
        return hr;
    }
    return m_pDisp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, params, pRes, &m_excep, nullptr);
}

bool ComDispatch::ReadProperty(VARIANT* pRes, DISPID id) {
    DISPPARAMS params = {nullptr, nullptr, 0, 0};
    return Logged(Invoke(id, DISPATCH_PROPERTYGET, &params, pRes), "invoke");
}

bool ComDispatch::ReadProperty(VARIANT* pRes, const wxString& name) {
    DISPID id;
    if (!FindDispid(&id, name)) return false;
    return ReadProperty(pRes, id);
}

bool ComDispatch::ReadProperty(VARIANT* pRes, const wxString& name, int index) {
    DISPID id;
    if (!FindDispid(&id, name)) return false;
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = VT_INT;
    arg.intVal = index;
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    return Logged(Invoke(id, DISPATCH_PROPERTYGET, &params, pRes), "getprop");
}

bool ComDispatch::PutProperty(DISPID id, VARIANT* value) {
    // A property put passes the new value as one named argument with the id DISPID_PROPERTYPUT,
    // hence both counts in params are 1.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {value, &putId, 1, 1};
    VARIANT scratch;
    VariantInit(&scratch);
    HRESULT hr = Invoke(id, DISPATCH_PROPERTYPUT, &params, &scratch);
    // Anything the object returned for the put is dropped here.
    VariantClear(&scratch);
    return Logged(hr, "putprop");
}

bool ComDispatch::WriteProperty(const wxString& name, const wxString& value) {
    DISPID id;
    if (!FindDispid(&id, name)) return false;
    BstrArg text(value);
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    // The variant borrows the string; text frees it on return, when the call is over.
    arg.bstrVal = text.Get();
    return PutProperty(id, &arg);
}

bool ComDispatch::WriteProperty(DISPID id, bool value) {
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = VT_BOOL;
    arg.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return PutProperty(id, &arg);
}

bool ComDispatch::WriteProperty(const wxString& name, bool value) {
    DISPID id;
    if (!FindDispid(&id, name)) return false;
    return WriteProperty(id, value);
}

bool ComDispatch::CallMethod(VARIANT* pRes, DISPID id) {
    DISPPARAMS params = {nullptr, nullptr, 0, 0};
    return Logged(Invoke(id, DISPATCH_METHOD, &params, pRes), "invoke");
}

bool ComDispatch::CallMethod(VARIANT* pRes, const wxString& name) {
    DISPID id;
    if (!FindDispid(&id, name)) return false;
    return CallMethod(pRes, id);
}

bool ComDispatch::CallMethod(VARIANT* pRes, const wxString& name, const wxString& argText) {
    DISPID id;
    if (!FindDispid(&id, name)) return false;
    BstrArg text(argText);
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = text.Get();
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    return Logged(Invoke(id, DISPATCH_METHOD, &params, pRes), "invoke(" + name + ")");
}

bool ComDispatch::CallMethod(VARIANT* pRes, DISPID id, double a, double b) {
    // Automation passes arguments last to first.
    VARIANTARG args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    // For a = 1.5 and b = 2.0, args[0] holds 2.0 and args[1] holds 1.5.
    args[0].vt = VT_R8;
    args[0].dblVal = b;
    args[1].vt = VT_R8;
    args[1].dblVal = a;
    DISPPARAMS params = {args, nullptr, 2, 0};
    return Logged(Invoke(id, DISPATCH_METHOD, &params, pRes), "invoke");
}

InterfaceTableEntry::~InterfaceTableEntry() {
    Unregister();
}

void InterfaceTableEntry::Register(IDispatch* pDisp) {
    if (!m_pIGlobalInterfaceTable) {
        void* pv = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGlobalInterfaceTable, &pv);
        if (FAILED(hr)) {
            gDebugLog.LogLine("create global interface table: %s", HResultText(hr));
            throw ERROR_INFO("Cannot CoCreateInstance of Global Interface Table");
        }
        m_pIGlobalInterfaceTable = static_cast<IGlobalInterfaceTable*>(pv);
    }
    // A null object takes the same path as a refused registration, with E_POINTER in the log.
    HRESULT hr =
        pDisp ? m_pIGlobalInterfaceTable->RegisterInterfaceInGlobal(pDisp, IID_IDispatch, &m_dwCookie) : E_POINTER;
    if (FAILED(hr)) {
        gDebugLog.LogLine("register in global interface table: %s", HResultText(hr));
        throw ERROR_INFO("Cannot register object in Global Interface Table");
    }
}

IDispatch* InterfaceTableEntry::GetDispatch() {
    if (m_dwCookie == 0 || !m_pIGlobalInterfaceTable) return nullptr;
    void* pv = nullptr;
    // pv starts as null, so the caller gets null when the table cannot supply the interface.
    m_pIGlobalInterfaceTable->GetInterfaceFromGlobal(m_dwCookie, IID_IDispatch, &pv);
    return static_cast<IDispatch*>(pv);
}

void InterfaceTableEntry::Unregister() {
    if (!m_pIGlobalInterfaceTable) return;
    // The cookie is revoked while the table pointer is still held. Zeroing it makes IsRegistered
    // false, and a second Unregister returns at the top.
    if (m_dwCookie) {
        m_pIGlobalInterfaceTable->RevokeInterfaceFromGlobal(m_dwCookie);
        m_dwCookie = 0;
    }
    m_pIGlobalInterfaceTable->Release();
    m_pIGlobalInterfaceTable = nullptr;
}

wxString ComErrorText(const EXCEPINFO& excep) {
    // Either text is enough, and a missing one shows as empty: the description "Busy" without a
    // source gives "() Busy".
    if (excep.bstrSource || excep.bstrDescription)
        return wxString::Format("(%s) %s", FromBstr(excep.bstrSource), FromBstr(excep.bstrDescription));
    return _("A COM Error occurred. There may be more info in the Debug Log.");
}

wxString ComErrorText(const wxString& prefix, const EXCEPINFO& excep) {
    return prefix + ":\n" + ComErrorText(excep);
}

wxString ComVariant::Text() const {
    // bstrVal shares its storage with the variant's other members, so it is read only when vt says
    // it is a string.
    return m_v.vt == VT_BSTR ? FromBstr(m_v.bstrVal) : wxString();
}
