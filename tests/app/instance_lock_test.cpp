#include "app/instance_lock.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "core/vez_paths.h"
#include "support/test_env.h"

using vez::test::ReadFileText;

namespace {

wxString LockPath(const char* name) {
    return wxFileName(vez::UserFilesFolder(), name).GetFullPath();
}

void WriteText(const wxString& path, const std::string& text) {
    std::ofstream(path.utf8_string(), std::ios::binary) << text;
}

}  // namespace

TEST(InstanceLock, AFileLeftBehindNeverKeepsTheProgramFromStarting) {
    // Left by a crash or a power cut: empty, damaged, naming a process that
    // runs now (pid 1, or this test's parent), readable by others.
    const std::string left[] = {"", "\x01\xff garbage", "1\n", std::to_string(getppid()) + "\n"};
    const wxString path = LockPath("vez2.7");
    for (const std::string& text : left) {
        SCOPED_TRACE(text);
        WriteText(path, text);
        chmod(path.fn_str(), 0644);
        {
            InstanceLock lock;
            ASSERT_EQ(lock.Acquire(path), InstanceLock::Result::Acquired);
            EXPECT_TRUE(lock.Held());
            EXPECT_EQ(ReadFileText(path), std::to_string(getpid()) + "\n");
        }
        EXPECT_FALSE(wxFileExists(path));  // removed with the lock
    }
}

TEST(InstanceLock, ARunningCopyHoldsItUntilItEndsHoweverItEnds) {
    const wxString path = LockPath("vez2.8");
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock;
        const char ok = lock.Acquire(path) == InstanceLock::Result::Acquired ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(done[0], &c, 1);  // until killed
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    {
        InstanceLock second;
        EXPECT_EQ(second.Acquire(path), InstanceLock::Result::HeldByOther);
        EXPECT_FALSE(second.Held());
    }
    EXPECT_TRUE(wxFileExists(path));  // a refused copy leaves the holder's file
    EXPECT_EQ(ReadFileText(path), std::to_string(child) + "\n");

    // A crash: the system drops the lock, the file stays, the next copy starts.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(wxFileExists(path));
    InstanceLock next;
    EXPECT_EQ(next.Acquire(path), InstanceLock::Result::Acquired);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST(InstanceLock, NoFileOfItsOwnIsNoLock) {
    // A folder, or a link to another file, in the lock's place.
    const wxString dir = LockPath("vez2.9");
    ASSERT_TRUE(vez::MakeFolder(dir));
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(dir), InstanceLock::Result::Failed);
    EXPECT_FALSE(lock.Held());

    const wxString target = LockPath("target.txt");
    WriteText(target, "keep");
    const wxString link = LockPath("vez2.10");
    ASSERT_EQ(symlink(target.fn_str(), link.fn_str()), 0);
    EXPECT_EQ(lock.Acquire(link), InstanceLock::Result::Failed);
    EXPECT_EQ(ReadFileText(target), "keep");
}
