#include "qbclient/store/notedb/BaseIOThread.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/tests/TranFixture.h"

#include "qbclient/core/lifetime/RefCount.h"

#include "platform/Handle.h"
#include "platform/Thread.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kLongWaitMs = 30000;

template <class Condition>
bool WaitUntil(Condition condition)
{
    return coralink::testing::WaitUntil(condition, std::chrono::seconds(30));
}

// What the tasks saw.
struct Journal {
    std::mutex lock;
    std::vector<std::string> ran;
    std::vector<DWORD> threads;
    std::vector<std::string> threadNames;
};

// Records its run; can wait at a gate and run a step of the test.
class CProbeTask : public CBaseIOThreadTask {
public:
    CProbeTask(Journal& journal, std::string name, HANDLE gate = nullptr)
        : m_journal(journal), m_name(std::move(name)), m_gate(gate), m_started(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    bool WaitStarted() const { return WaitForSingleObject(m_started.Get(), kLongWaitMs) == WAIT_OBJECT_0; }
    std::function<void()> inside;

protected:
    bool ExecuteTask() override
    {
        {
            std::lock_guard guard(m_journal.lock);
            m_journal.ran.push_back(m_name);
            m_journal.threads.push_back(GetCurrentThreadId());
            m_journal.threadNames.push_back(winx::GetCurrentThreadName().ToUtf8());
        }
        SetEvent(m_started.Get());
        if (m_gate)
            WaitForSingleObject(m_gate, kLongWaitMs);
        if (inside)
            inside();
        // The task works on the thread's own connection to the database.
        CBase* database = CBaseController::Peek()->GetDatabase();
        if (!database)
            return true;
        CSQLiteConnectionRef connection(database);
        return connection.Exec(u"SELECT count(*) FROM items");
    }

private:
    Journal& m_journal;
    std::string m_name;
    HANDLE m_gate;
    winx::CHandle m_started;
};

using TaskRef = CRefCountPtr<CProbeTask>;

TaskRef NewTask(Journal& journal, std::string name, HANDLE gate = nullptr)
{
    return TaskRef(new CProbeTask(journal, std::move(name), gate));
}

class BaseIOThreadTest : public storetest::TranFixture {
protected:
    void SetUp() override
    {
        storetest::TranFixture::SetUp();
        CBaseController::Instance()->SetDatabase(&m_base);
        m_thread = CBaseIOThread::Instance();
        m_gate.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    void TearDown() override
    {
        SetEvent(m_gate.Get());
        m_thread->SetStopTimeout(CBaseIOThread::kDefaultStopTimeoutMs);
        m_thread->Stop();
        CBaseController::Instance()->SetDatabase(nullptr);
    }

    bool Queue(const TaskRef& task)
    {
        if (!m_thread->AddTask(task.Get()))
            return false;
        task->MarkWaitedFor();
        return true;
    }

    CBaseIOThread* m_thread = nullptr;
    winx::CHandle m_gate;
    Journal m_journal;
};

}  // namespace

TEST_F(BaseIOThreadTest, TasksRunInOrderOnTheNamedThread)
{
    EXPECT_FALSE(m_thread->IsRunning());
    TaskRef first = NewTask(m_journal, "first");
    TaskRef second = NewTask(m_journal, "second");
    ASSERT_TRUE(Queue(first));
    ASSERT_TRUE(Queue(second));
    ASSERT_TRUE(first->WaitForCompletion(kLongWaitMs));
    ASSERT_TRUE(second->WaitForCompletion(kLongWaitMs));

    EXPECT_EQ(first->GetState(), CBaseIOThreadTask::Done);
    EXPECT_EQ(second->GetState(), CBaseIOThreadTask::Done);
    EXPECT_EQ(m_journal.ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(m_journal.threads.at(0), m_journal.threads.at(1));
    EXPECT_NE(m_journal.threads.at(0), GetCurrentThreadId());
    EXPECT_EQ(m_journal.threadNames.at(0), "baseIOThread");
    EXPECT_TRUE(m_thread->IsRunning());  // it stays while the database is open
}

TEST_F(BaseIOThreadTest, NoTaskIsTakenWhileTheDatabaseCloses)
{
    TaskRef task = NewTask(m_journal, "late");
    {
        CBaseController::CClosingScope closing(*CBaseController::Instance());
        EXPECT_FALSE(m_thread->AddTask(task.Get()));
    }
    EXPECT_EQ(m_thread->GetQueueCount(), 0u);
    EXPECT_EQ(task->GetRefCount(), 1);
    EXPECT_FALSE(m_thread->IsRunning());
}

TEST_F(BaseIOThreadTest, ClosingCancelsQueuedTasksLetsTheRunningOneFinishAndAllowsARestart)
{
    TaskRef running = NewTask(m_journal, "running", m_gate.Get());
    TaskRef queued = NewTask(m_journal, "queued");
    ASSERT_TRUE(Queue(running));
    ASSERT_TRUE(running->WaitStarted());
    ASSERT_TRUE(Queue(queued));

    std::thread closer([] { CBaseController::Instance()->DeliverBaseClosing(); });
    // The queued task's waiter is woken at once, with the task cancelled.
    ASSERT_TRUE(queued->WaitForCompletion(kLongWaitMs));
    EXPECT_EQ(queued->GetState(), CBaseIOThreadTask::Cancelled);
    SetEvent(m_gate.Get());
    closer.join();
    EXPECT_EQ(running->GetState(), CBaseIOThreadTask::Done);
    EXPECT_FALSE(m_thread->IsRunning());
    EXPECT_EQ(m_journal.ran, (std::vector<std::string>{"running"}));

    TaskRef next = NewTask(m_journal, "next");
    ASSERT_TRUE(Queue(next));
    ASSERT_TRUE(next->WaitForCompletion(kLongWaitMs));
    EXPECT_EQ(next->GetState(), CBaseIOThreadTask::Done);
}

TEST_F(BaseIOThreadTest, AStopThatWaitsTooLongGoesOnAndLosesNoTask)
{
    m_thread->SetStopTimeout(20);
    TaskRef stuck = NewTask(m_journal, "stuck", m_gate.Get());
    ASSERT_TRUE(Queue(stuck));
    ASSERT_TRUE(stuck->WaitStarted());

    m_thread->Stop();  // returns although the task still runs
    EXPECT_TRUE(m_thread->IsRunning());
    EXPECT_EQ(stuck->GetState(), CBaseIOThreadTask::WaitedFor);

    // A task queued meanwhile is served before the thread ends.
    TaskRef later = NewTask(m_journal, "later");
    ASSERT_TRUE(Queue(later));
    SetEvent(m_gate.Get());
    ASSERT_TRUE(later->WaitForCompletion(kLongWaitMs));
    EXPECT_EQ(later->GetState(), CBaseIOThreadTask::Done);
    EXPECT_TRUE(WaitUntil([&] { return !m_thread->IsRunning(); }));
}

TEST_F(BaseIOThreadTest, AStopFromInsideATaskDoesNotWaitForItself)
{
    TaskRef stopper = NewTask(m_journal, "stopper");
    stopper->inside = [this] { m_thread->Stop(); };
    ASSERT_TRUE(Queue(stopper));
    ASSERT_TRUE(stopper->WaitForCompletion(kLongWaitMs));
    EXPECT_EQ(stopper->GetState(), CBaseIOThreadTask::Done);
    EXPECT_TRUE(WaitUntil([&] { return !m_thread->IsRunning(); }));
}

TEST_F(BaseIOThreadTest, ATaskNobodyWaitsForOrThatMeetsAClosedDatabaseDoesNotWork)
{
    TaskRef blocker = NewTask(m_journal, "blocker", m_gate.Get());
    ASSERT_TRUE(Queue(blocker));
    ASSERT_TRUE(blocker->WaitStarted());
    {
        TaskRef abandoned = NewTask(m_journal, "abandoned");
        ASSERT_TRUE(m_thread->AddTask(abandoned.Get()));
    }  // its caller gives up its reference
    TaskRef afterClose = NewTask(m_journal, "after close");
    ASSERT_TRUE(Queue(afterClose));
    CBaseController::Instance()->SetDatabase(nullptr);  // no open database any more
    SetEvent(m_gate.Get());
    ASSERT_TRUE(afterClose->WaitForCompletion(kLongWaitMs));
    EXPECT_EQ(afterClose->GetState(), CBaseIOThreadTask::Cancelled);
    EXPECT_EQ(m_journal.ran, (std::vector<std::string>{"blocker"}));
    CBaseController::Instance()->SetDatabase(&m_base);
}
