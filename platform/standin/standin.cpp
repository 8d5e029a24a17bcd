/*
 * Keeps the process-wide list of slots and the overlaps reported by the call logs, and implements
 * the logs themselves. A call enters its log through Begin and leaves through End; a Begin that
 * finds another call in flight adds a line to the shared overlaps. That list lives outside the
 * logs, so it can be read after the device that owned a log is gone. One mutex guards the shared
 * registry and each log has its own.
 */
#include "standin/standin.h"

#include <algorithm>

#include "core/vez_clock.h"

namespace standin {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<SlotBase*> slots;
    std::vector<std::string> overlaps;
};

// Built on first use because slots are globals of other source files, whose construction order is
// not fixed. Being complete before the first slot is, it also outlives the slots that are static
// objects.
Registry& TheRegistry() {
    static Registry r;
    return r;
}

}  // namespace

SlotBase::SlotBase(const char* name) : m_name(name) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    r.slots.push_back(this);
}

SlotBase::~SlotBase() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    r.slots.erase(std::remove(r.slots.begin(), r.slots.end(), this), r.slots.end());
}

std::vector<std::string> ClearAllSlots() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    std::vector<std::string> occupied;
    for (SlotBase* slot : r.slots) {
        if (slot->Occupied()) occupied.push_back(slot->Name());
        // Only the pointer is dropped; the device is not deleted. This runs with the registry
        // locked, so a Clear or Occupied that used the registry would deadlock.
        slot->Clear();
    }
    return occupied;
}

std::vector<std::string> OverlapsSeen() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    return r.overlaps;
}

void ResetOverlaps() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    r.overlaps.clear();
}

void CallLog::Begin(const std::string& name, const std::string& args) {
    const int64_t ms = TheClock().MonotonicMs();
    std::string overlap;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_calls.push_back(Call{name, args, std::this_thread::get_id(), ms});
        // Reads for example "isExposing while GETBUFFER": the new call first, then the latest one
        // still in flight.
        if (!m_inFlight.empty()) overlap = name + " while " + m_inFlight.back();
        m_inFlight.push_back(name);
        m_maxInFlight = std::max<int>(m_maxInFlight, static_cast<int>(m_inFlight.size()));
    }
    // The log's lock is already released here, so the two locks are not held together.
    if (!overlap.empty()) {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lk(r.lock);
        r.overlaps.push_back(overlap);
    }
}

void CallLog::End() {
    std::lock_guard<std::mutex> lk(m_lock);
    if (!m_inFlight.empty()) m_inFlight.pop_back();
}

std::vector<Call> CallLog::Calls() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_calls;
}

std::vector<Call> CallLog::CallsOf(const std::string& name) const {
    std::lock_guard<std::mutex> lk(m_lock);
    std::vector<Call> out;
    for (const Call& c : m_calls)
        if (c.name == name) out.push_back(c);
    return out;
}

std::vector<std::string> CallLog::ArgsOf(const std::string& name) const {
    std::vector<std::string> out;
    // CallsOf takes m_lock itself; locking it here as well would deadlock, as the mutex is not
    // recursive.
    for (const Call& c : CallsOf(name)) out.push_back(c.args);
    return out;
}

std::vector<std::string> CallLog::Names() const {
    std::lock_guard<std::mutex> lk(m_lock);
    std::vector<std::string> out;
    for (const Call& c : m_calls) out.push_back(c.name);
    return out;
}

int CallLog::Count(const std::string& name) const {
    std::lock_guard<std::mutex> lk(m_lock);
    return static_cast<int>(
        std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.name == name; }));
}

int CallLog::MaxInFlight() const {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_maxInFlight;
}

void CallLog::Clear() {
    std::lock_guard<std::mutex> lk(m_lock);
    m_calls.clear();
    // Calls still in flight stay counted, since their End is yet to come.
    m_maxInFlight = static_cast<int>(m_inFlight.size());
}

}  // namespace standin
