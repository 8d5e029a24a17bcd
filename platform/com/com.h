// COM automation for a platform that has none: just enough of it for drivers
// that reach their devices late-bound, by member name, through IDispatch.
//
// What is here: 32-bit HRESULT and DISPID, length-prefixed strings (BSTR),
// variants, a one- or two-dimensional safe array of 32-bit integers, the
// exception record and argument list of Invoke, IUnknown and IDispatch, a
// global interface table, and CLSIDFromProgID / CoCreateInstance over a
// registry of in-process class factories.
//
// The registry holds only factories that this program compiles in or that a
// test registers (the program itself registers none, so no device is ever
// found). A ProgID is only ever a key into that registry: nothing is loaded
// by a name or a path.
//
// Threads. An object handed out by CoCreateInstance or by the global
// interface table is bound to the thread that received it, like an
// apartment-threaded object: a call on it from any other thread fails with
// RPC_E_WRONG_THREAD and is reported to the wrong-thread handler. A thread
// that needs the object takes its own pointer from the global interface
// table. Calls are made on the calling thread (there is no marshalling), so
// an object must be safe to call from several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int32_t DISPID;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint32_t UINT;
typedef uint32_t LCID;
typedef int INT;
typedef float FLOAT;
typedef double DOUBLE;
typedef wchar_t OLECHAR;
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef int16_t VARIANT_BOOL;
typedef uint16_t VARTYPE;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) {
    return !(a == b);
}

extern const IID IID_NULL;
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IGlobalInterfaceTable;
extern const CLSID CLSID_StdGlobalInterfaceTable;

// Result codes.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT RPC_E_WRONG_THREAD = static_cast<HRESULT>(0x8001010Eu);

inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

// Invoke flags, the property-put argument's id, the default locale.
constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr LCID LOCALE_USER_DEFAULT = 1024;

// Creation contexts and thread models.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Variant types.
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_INT = 22,
    VT_ARRAY = 0x2000,
};
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct IUnknown;
struct IDispatch;

// A safe array of 32-bit (VT_I4) or 16-bit (VT_I2) integers with one to
// three dimensions; cbElements is the element size in bytes. The first
// dimension runs fastest in memory: element (i, j) of a two-dimensional array
// is at i + j * rgsabound[0].cElements.
constexpr unsigned kSafeArrayMaxDims = 3;
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[kSafeArrayMaxDims];  // rgsabound[0] is the first dimension
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        INT intVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
    };
};
typedef VARIANT VARIANTARG;

// What a server says about an exception it raised (Invoke's DISP_E_EXCEPTION).
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    void* pfnDeferredFillIn;
    SCODE scode;
};

// Invoke's arguments: rgvarg holds them last to first.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excepInfo, UINT* argErr) = 0;
};

struct IGlobalInterfaceTable : IUnknown {
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pCookie) = 0;
    virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
    virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** ppv) = 0;
};

// Strings.
BSTR SysAllocString(const OLECHAR* text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

// Variants. VariantClear frees a string, releases an interface and destroys
// an array, then leaves VT_EMPTY.
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);

// Safe arrays (VT_I4 or VT_I2, one to three dimensions; nDim counts from 1).
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* pLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* pUbound);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

// Always succeeds.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

// CO_E_CLASSSTRING for a ProgID that no registered factory has.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* pClsid);
// REGDB_E_CLASSNOTREG for a class id that no registered factory has;
// CLSID_StdGlobalInterfaceTable gives the process's global interface table.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

// The message text of an HRESULT: the system's text for the code, else
// "IDispatch error #%d" for a code of the dispatch range, else
// "Unknown error 0x%0lX".
std::string HResultMessage(HRESULT hr);

// What tests (and a program that carries drivers of its own) use.
namespace vezcom {

// Makes a new object with one reference for the caller.
typedef std::function<IDispatch*()> ClassFactory;

// Registers a factory under a ProgID (replacing one of that name) and returns
// its class id.
CLSID RegisterClass(const std::wstring& progId, ClassFactory factory);
void UnregisterClass(const std::wstring& progId);
void UnregisterAllClasses();

// A registration for the lifetime of a scope.
class ScopedClass {
public:
    ScopedClass(const std::wstring& progId, ClassFactory factory);
    ~ScopedClass();
    ScopedClass(const ScopedClass&) = delete;
    ScopedClass& operator=(const ScopedClass&) = delete;

private:
    std::wstring m_progId;
};

// Failure injection for the global interface table: its creation, a
// registration, and the access to a safe array's data.
struct Faults {
    bool failTableCreate = false;
    bool failRegister = false;
    bool failAccessData = false;
};
void SetFaults(const Faults& faults);
Faults GetFaults();

// The number of interfaces registered in the global interface table.
size_t GlobalTableCount();

// Wraps an object in a pointer bound to the calling thread (one reference
// for the caller). Objects that a server hands out (a collection's items)
// are given this way.
IDispatch* BindToCurrentThread(IDispatch* inner);

// Called with the member name (or "QueryInterface") whenever a bound pointer
// is used on a thread other than its own; null restores the default, which
// only counts.
void SetWrongThreadHandler(std::function<void(const std::string&)> handler);
// How many such uses there were in the run.
int WrongThreadCount();

}  // namespace vezcom
