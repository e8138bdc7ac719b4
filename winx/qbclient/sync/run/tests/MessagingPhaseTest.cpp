// The messaging phase against the stand-in service and a real database:
// which of the upload and download its flag word lets run, a retry asked
// for by the messaging sync, and a messaging lock held elsewhere.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/messaging/MessagingLock.h"
#include "qbclient/sync/messaging/MessagingSyncHooks.h"
#include "qbclient/sync/run/MessagingPhase.h"

#include "platform/Clock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace accountsynctest;
using qbsync::CSyncMessagingTask;
using qbsync::SyncTaskState;

// Records the calls; the first `retries` downloads ask for a retry.
class CRecordingMessaging : public qbsync::IMessagingSyncHooks {
public:
    std::vector<std::string> calls;
    int retries = 0;

    bool SendMessages(CQBBase&, void*, qbsync::CMessageStoreClient&, DWORD, CUidVector& sent) override
    {
        calls.push_back("send");
        sent.Insert(11);
        return true;
    }
    bool RecvMessages(CQBBase&, void*, qbsync::CMessageStoreClient&, DWORD, CUidVector& received) override
    {
        calls.push_back("recv");
        if (retries > 0) {
            --retries;
            throw qbsync::CSyncException(qbsync::SYNC_EXCEPTION_RETRY);
        }
        received.Insert(22);
        return true;
    }
};

// Holds the messaging lock on a thread of its own until released.
class CLockHolder {
public:
    CLockHolder()
        : m_thread([this] {
              qbsync::CMessagingLockHold hold;
              std::unique_lock<std::mutex> guard(m_mutex);
              m_held = hold.IsHeld();
              m_changed.notify_all();
              m_changed.wait(guard, [this] { return m_release; });
          })
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait(guard, [this] { return m_held.has_value(); });
    }
    ~CLockHolder()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    bool Held() const { return m_held.value_or(false); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<bool> m_held;
    bool m_release = false;
    std::thread m_thread;
};

class MessagingPhaseTest : public CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        qbsync::SetMessagingSyncHooks(&messaging);
    }
    void TearDown() override
    {
        qbsync::SetMessagingSyncHooks(nullptr);
        CAccountSyncTest::TearDown();
    }
    CRefCountPtr<CSyncMessagingTask> RunPhase(DWORD flags)
    {
        CRefCountPtr<CSyncMessagingTask> task(new CSyncMessagingTask(&m_base, nullptr));
        task->m_flags = flags;
        qbsync::GetSyncThreadPool()->Submit(task.Get(), 0, 0);
        EXPECT_EQ(WaitForSingleObject(task->GetDoneEvent(), 60000), WAIT_OBJECT_0);
        return task;
    }

    CRecordingMessaging messaging;
};

TEST_F(MessagingPhaseTest, TheFlagWordChoosesUploadAndDownload)
{
    const struct {
        DWORD flags;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"send", "recv"}},
        {1, {"recv"}},
        {2, {"send"}},
        {3, {}},
    };
    for (const auto& c : cases) {
        messaging.calls.clear();
        const auto task = RunPhase(c.flags);
        EXPECT_EQ(task->GetState(), SyncTaskState::Completed) << c.flags;
        EXPECT_EQ(messaging.calls, c.calls) << c.flags;
        EXPECT_EQ(task->m_sentUids.GetCount(), (c.flags & 1) ? 0u : 1u);
        EXPECT_EQ(task->m_receivedUids.GetCount(), (c.flags & 2) ? 0u : 1u);
    }
}

TEST_F(MessagingPhaseTest, ARetryWaitsThirtySecondsAndTriesAgain)
{
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    messaging.retries = 1;
    const std::uint64_t start = clock.TickCount64();
    const auto task = RunPhase(0);
    EXPECT_EQ(task->GetState(), SyncTaskState::Completed);
    EXPECT_EQ(messaging.calls, (std::vector<std::string>{"send", "recv", "send", "recv"}));
    EXPECT_GE(clock.TickCount64() - start, 30000u);

    messaging.calls.clear();
    messaging.retries = 100;
    EXPECT_EQ(RunPhase(0)->GetState(), SyncTaskState::Failed);
    EXPECT_TRUE(syncLog.AnyLineContains("Messaging resync attempt limit exceeded, terminating"));
    EXPECT_EQ(messaging.calls.size(), 20u);
}

TEST_F(MessagingPhaseTest, ALockHeldElsewhereFailsThePhaseAfterSixtySecondsAndTheRunEnds)
{
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    CLockHolder holder;
    ASSERT_TRUE(holder.Held());

    const std::uint64_t start = clock.TickCount64();
    const auto task = RunPhase(0);
    EXPECT_GE(clock.TickCount64() - start, 60000u);
    EXPECT_NE(task->GetState(), SyncTaskState::Completed);
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_ERROR, "Could not acquire sync messages task mutex lock"));
    EXPECT_TRUE(messaging.calls.empty());

    // In a whole run: the service has message events the database has not.
    service.SetUserMaxMessageEventId(kUserId, 5);
    syncLog.Clear();
    const auto run = RunSync(qbsync::SyncRunMessaging);
    EXPECT_NE(run->GetState(), SyncTaskState::Completed);
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_ERROR, "Could not acquire sync messages task mutex lock"));
    EXPECT_TRUE(messaging.calls.empty());
}

}  // namespace
