// Sync polling against the stand-in service: a raised update count starts
// a run through the sync controller, the same count is reported once, and
// failed polls grow the back-off.

#include "qbclient/sync/controller/SyncController.h"
#include "qbclient/sync/controller/SyncPolling.h"

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/api/values/SyncState.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/threads/OnIdleHandler.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(SyncPollingBackoffTest, EachFailureGrowsTheIntervalUpToHalfAnHour)
{
    struct Case {
        DWORD backoff;
        unsigned percent;
        DWORD expected;
    };
    const Case cases[] = {
        {60000, 60, 96000},      // ×1.6
        {60000, 140, 144000},    // ×2.4
        {0, 100, 2000},          // at least one second before growing
        {500, 60, 1600},
        {1500000, 140, 1800000},  // capped at 30 minutes
        {1800000, 60, 1800000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(syncpolling::GrowBackoff(c.backoff, c.percent), c.expected) << c.backoff << " " << c.percent;
}

class CCountingListener : public ISyncPollingNotificationListener {
public:
    void OnSyncPollingChangesExist() override { ++reports; }
    int reports = 0;
};

class SyncPollingTest : public accountsynctest::CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::SYNC_PERIOD), 0));
    }
    void TearDown() override
    {
        Global::Instance().ServicePollingInterval = 0;
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
        CAccountSyncTest::TearDown();
    }
    void StoreBusinessUpdateCount(std::int32_t count)
    {
        qbsync::CSyncState state;
        state.updateCount = count;
        ASSERT_TRUE(qbsync::SaveSyncState(&m_base, state, qbsync::kBusinessSyncState));
    }
    template <class Done>
    bool PumpUntil(Done done)
    {
        for (int round = 0; round < 3000; ++round) {
            CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
            if (done())
                return true;
            Sleep(10);
        }
        return false;
    }
};

TEST_F(SyncPollingTest, ARaisedUpdateCountStartsARunOnce)
{
    service.PutNotebook(accountsynctest::kUserId, Notebook("Inbox"));
    StoreBusinessUpdateCount(0);
    CSyncPolling polling(&m_base);
    CSyncController controller(&m_base);
    CCountingListener counter;
    polling.AddListener(&counter);
    polling.AddListener(&controller);

    SyncPollResult result;
    std::thread([&] { polling.GetThread().CheckForChanges(result); }).join();
    EXPECT_FALSE(result.Failed());
    EXPECT_GT(result.updateCount, 0);
    EXPECT_EQ(counter.reports, 0);  // told on the UI thread only
    ASSERT_TRUE(PumpUntil([&] { return counter.reports == 1; }));
    EXPECT_EQ(polling.GetReportedUpdateCount(), result.updateCount);
    EXPECT_TRUE(controller.IsSyncRunning() || controller.GetStatus() == SyncStatusCompleted);
    ASSERT_TRUE(PumpUntil([&] { return !controller.IsSyncRunning(); }));

    // The same count again: nobody is told.
    SyncPollResult again;
    std::thread([&] { polling.GetThread().CheckForChanges(again); }).join();
    CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
    EXPECT_EQ(again.updateCount, result.updateCount);
    EXPECT_EQ(counter.reports, 1);
    polling.RemoveListener(&controller);
    polling.RemoveListener(&counter);
}

TEST_F(SyncPollingTest, AnAccountWithoutAStoredBusinessStateIsNeverReported)
{
    service.PutNotebook(accountsynctest::kUserId, Notebook("Inbox"));
    CSyncPolling polling(&m_base);
    CCountingListener counter;
    polling.AddListener(&counter);
    SyncPollResult result;
    std::thread([&] { polling.GetThread().CheckForChanges(result); }).join();
    CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
    EXPECT_FALSE(result.Failed());
    EXPECT_EQ(counter.reports, 0);
    polling.RemoveListener(&counter);
}

TEST_F(SyncPollingTest, FailedPollsBackOffAndTheThreadStopsWithTheDatabase)
{
    service.Stop();
    Global::Instance().ServicePollingInterval = 1;
    CSyncPolling polling(&m_base);
    polling.OnBaseOpened();
    ASSERT_TRUE(polling.GetThread().IsRunning());
    const DWORD start = GetTickCount();
    while (polling.GetThread().GetBackoffInterval() < 1600 && GetTickCount() - start < 20000)
        Sleep(50);
    EXPECT_TRUE(polling.GetThread().IsBackoffActive());
    EXPECT_GE(polling.GetThread().GetBackoffInterval(), 1600u);
    EXPECT_LE(polling.GetThread().GetBackoffInterval(), 2400u);
    polling.OnBaseClosing();
    EXPECT_FALSE(polling.GetThread().IsRunning());
}

TEST_F(SyncPollingTest, AStoppedThreadsPollIsCancelledBeforeItReachesTheService)
{
    service.PutNotebook(accountsynctest::kUserId, Notebook("Inbox"));
    CSyncPolling polling(&m_base);
    polling.GetThread().Stop();
    const auto syncStateCalls = [&] {
        std::size_t count = 0;
        for (const auto& request : service.Requests())
            count += std::count(request.methods.begin(), request.methods.end(), "getSyncState");
        return count;
    };
    const std::size_t before = syncStateCalls();
    SyncPollResult result;
    std::thread([&] { polling.GetThread().CheckForChanges(result); }).join();
    EXPECT_TRUE(result.Failed());
    EXPECT_EQ(syncStateCalls(), before);
}

TEST_F(SyncPollingTest, TheThreadEndsByItselfWhenPollingIsDisabled)
{
    Global::Instance().ServicePollingInterval = 0xFFFFFFFF;
    CSyncPolling polling(&m_base);
    polling.OnBaseOpened();
    const DWORD start = GetTickCount();
    while (polling.GetThread().IsRunning() && GetTickCount() - start < 5000)
        Sleep(10);
    EXPECT_FALSE(polling.GetThread().IsRunning());
    polling.OnOptionsChange({u"bDisableAutoSync"});
    EXPECT_FALSE(polling.GetThread().IsRunning());
}

}  // namespace
