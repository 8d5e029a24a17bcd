/*
 * Forks the process, runs the body in the child and carries its string back over a pipe. The
 * parent reads until end of file or the deadline, then reaps the child and turns its wait status
 * into the result. When pipe or fork fails, the default result comes back.
 */
#include "support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace vez::test {

namespace {

long long NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace

ChildResult RunInChild(const std::function<std::string()>& body, int timeoutSeconds) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    // Empties the stdio buffers, or the child would inherit unwritten text and could print it a
    // second time.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        // Peak resident memory (VmHWM) starts again from what is resident now.
        const int refs = open("/proc/self/clear_refs", O_WRONLY);
        if (refs >= 0) {
            if (write(refs, "5", 1) != 1) {
            }
            close(refs);
        }
        const std::string out = body();
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        // Skips the exit handlers and static destructors inherited from the test process.
        _exit(0);
    }
    // With this copy of the write end open, read would never see end of file.
    close(fds[1]);
    const long long deadline = NowMs() + timeoutSeconds * 1000LL;
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p = {fds[0], POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        result.output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The SIGKILL sent at the deadline is reported as timedOut, not as a signal.
    if (WIFSIGNALED(status) && !result.timedOut) result.signal = WTERMSIG(status);
    result.exited = !result.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

}  // namespace vez::test
