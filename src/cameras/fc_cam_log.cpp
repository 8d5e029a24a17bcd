// The client log "fishcamp/starfish_log.txt" in the user files folder.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cameras/camera_host.h"
#include "cameras/fc_cam_state.h"
#include "core/vez_clock.h"
#include "core/vez_paths.h"

namespace FcCamSpace {

namespace {

const off_t kLogSizeLimit = 8000000;

// Opens the log for appending without following a symbolic link; regular
// files only. -1 when it cannot be opened.
int OpenLog(const wxString& path) {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.fn_str(), flags, 0666);
    if (fd < 0 && errno == ENOENT && vez::MakeFolder(FishcampFolder())) fd = ::open(path.fn_str(), flags, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // an over-long log is emptied before the line is added
    if (st.st_size > kLogSizeLimit && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

ClientState& Client() {
    static ClientState s_state;
    return s_state;
}

wxString FishcampFolder() {
    return TheCameraHost().UserFilesFolder() + "/fishcamp";
}

void WriteLogLine(const char* format, ...) {
    if (!Client().logging) return;
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    const wxDateTime now = TheClock().Now();
    const wxString date = now.Format("%m/%d/%y");
    const wxString time = now.Format("%H:%M:%S");
    char line[200];  // at most 199 characters
    const int length =
        std::snprintf(line, sizeof line, "%s, %s - %s", date.utf8_str().data(), time.utf8_str().data(), message);
    if (length < 0) return;
    const size_t size = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;

    const int fd = OpenLog(FishcampFolder() + "/starfish_log.txt");
    if (fd < 0) return;  // a line that cannot be written is dropped
    const ssize_t written = ::write(fd, line, size);
    (void)written;
    ::close(fd);
}

CameraEntry* EntryOf(int camNum) {
    return camNum == 1 ? &Client().camerasFound[0] : nullptr;
}

}  // namespace FcCamSpace
