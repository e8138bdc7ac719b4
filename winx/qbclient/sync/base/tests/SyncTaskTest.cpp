// The sync pool runs at most four tasks at once, highest priority first;
// task lists wait in batches of 64 and are true only when every task
// completed; Cancel and Shutdown leave no waiter hanging.

#include "qbclient/sync/base/SyncTask.h"

#include "qbclient/sync/base/tests/SyncLogLines.h"

#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using coralink::testing::WaitUntil;
using qbsync::CSyncTask;
using qbsync::CSyncTaskList;
using qbsync::CSyncTaskRun;
using qbsync::CSyncThreadPool;
using qbsync::SyncTaskState;
using syncbasetest::CSyncLogLines;

// A task whose work is a function; true completes it.
class CFunctionTask : public CSyncTask {
public:
    explicit CFunctionTask(std::function<bool()> work, const char16_t* name = u"testTask")
        : CSyncTask(nullptr, nullptr, name), m_work(std::move(work))
    {
    }
    DWORD Run() override
    {
        CSyncTaskRun run(*this, u"CFunctionTask");
        run.Finish(m_work());
        return 0;
    }

private:
    std::function<bool()> m_work;
};

// A gate the blocking tasks wait at until the test opens it.
class CGate {
public:
    CGate() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~CGate() { CloseHandle(m_event); }
    void Open() { SetEvent(m_event); }
    bool Pass() { return WaitForSingleObject(m_event, 20000) == WAIT_OBJECT_0; }

private:
    HANDLE m_event;
};

CRefCountPtr<CSyncTask> MakeTask(std::function<bool()> work)
{
    return CRefCountPtr<CSyncTask>(new CFunctionTask(std::move(work)));
}

TEST(SyncTaskTest, FiveTasksOnAnEmptyPoolStartFourWorkersAndTheFifthRunsLater)
{
    CSyncThreadPool pool;
    CGate gate;
    std::atomic<int> running{0};
    std::vector<CRefCountPtr<CSyncTask>> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.push_back(MakeTask([&] {
            ++running;
            return gate.Pass();
        }));
        pool.Submit(tasks.back().Get(), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return running.load() == 4; }));
    coralink::testing::GiveOtherThreadsAChance();
    EXPECT_EQ(running.load(), 4);
    EXPECT_EQ(pool.GetWorkerCount(), 4u);
    EXPECT_EQ(std::count_if(tasks.begin(), tasks.end(),
                            [](const auto& task) { return task->GetState() == SyncTaskState::Queued; }),
              1);

    gate.Open();
    CSyncTaskList list;
    for (const auto& task : tasks)
        EXPECT_TRUE(list.Add(task.Get()));
    EXPECT_TRUE(list.WaitForAll());
    EXPECT_EQ(running.load(), 5);
}

TEST(SyncTaskTest, APriorityTwoTaskOvertakesQueuedPriorityZeroTasks)
{
    CSyncThreadPool pool;
    CGate first;  // frees one worker, which then takes the best item
    CGate gate;
    std::atomic<int> blocked{0};
    std::mutex orderLock;
    std::vector<std::string> order;
    CSyncTaskList list;
    const auto submit = [&](std::function<bool()> work, int priority) {
        CRefCountPtr<CSyncTask> task = MakeTask(std::move(work));
        list.Add(task.Get());
        pool.Submit(task.Get(), 0, priority);
    };
    for (int i = 0; i < 4; ++i) {
        CGate* blocker = i == 0 ? &first : &gate;
        submit(
            [&blocked, blocker] {
                ++blocked;
                return blocker->Pass();
            },
            0);
    }
    ASSERT_TRUE(WaitUntil([&] { return blocked.load() == 4; }));
    const auto record = [&](std::string name) {
        return [&, name] {
            std::lock_guard<std::mutex> lock(orderLock);
            order.push_back(name);
            return true;
        };
    };
    submit(record("low 1"), 0);
    submit(record("low 2"), 0);
    submit(record("low 3"), 0);
    submit(record("session token"), 2);

    first.Open();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(orderLock);
        return order.size() == 4;
    }));
    EXPECT_EQ(order.front(), "session token");
    gate.Open();
    EXPECT_TRUE(list.WaitForAll());
}

TEST(SyncTaskTest, WaitForAllWaitsInBatchesOf64AndIsFalseWhenOneTaskFailed)
{
    CSyncThreadPool pool;
    CSyncLogLines log;
    std::vector<CRefCountPtr<CSyncTask>> tasks;
    CSyncTaskList list;
    for (int i = 0; i < 130; ++i) {
        tasks.push_back(MakeTask([] { return true; }));
        ASSERT_TRUE(list.Add(tasks.back().Get()));
        pool.Submit(tasks.back().Get(), 0);
    }
    EXPECT_TRUE(list.WaitForAll());
    EXPECT_EQ(log.Containing("CSyncTaskList::WaitForAll: "),
              (std::vector<std::string>{"CSyncTaskList::WaitForAll: 64 tasks",
                                        "CSyncTaskList::WaitForAll: 64 tasks done, result: 0",
                                        "CSyncTaskList::WaitForAll: 64 tasks",
                                        "CSyncTaskList::WaitForAll: 64 tasks done, result: 0",
                                        "CSyncTaskList::WaitForAll: 2 tasks",
                                        "CSyncTaskList::WaitForAll: 2 tasks done, result: 0"}));
    EXPECT_EQ(log.Containing("[SyncTask] "),
              (std::vector<std::string>{"[SyncTask] Waiting for 130 sync tasks",
                                        "[SyncTask] Done waiting for 130 sync tasks"}));

    // One failure among many makes the whole wait false, after all ended.
    CSyncTaskList mixed;
    for (int i = 0; i < 70; ++i) {
        CRefCountPtr<CSyncTask> task = MakeTask([i] { return i != 66; });
        mixed.Add(task.Get());
        pool.Submit(task.Get(), 0);
    }
    EXPECT_FALSE(mixed.WaitForAll());
    size_t failed = 0;
    for (const auto& task : mixed.GetTasks()) {
        EXPECT_NE(task->GetState(), SyncTaskState::Running);
        failed += task->GetState() == SyncTaskState::Failed;
    }
    EXPECT_EQ(failed, 1u);
}

TEST(SyncTaskTest, ListsTakeATaskOnceAndAnEmptyListWaitsForNothing)
{
    CSyncLogLines log;
    CSyncTaskList list;
    EXPECT_TRUE(list.WaitForAll());
    EXPECT_TRUE(log.Lines().empty());

    CRefCountPtr<CSyncTask> task = MakeTask([] { return true; });
    EXPECT_TRUE(list.Add(task.Get()));
    EXPECT_FALSE(list.Add(task.Get()));
    EXPECT_EQ(task->GetRefCount(), 2);
    list.ReleaseAll();
    EXPECT_EQ(task->GetRefCount(), 1);
}

TEST(SyncTaskTest, ARunThatThrowsStillSignalsItsEndAsNotCompleted)
{
    CSyncThreadPool pool;
    CSyncTaskList list;
    CRefCountPtr<CSyncTask> task = MakeTask([]() -> bool { throw std::runtime_error("lost the connection"); });
    list.Add(task.Get());
    pool.Submit(task.Get(), 0);
    EXPECT_FALSE(list.WaitForAll());
    EXPECT_EQ(task->GetState(), SyncTaskState::Running);
    // The pool's and the run's references go right after the done event.
    EXPECT_TRUE(WaitUntil([&] { return task->GetRefCount() == 2; }));
}

TEST(SyncTaskTest, ShutdownEndsQueuedTasksNotCompletedAndLeavesNoWaiterHanging)
{
    auto pool = std::make_unique<CSyncThreadPool>();
    CGate gate;
    std::atomic<int> started{0};
    CSyncTaskList running;
    CSyncTaskList queued;
    for (int i = 0; i < 4; ++i) {
        CRefCountPtr<CSyncTask> task = MakeTask([&] {
            ++started;
            return gate.Pass();
        });
        running.Add(task.Get());
        pool->Submit(task.Get(), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return started.load() == 4; }));
    std::atomic<bool> ranQueued{false};
    for (int i = 0; i < 3; ++i) {
        CRefCountPtr<CSyncTask> task = MakeTask([&] {
            ranQueued = true;
            return true;
        });
        queued.Add(task.Get());
        pool->Submit(task.Get(), 0);
    }

    std::atomic<bool> shutDown{false};
    std::thread closer([&] {
        pool->Shutdown();
        shutDown = true;
    });
    // The queued tasks end at once; the running ones finish their item.
    EXPECT_FALSE(queued.WaitForAll());
    for (const auto& task : queued.GetTasks()) {
        EXPECT_EQ(task->GetState(), SyncTaskState::Queued);
        // The list's and this copy's: the pool's goes right after the event.
        EXPECT_TRUE(WaitUntil([&] { return task->GetRefCount() == 2; }));
    }
    coralink::testing::GiveOtherThreadsAChance();
    EXPECT_FALSE(shutDown.load());
    gate.Open();
    closer.join();
    EXPECT_TRUE(shutDown.load());
    EXPECT_EQ(pool->GetWorkerCount(), 0u);
    EXPECT_TRUE(running.WaitForAll());
    EXPECT_FALSE(ranQueued.load());
}

}  // namespace
