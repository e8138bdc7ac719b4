#include "platform/Ipc.h"

#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using winx::CNamedMutex;

namespace {

// A second process that takes the mutex and keeps it until it is killed.
class CHoldingProcess {
public:
    explicit CHoldingProcess(const CString& name)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            CNamedMutex mutex;
            if (!mutex.Open(name) || mutex.Wait(INFINITE) != WAIT_OBJECT_0)
                ::_exit(1);
            const char byte = 'x';
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        m_holding = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~CHoldingProcess() { Kill(); }

    bool IsHolding() const { return m_holding; }
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

}  // namespace

TEST(NamedMutexTest, OtherProcessHoldsUntilItDies)
{
    CHoldingProcess holder(u"NamedMutexTest");
    ASSERT_TRUE(holder.IsHolding());

    CNamedMutex mutex;
    ASSERT_TRUE(mutex.Open(u"NamedMutexTest"));
    EXPECT_EQ(mutex.Wait(30), WAIT_TIMEOUT);

    holder.Kill();
    ASSERT_EQ(mutex.Wait(10000), WAIT_OBJECT_0);
    EXPECT_TRUE(mutex.Release());
}

TEST(NamedMutexTest, ThreadsOfOneProcessExcludeEachOtherAndTheOwnerMayRecurse)
{
    CNamedMutex mutex;
    ASSERT_TRUE(mutex.Open(u"Local\\Recursion"));
    ASSERT_EQ(mutex.Wait(0), WAIT_OBJECT_0);
    ASSERT_EQ(mutex.Wait(0), WAIT_OBJECT_0);

    CNamedMutex sameName;
    ASSERT_TRUE(sameName.Open(u"Local\\Recursion"));
    auto otherThread = [&] { return sameName.Wait(0); };
    EXPECT_EQ(std::async(std::launch::async, otherThread).get(), WAIT_TIMEOUT);
    auto releaseElsewhere = [&] { return mutex.Release() ? ERROR_SUCCESS : GetLastError(); };
    EXPECT_EQ(std::async(std::launch::async, releaseElsewhere).get(), ERROR_NOT_OWNER);

    EXPECT_TRUE(mutex.Release());
    EXPECT_EQ(std::async(std::launch::async, otherThread).get(), WAIT_TIMEOUT);  // still held once
    EXPECT_TRUE(mutex.Release());
    EXPECT_FALSE(mutex.Release());

    auto takeAndRelease = [&] { return sameName.Wait(0) == WAIT_OBJECT_0 && sameName.Release(); };
    EXPECT_TRUE(std::async(std::launch::async, takeAndRelease).get());
}

TEST(NamedMutexTest, NamesStayInTheRuntimeFolderAndEmptyNamesAreRefused)
{
    const CString path = CNamedMutex::LockFilePath(u"..\\../escape");
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_EQ(path.Mid(path.ReverseFind(u'/') + 1), CString(u".._.._escape.lock"));

    CNamedMutex mutex;
    EXPECT_FALSE(mutex.Open(u""));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(mutex.Wait(0), WAIT_FAILED);
}
