// Libraries loaded by name at run time, with entry points taken by name or
// by ordinal. This platform has none of the camera makers' libraries, and no
// name given here ever reaches the system loader: a name resolves only
// against the libraries that tests register (dynlib::Library), so the
// drivers see "library missing" unless a test simulates one.
#pragma once

#include <map>
#include <string>

#include "standin/standin.h"

namespace dynlib {

// An entry point as the loader hands it out; cast to the entry's own type.
using Proc = void (*)();

struct Module;
using Handle = Module*;

// Loads a library by its name; ".dll" may be given or left off, case does
// not matter. Null when no such library exists.
Handle Load(const std::string& name);
// An entry point by name or by ordinal; null when the library lacks it.
Proc Entry(Handle module, const char* name);
Proc Entry(Handle module, int ordinal);
// Releases a handle of Load; null is ignored.
void Free(Handle module);

template <class F>
F EntryAs(Handle module, const char* name) {
    return reinterpret_cast<F>(Entry(module, name));
}
template <class F>
F EntryAs(Handle module, int ordinal) {
    return reinterpret_cast<F>(Entry(module, ordinal));
}

// A simulated library that Load finds by its name while the object lives.
// Its log records "Load" and "Free" with the name asked for.
class Library {
public:
    explicit Library(const std::string& name);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <class F>
    void Add(const std::string& entry, F* fn) {
        m_entries[entry] = reinterpret_cast<Proc>(fn);
    }
    template <class F>
    void AddOrdinal(int ordinal, F* fn) {
        m_ordinals[ordinal] = reinterpret_cast<Proc>(fn);
    }
    void Remove(const std::string& entry) { m_entries.erase(entry); }
    void RemoveOrdinal(int ordinal) { m_ordinals.erase(ordinal); }

    const std::string& Name() const { return m_name; }
    // Handles handed out and not freed.
    int OpenHandles() const { return m_log.Count("Load") - m_log.Count("Free"); }
    standin::CallLog& Log() { return m_log; }

    Proc Find(const std::string& entry) const;
    Proc Find(int ordinal) const;

private:
    std::string m_name;
    std::map<std::string, Proc> m_entries;
    std::map<int, Proc> m_ordinals;
    standin::CallLog m_log;
};

// The registered library of that name, or null.
Library* Find(const std::string& name);

}  // namespace dynlib
