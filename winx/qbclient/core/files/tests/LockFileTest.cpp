#include "qbclient/core/files/LockFile.h"

#include "testing/TempHome.h"

#include "platform/Clock.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace {

CString LockPath(const char* relative)
{
    return CString((coralink::testing::TestHome() + "/" + relative).c_str());
}

bool FileExists(const CString& path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// A second process, forked while this one has no other threads, that holds
// the lock file until told to let go.
class CLockingChild {
public:
    explicit CLockingChild(const CString& path)
    {
        int toChild[2];
        int toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(toChild[1]);
            close(toParent[0]);
            char answer = 'n';
            try {
                CLockFile lock(path, 20000);
                answer = 'y';
                (void)!write(toParent[1], &answer, 1);
                char go = 0;
                (void)!read(toChild[0], &go, 1);
            } catch (const LockFileError&) {
                (void)!write(toParent[1], &answer, 1);
            }
            _exit(0);
        }
        close(toChild[0]);
        close(toParent[1]);
        m_toChild = toChild[1];
        char answer = 'n';
        m_holds = read(toParent[0], &answer, 1) == 1 && answer == 'y';
        close(toParent[0]);
    }
    ~CLockingChild() { Release(); }

    bool Holds() const { return m_holds; }

    // Tells the child to let go and waits for it to end.
    void Release()
    {
        if (m_pid <= 0)
            return;
        close(m_toChild);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_toChild = -1;
    bool m_holds = false;
};

}  // namespace

TEST(LockFileTest, ExcludesAnotherProcessUntilItLetsGo)
{
    const CString path = LockPath("locks/deeper/app.lock");
    CLockingChild child(path);
    ASSERT_TRUE(child.Holds());

    {
        // Forty tries, 500 ms apart, on a clock that only moves when slept.
        winx::CManualClock clock;
        winx::CClockOverride useClock(clock);
        const std::uint64_t before = clock.TickCount64();
        try {
            CLockFile lock(path, 20000);
            ADD_FAILURE() << "took a lock another process holds";
        } catch (const LockFileTimeoutExceeded& error) {
            EXPECT_EQ(error.GetCode(), 0);
        }
        EXPECT_EQ(clock.TickCount64() - before, 20000u);
    }

    child.Release();
    // The file stays behind: the lock is the open handle, not the file.
    EXPECT_TRUE(FileExists(path));
    CLockFile lock(path, 20000);
    EXPECT_EQ(lock.GetPath(), path);
}

TEST(LockFileTest, ZeroTimeOutThrowsAtOnceAndLeavesNothingOpen)
{
    const CString path = LockPath("zero.lock");
    EXPECT_THROW(CLockFile(path, 0), LockFileTimeoutExceeded);
    EXPECT_THROW(CLockFile(path, -5), LockFileError);
    EXPECT_TRUE(FileExists(path));

    // Nothing of the failed attempts still holds it.
    CLockFile lock(path, 1);
}

TEST(LockFileTest, TwoHoldersInOneProcessExcludeEachOther)
{
    const CString path = LockPath("same.lock");
    auto first = std::make_unique<CLockFile>(path, 1000);
    {
        winx::CManualClock clock;
        winx::CClockOverride useClock(clock);
        EXPECT_THROW(CLockFile(path, 1000), LockFileTimeoutExceeded);
    }
    first.reset();
    CLockFile second(path, 1000);
}
