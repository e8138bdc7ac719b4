// The database writer: tasks run once each on its one thread; a busy
// database is retried ten times with a line per attempt, any other failure
// and a stop are not; the thread ends after 15 idle seconds and comes back
// with the next task; a closing database ends the queued tasks.

#include "qbclient/sync/base/SyncBaseWriter.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/tests/SyncLogLines.h"

#include "testing/Waits.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/items/TranCallback.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

using coralink::testing::WaitUntil;
using qbsync::CSyncBaseWriter;
using qbsync::CSyncBaseWriterTask;
using qbsync::CSyncBaseWriterTaskList;
using qbsync::SyncTaskState;
using syncbasetest::CSyncLogLines;

// Stands in for another writer of the database: every commit it watches
// fails, leaving the error a busy database leaves (or any other).
class CFailingCommit : public ITranCallback {
public:
    explicit CFailingCommit(DWORD error) : m_error(error) {}
    void OnTranCommitting(CTran* tran, DWORD) override { tran->SetCancelled(); }
    void OnTranProgress(CTran*, UINT, UINT, UINT) override {}
    void OnTranCommitted(CTran*, DWORD) override {}
    void OnCommitFailed(CTran*, DWORD, DWORD_PTR) override { CBaseLastError::SetError(m_error); }

private:
    DWORD m_error;
};

// Stores one named item per execution; with a failing commit, fails.
class CItemWriterTask : public CSyncBaseWriterTask {
public:
    CItemWriterTask(CQBBase& base, const char16_t* title, ITranCallback* failing = nullptr)
        : CSyncBaseWriterTask(&base, nullptr, u"itemWriterTask"), m_title(title), m_failing(failing)
    {
    }
    std::atomic<int> executions{0};
    std::function<void()> beforeStore;

    bool Execute() override
    {
        ++executions;
        if (beforeStore)
            beforeStore();
        CSharedLockGuard hold(&m_pBase->GetLock());
        CTran tran(m_pBase, nullptr, m_failing);
        CItem* item = tran.CreateItem(GUID_NULL, 2);
        if (!item || !item->AddTextAttr(0, m_title))
            return false;
        qbsync::SyncProgressStep(1);
        m_writtenUids.Insert(item->GetUid());
        return Commit(tran, u"CItemWriterTask::Execute", 0);
    }

private:
    const char16_t* m_title;
    ITranCallback* m_failing;
};

class SyncBaseWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), QBBASE_OPEN_CREATE)); }
    void TearDown() override
    {
        m_writer.reset();
        m_base.Close();
        qbsync::SyncContext().m_stop = false;
    }

    CRefCountPtr<CItemWriterTask> NewTask(const char16_t* title, ITranCallback* failing = nullptr)
    {
        return CRefCountPtr<CItemWriterTask>(new CItemWriterTask(m_base, title, failing));
    }

    // Runs the task on the writer and waits for it.
    bool RunOne(CItemWriterTask* task)
    {
        CSyncBaseWriterTaskList list;
        list.Add(task);
        EXPECT_TRUE(m_writer->AddTask(task, 7));
        return list.WaitForAll();
    }

    CQBBase m_base;
    std::unique_ptr<CSyncBaseWriter> m_writer = std::make_unique<CSyncBaseWriter>();
};

TEST_F(SyncBaseWriterTest, ATaskAddedTwiceBeforeItRunsRunsOnce)
{
    CRefCountPtr<CItemWriterTask> blocker = NewTask(u"first");
    CRefCountPtr<CItemWriterTask> twice = NewTask(u"twice");
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> running{false};
    blocker->beforeStore = [&] {
        running = true;
        WaitForSingleObject(gate, 20000);
    };
    CSyncBaseWriterTaskList list;
    list.Add(blocker.Get());
    list.Add(twice.Get());
    ASSERT_TRUE(m_writer->AddTask(blocker.Get(), 1));
    ASSERT_TRUE(WaitUntil([&] { return running.load(); }));
    ASSERT_TRUE(m_writer->AddTask(twice.Get(), 1));
    ASSERT_TRUE(m_writer->AddTask(twice.Get(), 1));
    EXPECT_EQ(m_writer->GetQueuedCount(), 1u);  // the blocker runs, the other waits once
    SetEvent(gate);
    EXPECT_TRUE(list.WaitForAll());
    CloseHandle(gate);
    EXPECT_EQ(twice->executions.load(), 1);
    EXPECT_EQ(twice->GetState(), SyncTaskState::Completed);

    CUidVector written;
    list.CollectWrittenUids(written);
    ASSERT_EQ(written.GetCount(), 2u);
    EXPECT_EQ(m_base.GetItemNameString(written[1], false), CString(u"twice"));
}

TEST_F(SyncBaseWriterTest, ABusyDatabaseIsTriedTenTimesAndOtherFailuresOnce)
{
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    CSyncLogLines log(qbsync::SYNC_LOG_INFO);

    CFailingCommit busy(BaseError::CANT_OBTAIN_LOCK);
    CRefCountPtr<CItemWriterTask> retried = NewTask(u"busy", &busy);
    const ULONGLONG before = GetTickCount64();
    EXPECT_FALSE(RunOne(retried.Get()));
    EXPECT_EQ(retried->executions.load(), 10);
    EXPECT_EQ(retried->GetState(), SyncTaskState::Failed);
    EXPECT_EQ(retried->GetLastBaseError(), static_cast<DWORD>(BaseError::CANT_OBTAIN_LOCK));
    EXPECT_EQ(GetTickCount64() - before, 10000u);  // a pause of a second after each failure
    std::vector<std::string> expected;
    for (int n = 1; n <= 10; ++n)
        expected.push_back("[BaseWriter] Retrying database transaction, attempt " + std::to_string(n) + " of 10");
    EXPECT_EQ(log.Containing("[BaseWriter] Retrying"), expected);
    EXPECT_EQ(log.Containing("Cannot commit transaction").front(),
              "Cannot commit transaction \"CItemWriterTask::Execute\", error: CANT_OBTAIN_LOCK");

    CFailingCommit broken(BaseError::INVALID_PARAM);
    CRefCountPtr<CItemWriterTask> once = NewTask(u"broken", &broken);
    EXPECT_FALSE(RunOne(once.Get()));
    EXPECT_EQ(once->executions.load(), 1);
    EXPECT_EQ(once->GetState(), SyncTaskState::Failed);
}

TEST_F(SyncBaseWriterTest, AStopRequestEndsATaskWithoutRetry)
{
    CRefCountPtr<CItemWriterTask> stopped = NewTask(u"stopped");
    stopped->beforeStore = [] { qbsync::SyncContext().m_stop = true; };
    EXPECT_FALSE(RunOne(stopped.Get()));
    EXPECT_EQ(stopped->executions.load(), 1);
    EXPECT_EQ(stopped->GetState(), SyncTaskState::Failed);
    EXPECT_TRUE(stopped->m_writtenUids.IsEmpty());
}

TEST_F(SyncBaseWriterTest, TheThreadEndsAfterFifteenIdleSecondsAndTheNextTaskStartsItAgain)
{
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    CSyncLogLines log;
    CRefCountPtr<CItemWriterTask> first = NewTask(u"first");
    ASSERT_TRUE(RunOne(first.Get()));
    EXPECT_TRUE(m_writer->IsRunning());
    EXPECT_EQ(m_writer->GetName(), CString(u"syncBaseWriterThread"));

    clock.Advance(15000);
    coralink::testing::GiveOtherThreadsAChance();
    EXPECT_TRUE(m_writer->IsRunning());
    clock.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return !m_writer->IsRunning(); }));
    EXPECT_EQ(log.Containing("CSyncBaseWriter::Run: exiting idle worker thread").size(), 1u);

    CRefCountPtr<CItemWriterTask> second = NewTask(u"second");
    EXPECT_TRUE(RunOne(second.Get()));
    EXPECT_EQ(log.Containing("CSyncBaseWriter::Run: STARTING").size(), 2u);
}

TEST_F(SyncBaseWriterTest, WaitForAllWaitsInBatchesOf64)
{
    CSyncLogLines log;
    std::vector<CRefCountPtr<CItemWriterTask>> tasks;
    CSyncBaseWriterTaskList list;
    EXPECT_TRUE(list.WaitForAll());
    EXPECT_TRUE(log.Containing("[BaseWriter]").empty());
    for (int i = 0; i < 130; ++i) {
        tasks.push_back(NewTask(u"many"));
        list.Add(tasks.back().Get());
        m_writer->AddTask(tasks.back().Get(), 0);
    }
    EXPECT_TRUE(list.WaitForAll());
    std::vector<std::string> batches;
    for (const std::string& line : log.Containing("CSyncBaseWriterTaskList::WaitForAll: ")) {
        if (line.find("done") == std::string::npos)
            batches.push_back(line);
    }
    EXPECT_EQ(batches, (std::vector<std::string>{"CSyncBaseWriterTaskList::WaitForAll: 64 tasks",
                                                 "CSyncBaseWriterTaskList::WaitForAll: 64 tasks",
                                                 "CSyncBaseWriterTaskList::WaitForAll: 2 tasks"}));
    EXPECT_EQ(log.Containing("[BaseWriter] Waiting for 130 base writer tasks done").size(), 1u);
}

TEST_F(SyncBaseWriterTest, ClosingTheDatabaseEndsTheQueuedTasksAndTheThread)
{
    CRefCountPtr<CItemWriterTask> blocker = NewTask(u"blocker");
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> running{false};
    blocker->beforeStore = [&] {
        running = true;
        WaitForSingleObject(gate, 20000);
    };
    CRefCountPtr<CItemWriterTask> queued = NewTask(u"queued");
    CSyncBaseWriterTaskList list;
    list.Add(queued.Get());
    ASSERT_TRUE(m_writer->AddTask(blocker.Get(), 0));
    ASSERT_TRUE(WaitUntil([&] { return running.load(); }));
    ASSERT_TRUE(m_writer->AddTask(queued.Get(), 0));

    // The close waits for other threads' connections: this thread's goes first.
    m_base.GetConnectionMgr().ReleaseThreadConnection();
    std::thread closer([&] { EXPECT_TRUE(m_base.Close()); });
    // The queued task ends at once, not completed; the close waits for the
    // running one.
    EXPECT_FALSE(list.WaitForAll());
    EXPECT_EQ(queued->GetState(), SyncTaskState::Failed);
    EXPECT_EQ(queued->executions.load(), 0);
    SetEvent(gate);
    closer.join();
    CloseHandle(gate);
    EXPECT_FALSE(m_writer->IsRunning());
    EXPECT_EQ(blocker->GetState(), SyncTaskState::Completed);
}

}  // namespace
