// What every stand-in for a missing vendor library or system interface
// shares: a slot that holds the simulated device a test installed (none by
// default, so the stand-in answers as a machine without that device does), a
// scoped install that undoes itself, and a call log that records each call
// with its arguments, thread and clock time and notices two calls in flight
// at once.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace standin {

// Raised by the stand-in of a library that the program links to be loaded
// on first use, when the library is not there (no simulated device).
class LibraryMissing : public std::runtime_error {
public:
    explicit LibraryMissing(const std::string& library) : std::runtime_error(library + " not found") {}
};

// Every slot registers itself so that one call can empty them all (the end
// of a test).
class SlotBase {
public:
    explicit SlotBase(const char* name);
    virtual ~SlotBase();
    SlotBase(const SlotBase&) = delete;
    SlotBase& operator=(const SlotBase&) = delete;

    const char* Name() const { return m_name; }
    virtual bool Occupied() const = 0;
    virtual void Clear() = 0;

private:
    const char* m_name;
};

// The simulated device of one stand-in, or null.
template <class Device>
class Slot : public SlotBase {
public:
    explicit Slot(const char* name) : SlotBase(name) {}
    Device* Get() const { return m_device.load(); }
    // Returns the device installed before.
    Device* Install(Device* device) { return m_device.exchange(device); }
    bool Occupied() const override { return m_device.load() != nullptr; }
    void Clear() override { m_device.store(nullptr); }

private:
    std::atomic<Device*> m_device{nullptr};
};

// Installs a device for the lifetime of a scope.
template <class Device>
class ScopedInstall {
public:
    ScopedInstall(Slot<Device>& slot, Device* device) : m_slot(slot), m_prev(slot.Install(device)) {}
    ~ScopedInstall() { m_slot.Install(m_prev); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
    Slot<Device>& m_slot;
    Device* m_prev;
};

// Empties every slot; returns the names of those that held a device.
std::vector<std::string> ClearAllSlots();

// Arguments as text: numbers in decimal, texts as they are, other pointers
// as "ptr" or "null".
inline void AppendArg(std::ostringstream& out, const char* s) {
    out << (s ? s : "null");
}
inline void AppendArg(std::ostringstream& out, const std::string& s) {
    out << s;
}
inline void AppendArg(std::ostringstream& out, const wchar_t* s) {
    if (!s) {
        out << "null";
        return;
    }
    for (; *s; ++s) out << static_cast<char>(*s < 128 ? *s : '?');
}
template <class T>
void AppendArg(std::ostringstream& out, const T& value) {
    if constexpr (std::is_pointer_v<T>) {
        out << (value ? "ptr" : "null");
    } else if constexpr (std::is_same_v<T, bool>) {
        out << (value ? 1 : 0);
    } else if constexpr (std::is_enum_v<T>) {
        out << static_cast<long long>(value);
    } else if constexpr (sizeof(T) == 1 && std::is_integral_v<T>) {
        out << static_cast<int>(value);
    } else {
        out << value;
    }
}
template <class... A>
std::string FormatArgs(const A&... args) {
    std::ostringstream out;
    bool first = true;
    ((out << (first ? "" : ", "), AppendArg(out, args), first = false), ...);
    return out.str();
}

struct Call {
    std::string name;
    std::string args;  // FormatArgs of the arguments
    std::thread::id thread;
    int64_t ms;  // TheClock().MonotonicMs() when the call began
};

// The calls a stand-in received. Thread-safe.
class CallLog {
public:
    CallLog() = default;
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    // A call for the lifetime of the scope: it is in flight until the scope ends.
    class Scope {
    public:
        template <class... A>
        Scope(CallLog& log, const std::string& name, const A&... args) : m_log(log) {
            m_log.Begin(name, FormatArgs(args...));
        }
        ~Scope() { m_log.End(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CallLog& m_log;
    };

    // A call that ends at once.
    template <class... A>
    void Record(const std::string& name, const A&... args) {
        Begin(name, FormatArgs(args...));
        End();
    }

    std::vector<Call> Calls() const;
    std::vector<Call> CallsOf(const std::string& name) const;
    // The arguments of each call of that name, in order.
    std::vector<std::string> ArgsOf(const std::string& name) const;
    // The names of all calls, in order.
    std::vector<std::string> Names() const;
    int Count(const std::string& name) const;
    // The most calls that were in flight at the same time.
    int MaxInFlight() const;
    void Clear();

private:
    void Begin(const std::string& name, const std::string& args);
    void End();
    friend class Scope;

    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
    std::vector<std::string> m_inFlight;  // names of the calls in flight
    int m_maxInFlight = 0;
};

// What a simulated device shares: its call log and the real time each call
// lasts (0: none), so that calls from two threads can meet inside.
class SimDevice {
public:
    standin::CallLog log;
    int callMicros = 0;
    void Pause() const {
        if (callMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(callMicros));
    }
};

// One call of a stand-in's entry point, for its lifetime: in flight in the
// installed device's log, lasting its pause; nothing without a device.
template <class Device>
class DeviceCall {
public:
    template <class... A>
    DeviceCall(const Slot<Device>& slot, const std::string& name, const A&... args) : m_device(slot.Get()) {
        if (!m_device) return;
        m_scope = std::make_unique<CallLog::Scope>(m_device->log, name, args...);
        m_device->Pause();
    }
    Device* operator->() const { return m_device; }
    explicit operator bool() const { return m_device != nullptr; }

private:
    Device* m_device;
    std::unique_ptr<CallLog::Scope> m_scope;
};

// Every overlap any call log saw since the last reset, as "name while name";
// the log that saw it may be gone already.
std::vector<std::string> OverlapsSeen();
void ResetOverlaps();

}  // namespace standin
