// Scriptable automation objects for driver tests.
//
// A FakeComObject is built from a table of members, each with an optional
// getter, setter and method. Switches make a member missing (its name is not
// found) or make it throw (Invoke fails with DISP_E_EXCEPTION and an
// exception record with the given source and description). Every look-up
// and call is logged with its arguments and the calling thread.
//
// Objects reach the code under test through the ProgID registry of the COM
// stand-in (ComTestEnv::Register), so a driver gets them as it would a real
// device: bound to the thread that created them. A thread that calls through
// a pointer it did not take from the global interface table fails with
// RPC_E_WRONG_THREAD, and ComTestEnv counts it.
//
// FakeAscomProfile and FakeChooser stand for the device profile
// ("ASCOM.Utilities.Profile": RegisteredDevices -> Count, Item(i) -> Key,
// Value) and the chooser ("DriverHelper.Chooser": DeviceType, Choose).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "com/com.h"

namespace vez::test {

// One argument as a driver passed it.
struct ComArg {
    VARTYPE vt = VT_EMPTY;
    long long i = 0;  // VT_I2, VT_I4, VT_INT, VT_BOOL
    double d = 0.0;   // VT_R4, VT_R8
    std::wstring s;   // VT_BSTR
};

struct ComCall {
    enum Kind { LOOKUP, GET, PUT, CALL };
    Kind kind;
    std::string member;
    std::vector<ComArg> raw;   // in Invoke's order (last parameter first)
    std::vector<ComArg> args;  // first parameter first; a put's value last
    std::vector<DISPID> named;
    std::thread::id thread;
    bool ok;
};

// A member's behaviour. args are first parameter first.
typedef std::function<HRESULT(const std::vector<ComArg>& args, VARIANT* result)> ComGetter;
typedef std::function<HRESULT(const ComArg& value)> ComSetter;
typedef std::function<HRESULT(const std::vector<ComArg>& args, VARIANT* result)> ComMethod;

// Result makers for getters and methods.
void SetBool(VARIANT* v, bool b);
void SetLong(VARIANT* v, long value);
void SetShort(VARIANT* v, short value);
void SetFloat(VARIANT* v, float value);
void SetDouble(VARIANT* v, double value);
void SetString(VARIANT* v, const std::wstring& text);
// Hands out obj bound to the calling thread.
void SetDispatch(VARIANT* v, IDispatch* obj);

class FakeComObject : public IDispatch {
public:
    // One reference, for the creator.
    FakeComObject();

    // Members. A later definition of a name replaces its parts given.
    FakeComObject& Property(const std::string& name, ComGetter get, ComSetter set = nullptr);
    FakeComObject& Method(const std::string& name, ComMethod fn);
    // Shortcuts: constant values.
    FakeComObject& Value(const std::string& name, bool b);
    FakeComObject& Value(const std::string& name, long value);
    FakeComObject& Value(const std::string& name, double value);
    FakeComObject& Value(const std::string& name, const std::wstring& text);
    // A method that does nothing and succeeds.
    FakeComObject& NoOp(const std::string& name);
    // A boolean property that reads the test's flag; a writable one also sets it.
    FakeComObject& Flag(const std::string& name, std::atomic<bool>* flag, bool writable = false);

    // "member missing": the look-up of the name fails with DISP_E_UNKNOWNNAME.
    void SetMissing(const std::string& name, bool missing = true);
    // "member throws": every Invoke of it fails with DISP_E_EXCEPTION.
    void SetThrows(const std::string& name, bool throws = true, const std::wstring& source = L"FakeDriver",
                   const std::wstring& description = L"The fake driver raised an exception");

    // The log.
    std::vector<ComCall> Calls() const;
    std::vector<ComCall> CallsOf(const std::string& member) const;
    // Look-ups of the name, and Invokes of it of any kind.
    int Lookups(const std::string& member) const;
    int Invokes(const std::string& member) const;
    void ClearLog();

    // The default answer of an unknown DISPID on this object.
    DISPID IdOf(const std::string& name) const;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

protected:
    ~FakeComObject() override = default;

private:
    struct Member {
        std::string name;
        DISPID id;
        ComGetter get;
        ComSetter set;
        ComMethod call;
        bool missing = false;
        bool throws = false;
        std::wstring source, description;
    };
    Member& Ensure(const std::string& name);
    void Log(ComCall call) const;

    std::atomic<ULONG> m_refs{1};
    mutable std::mutex m_lock;
    std::vector<Member> m_members;
    mutable std::vector<ComCall> m_log;
};

// Holds one reference to a fake for a test.
template <class T>
class FakeRef {
public:
    template <class... A>
    explicit FakeRef(A&&... a) : m_p(new T(std::forward<A>(a)...)) {}
    ~FakeRef() { m_p->Release(); }
    FakeRef(const FakeRef&) = delete;
    FakeRef& operator=(const FakeRef&) = delete;
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    T* get() const { return m_p; }

private:
    T* m_p;
};

// Registered devices of each type ("Telescope", "Rotator", "Camera"), in order.
class FakeAscomProfile : public FakeComObject {
public:
    FakeAscomProfile();
    void AddDevice(const std::wstring& type, const std::wstring& progId, const std::wstring& name);
    // Items whose Key cannot be read.
    void SetBrokenItem(size_t index);

private:
    std::mutex m_devLock;
    std::map<std::wstring, std::vector<std::pair<std::wstring, std::wstring>>> m_devices;
    std::vector<size_t> m_broken;
};

// Answers Choose with the set answer (empty: the user cancelled) and
// records the device type and the preselected ProgID it was given.
class FakeChooser : public FakeComObject {
public:
    FakeChooser();
    std::wstring answer;
    std::wstring deviceType;
    std::wstring preselected;
    int runs = 0;
};

// The COM stand-in for one test: registrations made through it end with it,
// failure injection is reset, and uses of a pointer on the wrong thread are
// counted.
class ComTestEnv {
public:
    ComTestEnv();
    ~ComTestEnv();
    ComTestEnv(const ComTestEnv&) = delete;
    ComTestEnv& operator=(const ComTestEnv&) = delete;

    // Every creation of progId gives obj (one more reference each time).
    void Register(const std::wstring& progId, IDispatch* obj);
    // Registers the profile and the chooser under their ProgIDs.
    void RegisterProfile(FakeAscomProfile* profile);
    void RegisterChooser(FakeChooser* chooser);
    int Creations(const std::wstring& progId) const;

    // Wrong-thread uses since this environment began, with what was called.
    int WrongThreadCalls() const { return m_wrongThread.load(); }
    std::vector<std::string> WrongThreadWhat() const;

private:
    std::vector<std::wstring> m_progIds;
    std::shared_ptr<std::map<std::wstring, int>> m_creations;
    std::shared_ptr<std::mutex> m_lock;
    std::atomic<int> m_wrongThread{0};
    std::vector<std::string> m_what;
};

}  // namespace vez::test
