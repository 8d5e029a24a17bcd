// One running copy per instance number. The lock is a record lock on a file
// in the user files folder, which the system holds for the process and drops
// when it ends, however it ends. What the file holds (the holder's process
// id, written for a person to read and for older copies of the program, which
// read it) decides nothing: a file left behind by a crash or a power cut,
// empty, damaged, or naming a process id that another program has since been
// given, never keeps the program from starting.
#pragma once

#include <wx/string.h>

class InstanceLock {
public:
    enum class Result { Acquired, HeldByOther, Failed };

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Releases the lock and empties the file (it is left in place).
    ~InstanceLock();

    // Takes the lock of the file at path, creating the file when missing.
    // HeldByOther when another process holds it; Failed when the file cannot
    // be opened (a folder or a link in its place, no access).
    Result Acquire(const wxString& path);
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
