#include "qbclient/core/threads/Lock.h"

#include "testing/Waits.h"

#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// A thread that takes the lock in the given way once told to, and gives it
// back once told to.
class CLockHolder {
public:
    enum class Mode { Read, Write };

    CLockHolder(CLock& lock, Mode mode)
        : m_thread([this, &lock, mode] {
              while (!m_take.load())
                  std::this_thread::yield();
              mode == Mode::Read ? lock.LockRead() : lock.LockWrite();
              m_id = GetCurrentThreadId();
              m_holds = true;
              while (!m_give.load())
                  std::this_thread::yield();
              mode == Mode::Read ? lock.UnlockRead() : lock.UnlockWrite();
              m_holds = false;
          })
    {
    }
    ~CLockHolder()
    {
        m_take = true;
        m_give = true;
        m_thread.join();
    }

    void Take() { m_take = true; }
    void Give() { m_give = true; }
    bool Holds() const { return m_holds.load(); }
    bool WaitHolds() { return coralink::testing::WaitUntil([this] { return Holds(); }); }
    DWORD Id() const { return m_id.load(); }

private:
    std::atomic<bool> m_take{false};
    std::atomic<bool> m_give{false};
    std::atomic<bool> m_holds{false};
    std::atomic<DWORD> m_id{0};
    std::thread m_thread;
};

}  // namespace

TEST(LockTest, RepeatedReadsCountOneReader)
{
    CLock lock;
    const DWORD self = GetCurrentThreadId();
    EXPECT_TRUE(lock.LockRead());
    EXPECT_FALSE(lock.LockRead());
    EXPECT_TRUE(lock.IsHeldBy(self, false));
    EXPECT_FALSE(lock.IsHeldBy(self, true));

    // A writer waits for this reader's last unlock, not its first.
    CLockHolder writer(lock, CLockHolder::Mode::Write);
    writer.Take();
    EXPECT_FALSE(lock.UnlockRead());
    coralink::testing::GiveOtherThreadsAChance();
    EXPECT_FALSE(writer.Holds());

    EXPECT_TRUE(lock.UnlockRead());
    EXPECT_FALSE(lock.IsHeld(self));
    EXPECT_TRUE(writer.WaitHolds());
    writer.Give();
}

TEST(LockTest, ReadInsideOwnWriteCountsNothing)
{
    CLock lock;
    const DWORD self = GetCurrentThreadId();
    EXPECT_TRUE(lock.LockWrite());
    EXPECT_FALSE(lock.LockRead());
    EXPECT_FALSE(lock.IsHeldBy(self, false));
    EXPECT_FALSE(lock.UnlockRead());
    EXPECT_TRUE(lock.IsHeldBy(self, true));
    EXPECT_TRUE(lock.UnlockWrite());
    EXPECT_FALSE(lock.IsHeld(self));
}

TEST(LockTest, RepeatedWriteKeepsOthersOutUntilTheLastUnlock)
{
    CLock lock;
    EXPECT_TRUE(lock.LockWrite());
    EXPECT_FALSE(lock.LockWrite());

    CLockHolder reader(lock, CLockHolder::Mode::Read);
    reader.Take();
    EXPECT_FALSE(lock.UnlockWrite());
    coralink::testing::GiveOtherThreadsAChance();
    EXPECT_FALSE(reader.Holds());

    EXPECT_TRUE(lock.UnlockWrite());
    EXPECT_TRUE(reader.WaitHolds());
    EXPECT_TRUE(lock.IsHeldBy(reader.Id(), false));
    reader.Give();
}

TEST(LockTest, UpgradeWaitsForOtherReadersAndRestoresSharedHolds)
{
    CLock lock;
    const DWORD self = GetCurrentThreadId();
    EXPECT_TRUE(lock.LockRead());
    EXPECT_FALSE(lock.LockRead());
    EXPECT_FALSE(lock.LockRead());

    CLockHolder otherReader(lock, CLockHolder::Mode::Read);
    otherReader.Take();
    ASSERT_TRUE(otherReader.WaitHolds());

    std::atomic<bool> upgraded{false};
    std::thread releaser([&] {
        coralink::testing::GiveOtherThreadsAChance();
        // The upgrade cannot have happened while this reader is in.
        EXPECT_FALSE(upgraded.load());
        otherReader.Give();
    });
    EXPECT_TRUE(lock.LockWrite());
    upgraded = true;
    releaser.join();
    EXPECT_FALSE(lock.IsHeld(otherReader.Id()));
    EXPECT_TRUE(lock.IsHeldBy(self, true));
    EXPECT_FALSE(lock.IsHeldBy(self, false));

    EXPECT_TRUE(lock.UnlockWrite());
    EXPECT_FALSE(lock.IsHeldBy(self, true));
    EXPECT_TRUE(lock.IsHeldBy(self, false));
    EXPECT_FALSE(lock.UnlockRead());
    EXPECT_FALSE(lock.UnlockRead());
    EXPECT_TRUE(lock.UnlockRead());
    EXPECT_FALSE(lock.IsHeld(self));
}

TEST(LockTest, WaitingWriterHoldsNewReadersOff)
{
    CLock lock;
    EXPECT_TRUE(lock.LockRead());

    CLockHolder writer(lock, CLockHolder::Mode::Write);
    writer.Take();
    coralink::testing::GiveOtherThreadsAChance();
    EXPECT_FALSE(writer.Holds());

    CLockHolder lateReader(lock, CLockHolder::Mode::Read);
    lateReader.Take();
    coralink::testing::GiveOtherThreadsAChance();
    EXPECT_FALSE(lateReader.Holds());

    EXPECT_TRUE(lock.UnlockRead());
    ASSERT_TRUE(writer.WaitHolds());
    EXPECT_FALSE(lateReader.Holds());
    CString holders;
    holders.Format(u"*%04x", writer.Id());
    EXPECT_EQ(lock.GetHoldersText(), holders);
    writer.Give();
    EXPECT_TRUE(lateReader.WaitHolds());
    lateReader.Give();
}

TEST(LockTest, GuardsBalanceAndHoldersAreListedInIdOrder)
{
    CLock lock;
    const DWORD self = GetCurrentThreadId();
    {
        CSharedLockGuard outer(lock);
        CSharedLockGuard inner(&lock);
        CLockHolder reader(lock, CLockHolder::Mode::Read);
        reader.Take();
        ASSERT_TRUE(reader.WaitHolds());

        const DWORD low = std::min(self, reader.Id());
        const DWORD high = std::max(self, reader.Id());
        CString expected;
        expected.Format(u"%04x, %04x", low, high);
        EXPECT_EQ(lock.GetHoldersText(), expected);
        reader.Give();
    }
    EXPECT_FALSE(lock.IsHeld(self));
    {
        CExclusiveLockGuard guard(lock);
        EXPECT_TRUE(lock.IsHeldBy(self, true));
    }
    EXPECT_FALSE(lock.IsHeld(self));
    EXPECT_EQ(lock.GetHoldersText(), CString());
}

TEST(LockTest, AbandonedWritersMutexIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CLock lock;
            // A writer that ends without unlocking abandons the writers' mutex.
            std::thread([&lock] { lock.LockWrite(); }).join();
            lock.LockRead();
        },
        "CLock::Block: WAIT_ABANDONED writersMutex tid=[0-9a-f]+ locked: \\*[0-9a-f]+");
}
