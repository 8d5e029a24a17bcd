/*
 * Makes an empty file beside the target and later renames it into place; between the two calls the
 * caller writes the new content under the returned name.
 */
#include "core/safe_save.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/debuglog.h"

namespace vez {

wxString CreateTempBeside(const wxString& path) {
    static std::atomic<unsigned> s_counter{0};
    for (int attempt = 0; attempt < 100; attempt++) {
        const wxString tmp = wxString::Format("%s.tmp%ld.%u", path, static_cast<long>(getpid()), s_counter++);
        // O_EXCL fails with EEXIST on a taken name, so the loop tries the next counter value;
        // other errors end it at once.
        const int fd = open(tmp.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return tmp;
        }
        if (errno != EEXIST) break;
    }
    gDebugLog.LogLine("Cannot create a temporary file beside %s", path);
    return wxEmptyString;
}

bool ReplaceWithTemp(const wxString& tmp, const wxString& path) {
    if (rename(tmp.fn_str(), path.fn_str()) == 0) return false;
    gDebugLog.LogLine("Cannot replace %s: %s", path, strerror(errno));
    unlink(tmp.fn_str());
    return true;
}

}  // namespace vez
