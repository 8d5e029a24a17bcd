#include "app/instance_lock.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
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
        // Emptied with the lock but left in place, so that a copy starting
        // meanwhile locks the same file as every later one.
        EXPECT_TRUE(wxFileExists(path));
        EXPECT_EQ(ReadFileText(path), "");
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

TEST(InstanceLock, ACopyStartingAsTheHolderEndsLocksTheFileEveryLaterCopySees) {
    // This process holds the lock and ends it while another copy has just
    // opened the file and is about to lock it: that copy's lock must be on the
    // file at the path, so that a third copy is refused. (Record locks belong
    // to a process, so the copies in between run in a child.)
    const wxString path = LockPath("vez2.11");
    auto holder = std::make_unique<InstanceLock>();
    ASSERT_EQ(holder->Acquire(path), InstanceLock::Result::Acquired);
    int opened[2], go[2], locked[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(locked), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(path.fn_str(), O_RDWR);
        (void)!write(opened[1], fd >= 0 ? "y" : "n", 1);
        char c;
        (void)!read(go[0], &c, 1);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        (void)!write(locked[1], fcntl(fd, F_SETLK, &whole) == 0 ? "y" : "n", 1);
        (void)!read(go[0], &c, 1);  // holds it until told
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(opened[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    holder.reset();
    (void)!write(go[1], "x", 1);
    ASSERT_EQ(read(locked[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    {
        InstanceLock third;
        EXPECT_EQ(third.Acquire(path), InstanceLock::Result::HeldByOther);
    }
    (void)!write(go[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {opened[0], opened[1], go[0], go[1], locked[0], locked[1]}) close(fd);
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
