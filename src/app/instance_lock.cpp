#include "app/instance_lock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// A write lock on the whole file, taken at once or not at all. A record lock
// (not flock) is what older copies of the program take on the same file.
bool LockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return fcntl(fd, F_SETLK, &lock) == 0;
}

}  // namespace

InstanceLock::~InstanceLock() {
    if (m_fd < 0) return;
    // Emptied, never removed: a copy starting at this moment may already have
    // the file open, and it must lock this file, not one that is gone, or a
    // third copy could create a new file and lock that as well.
    if (ftruncate(m_fd, 0) != 0) {
        // The id stays behind; the lock, which decides, goes with the descriptor.
    }
    close(m_fd);
}

InstanceLock::Result InstanceLock::Acquire(const wxString& path) {
    if (m_fd >= 0) return Result::Acquired;
    const int fd = open(path.fn_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Result::Failed;
    if (!LockWhole(fd)) {
        const int err = errno;
        close(fd);
        return err == EACCES || err == EAGAIN ? Result::HeldByOther : Result::Failed;
    }
    // The holder's process id replaces whatever an earlier holder left.
    const std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds without the id; only a person reading the file misses it.
    }
    m_fd = fd;
    return Result::Acquired;
}
