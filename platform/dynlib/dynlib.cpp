/*
 * Imitates loading libraries by name with a process-wide list of Library objects, which add and
 * remove themselves as they are built and destroyed. Load turns a name into a handle that stores
 * the normalised key, and Entry and Free search the list again with that key. One mutex guards the
 * list.
 */
#include "dynlib/dynlib.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace dynlib {

struct Module {
    std::string key;  // the library's normalised name
    std::string asked;
};

namespace {

// "SSAGIFv2.dll", "ssagifv2.DLL" and "SSAGIFv2" all name one library.
std::string Key(const std::string& name) {
    std::string k = name;
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string ext = ".dll";
    // The size test leaves a name that is just the extension unchanged, so a key is not reduced to
    // nothing by it.
    if (k.size() > ext.size() && k.compare(k.size() - ext.size(), ext.size(), ext) == 0) k.erase(k.size() - ext.size());
    return k;
}

struct Registry {
    std::mutex lock;
    std::vector<Library*> libraries;
};

Registry& TheRegistry() {
    // Built on first use, so a Library constructed during static initialisation already finds the
    // list ready.
    static Registry r;
    return r;
}

Library* FindLocked(Registry& r, const std::string& key) {
    // Searching from the newest end lets a later library hide an earlier one of the same name,
    // which is found again once the later one is destroyed.
    for (auto it = r.libraries.rbegin(); it != r.libraries.rend(); ++it)
        if (Key((*it)->Name()) == key) return *it;
    return nullptr;
}

}  // namespace

Library::Library(const std::string& name) : m_name(name) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    r.libraries.push_back(this);
}

Library::~Library() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    r.libraries.erase(std::remove(r.libraries.begin(), r.libraries.end(), this), r.libraries.end());
}

Proc Library::Find(const std::string& entry) const {
    auto it = m_entries.find(entry);
    return it == m_entries.end() ? nullptr : it->second;
}

Proc Library::Find(int ordinal) const {
    auto it = m_ordinals.find(ordinal);
    return it == m_ordinals.end() ? nullptr : it->second;
}

Library* Find(const std::string& name) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    // The lock ends with this call, so the caller must know that the library outlives its use of
    // the pointer.
    return FindLocked(r, Key(name));
}

Handle Load(const std::string& name) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    const std::string key = Key(name);
    Library* lib = FindLocked(r, key);
    if (!lib) return nullptr;
    lib->Log().Record("Load", name);
    // The caller owns the handle until Free. Loading the same name twice gives two handles, each
    // to be freed.
    return new Module{key, name};
}

// Entries are looked up at each call, so a handle kept past its library's
// lifetime finds nothing instead of a dangling table.
Proc Entry(Handle module, const char* name) {
    if (!module || !name) return nullptr;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    // If a newer library with the same key has appeared since the load, the handle now resolves to
    // that one.
    Library* lib = FindLocked(r, module->key);
    return lib ? lib->Find(std::string(name)) : nullptr;
}

Proc Entry(Handle module, int ordinal) {
    if (!module) return nullptr;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    Library* lib = FindLocked(r, module->key);
    return lib ? lib->Find(ordinal) : nullptr;
}

void Free(Handle module) {
    if (!module) return;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lk(r.lock);
        // The log entry needs a living library, but the handle is deleted either way.
        if (Library* lib = FindLocked(r, module->key)) lib->Log().Record("Free", module->asked);
    }
    delete module;
}

}  // namespace dynlib
