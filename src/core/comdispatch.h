// Late-bound calls on a COM automation object: every property and method is
// looked up by name (GetIDsOfNames) and called through Invoke.
//
// ComDispatch wraps one IDispatch pointer (owning one reference) with typed
// reads, writes and calls. Unlike the rest of the system, its operations
// return true on SUCCESS; each failure writes one debug-log line. The
// exception record passed to every Invoke is kept, so that ComErrorText can
// describe the latest exception the object raised.
//
// DispidCache remembers the ids of the names already looked up on one object
// (or on several objects of one class), so a name is asked for once.
//
// InterfaceTableEntry registers a driver object in the global interface
// table once, on the thread that created it; afterwards any thread takes its
// own pointer for one operation: ComDispatch disp(entry); ...
//
// None of these classes locks: a wrapper and its cache serve one thread at a time.
#pragma once

#include <map>
#include <wx/string.h>

#include "com/com.h"

class DispidCache {
public:
    // Exact, case-sensitive names.
    bool Find(const wxString& name, DISPID* pId) const;
    void Add(const wxString& name, DISPID id) { m_ids[name] = id; }
    size_t Size() const { return m_ids.size(); }

private:
    std::map<wxString, DISPID> m_ids;
};

// Asks the object for the id of one member; a failure writes
// "dispid(%s): [%x] %s" and returns false.
bool QueryDispid(DISPID* pId, IDispatch* pDisp, const wxString& name);

// "[%x] %s": an HRESULT in hexadecimal and its message text.
wxString HResultText(HRESULT hr);

class InterfaceTableEntry;

class ComDispatch {
public:
    ComDispatch();
    explicit ComDispatch(DispidCache* pCache);
    // Takes a new reference on the interface.
    ComDispatch(IDispatch* pDisp, DispidCache* pCache);
    // The calling thread's pointer to the entry's object, no cache; null when
    // nothing is registered.
    explicit ComDispatch(InterfaceTableEntry& entry);
    ~ComDispatch();
    ComDispatch(const ComDispatch&) = delete;
    ComDispatch& operator=(const ComDispatch&) = delete;

    // Releases the interface held so far and keeps pDisp without a new
    // reference (the caller hands over its own).
    void Adopt(IDispatch* pDisp, DispidCache* pCache);

    IDispatch* IDisp() const { return m_pDisp; }
    const EXCEPINFO& Excep() const { return m_excep; }

    // True on success. An unknown ProgID fails without a log line.
    bool CreateFromProgId(const wxString& progId);
    bool FindDispid(DISPID* pId, const wxString& name);

    // Results go into the caller's variant, whose type is not examined.
    bool ReadProperty(VARIANT* pRes, DISPID id);
    bool ReadProperty(VARIANT* pRes, const wxString& name);
    // An indexed property ("Item"): the index goes as VT_INT.
    bool ReadProperty(VARIANT* pRes, const wxString& name, int index);

    bool WriteProperty(const wxString& name, const wxString& value);
    // VT_BOOL: -1 for true, 0 for false.
    bool WriteProperty(DISPID id, bool value);
    bool WriteProperty(const wxString& name, bool value);

    bool CallMethod(VARIANT* pRes, DISPID id);
    bool CallMethod(VARIANT* pRes, const wxString& name);
    bool CallMethod(VARIANT* pRes, const wxString& name, const wxString& arg);
    // Two VT_R8 arguments: a is the method's first parameter, b its second.
    bool CallMethod(VARIANT* pRes, DISPID id, double a, double b);

private:
    HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* pRes);
    bool PutProperty(DISPID id, VARIANT* value);

    DispidCache* m_pCache = nullptr;
    IDispatch* m_pDisp = nullptr;
    EXCEPINFO m_excep;
};

class InterfaceTableEntry {
public:
    InterfaceTableEntry() = default;
    ~InterfaceTableEntry();
    InterfaceTableEntry(const InterfaceTableEntry&) = delete;
    InterfaceTableEntry& operator=(const InterfaceTableEntry&) = delete;

    // Registers the object; raises "Cannot CoCreateInstance of Global
    // Interface Table" or "Cannot register object in Global Interface Table"
    // (a VezError) on failure.
    void Register(IDispatch* pDisp);
    void Register(const ComDispatch& disp) { Register(disp.IDisp()); }
    // A pointer for the calling thread with one reference for the caller;
    // null when nothing is registered.
    IDispatch* GetDispatch();
    void Unregister();
    bool IsRegistered() const { return m_dwCookie != 0; }

private:
    IGlobalInterfaceTable* m_pIGlobalInterfaceTable = nullptr;
    DWORD m_dwCookie = 0;
};

// "(%s) %s" with the record's source and description, or the generic text
// when it has neither.
wxString ComErrorText(const EXCEPINFO& excep);
// prefix, ":\n", then the text above.
wxString ComErrorText(const wxString& prefix, const EXCEPINFO& excep);

// A variant that clears itself: for results the caller reads one field of.
class ComVariant {
public:
    ComVariant() { VariantInit(&m_v); }
    ~ComVariant() { VariantClear(&m_v); }
    ComVariant(const ComVariant&) = delete;
    ComVariant& operator=(const ComVariant&) = delete;
    // Cleared, ready for a new result.
    VARIANT* Out() {
        VariantClear(&m_v);
        return &m_v;
    }
    VARIANT* operator->() { return &m_v; }
    const VARIANT& Get() const { return m_v; }
    // A string result as text (empty for any other type).
    wxString Text() const;

private:
    VARIANT m_v;
};
