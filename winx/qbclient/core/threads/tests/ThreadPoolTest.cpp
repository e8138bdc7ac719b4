#include "qbclient/core/threads/ThreadPool.h"

#include "testing/Waits.h"
#include "testing/RecordingLogger.h"

#include "platform/Handle.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the items of one test did.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> entries;
    std::set<DWORD> threads;
    std::atomic<int> running{0};
    std::atomic<int> peakRunning{0};
    std::atomic<int> done{0};

    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(entry);
        threads.insert(GetCurrentThreadId());
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
};

struct Item {
    Journal* journal;
    std::string label;
    HANDLE gate = nullptr;  // when set, the item waits for it
};

DWORD RunItem(void* context)
{
    auto* item = static_cast<Item*>(context);
    const int now = ++item->journal->running;
    int peak = item->journal->peakRunning.load();
    while (now > peak && !item->journal->peakRunning.compare_exchange_weak(peak, now)) {
    }
    if (item->gate)
        WaitForSingleObject(item->gate, INFINITE);
    item->journal->Add(item->label + " as " + winx::GetCurrentThreadName().ToUtf8());
    --item->journal->running;
    ++item->journal->done;
    return 0;
}

DWORD ThrowItem(void*)
{
    throw std::runtime_error("no more room");
}

class CRecordingCallback : public IPooledThreadCallback {
public:
    void OnPooledThreadStarted(CPooledThread*) override { ++started; }
    void OnPooledThreadFinished(CPooledThread*) override { ++finished; }
    void OnPooledThreadFinished(CPooledThread* worker, const ThreadPoolWorkItem& item) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        itemsSeen.push_back(CString(worker->GetName()).ToUtf8() + "/" + CString(item.name).ToUtf8());
    }
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::mutex mutex;
    std::vector<std::string> itemsSeen;
};

class CGate {
public:
    CGate() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    HANDLE Get() const { return m_event.Get(); }
    void Open() { SetEvent(m_event.Get()); }

private:
    winx::CHandle m_event;
};

}  // namespace

TEST(ThreadPoolTest, QueuedItemsRunByPriority)
{
    Journal journal;
    CGate gate;
    Item blocker{&journal, "blocker", gate.Get()};
    Item low{&journal, "1"}, high{&journal, "5"}, middle{&journal, "3"};
    CThreadPool pool(nullptr, 1);

    pool.Submit(&RunItem, &blocker, 0, CString());
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.running.load() == 1; }));
    pool.Submit(&RunItem, &low, 1, u"low");
    pool.Submit(&RunItem, &high, 5, u"high");
    pool.Submit(&RunItem, &middle, 3, u"middle");
    EXPECT_EQ(pool.GetQueuedCount(), 3u);
    gate.Open();

    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.done.load() == 4; }));
    const std::vector<std::string> expected{"blocker as threadPoolThread", "5 as high", "3 as middle", "1 as low"};
    EXPECT_EQ(journal.Entries(), expected);
}

TEST(ThreadPoolTest, MaximumBoundsTheWorkers)
{
    Journal journal;
    CGate gate;
    std::vector<Item> items(10, Item{&journal, "item", gate.Get()});
    CThreadPool pool(nullptr, 4);

    for (Item& item : items)
        pool.Submit(&RunItem, &item, 0, CString());
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.running.load() == 4; }));
    EXPECT_EQ(pool.GetWorkerCount(), 4u);
    EXPECT_EQ(pool.GetQueuedCount(), 6u);
    gate.Open();

    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.done.load() == 10; }));
    EXPECT_LE(journal.peakRunning.load(), 4);
    EXPECT_LE(journal.threads.size(), 4u);
}

TEST(ThreadPoolTest, CallbackSeesEachItemUnderItsName)
{
    Journal journal;
    Item named{&journal, "named"}, unnamed{&journal, "unnamed"};
    CRecordingCallback callback;
    {
        CThreadPool pool(&callback, 1);
        pool.Submit(&RunItem, &named, 0, u"syncNotes");
        ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.done.load() == 1; }));
        pool.Submit(&RunItem, &unnamed, 0, CString());
        ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.done.load() == 2; }));
    }
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"named as syncNotes", "unnamed as threadPoolThread"}));
    EXPECT_EQ(callback.itemsSeen, (std::vector<std::string>{"syncNotes/syncNotes", "threadPoolThread/"}));
    EXPECT_EQ(callback.started.load(), 1);
    EXPECT_EQ(callback.finished.load(), 1);
}

TEST(ThreadPoolTest, IdleWorkerIsWokenInsteadOfStartingAnother)
{
    Journal journal;
    Item first{&journal, "first"}, second{&journal, "second"};
    CThreadPool pool(nullptr, 0);

    pool.Submit(&RunItem, &first, 0, CString());
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.done.load() == 1; }));
    ASSERT_EQ(pool.GetWorkerCount(), 1u);
    coralink::testing::GiveOtherThreadsAChance();  // let the worker find the queue empty

    pool.Submit(&RunItem, &second, 0, CString());
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.done.load() == 2; }));
    EXPECT_EQ(journal.threads.size(), 1u);
}

TEST(ThreadPoolTest, ShutdownDropsQueuedItemsAndEndsEveryWorker)
{
    Journal journal;
    CGate gate;
    Item running{&journal, "running", gate.Get()}, queued{&journal, "queued"};
    CThreadPool pool(nullptr, 1);

    pool.Submit(&RunItem, &running, 0, CString());
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.running.load() == 1; }));
    pool.Submit(&RunItem, &queued, 0, CString());

    pool.StopAll();
    EXPECT_EQ(pool.GetQueuedCount(), 0u);
    gate.Open();
    pool.Shutdown();

    EXPECT_EQ(pool.GetWorkerCount(), 0u);
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"running as threadPoolThread"}));
}

TEST(ThreadPoolTest, WorkerEndsWhenIdleAndANewOneTakesLaterWork)
{
    Journal journal;
    Item first{&journal, "first"}, later{&journal, "later"};
    CThreadPool pool(nullptr, 1, 1);

    pool.Submit(&RunItem, &first, 0, CString());
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.done.load() == 1; }));
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return pool.GetWorkerCount() == 0; }));

    pool.Submit(&RunItem, &later, 0, CString());
    EXPECT_TRUE(coralink::testing::WaitUntil([&] { return journal.done.load() == 2; }));
}

TEST(ThreadPoolTest, ThrowingItemIsLoggedAndTheWorkerGoesOn)
{
    coralink::testing::CRecordingLogger logger;
    Journal journal;
    Item after{&journal, "after"};
    CThreadPool pool(nullptr, 1);

    pool.Submit(&ThrowItem, nullptr, 0, u"badItem");
    pool.Submit(&RunItem, &after, 0, CString());

    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.done.load() == 1; }));
    EXPECT_TRUE(logger.Contains("work item badItem ended by an unhandled exception: no more room"));
    EXPECT_EQ(pool.GetWorkerCount(), 1u);
}

TEST(ThreadPoolTest, ItemsSubmittedWhileTheWorkerLeavesAreNeverStranded)
{
    // With an idle limit of one pass, the only worker leaves as soon as it
    // finds the queue empty, so every submit races a leaving worker.
    Journal journal;
    Item item{&journal, "item"};
    CThreadPool pool(nullptr, 1, 1);
    for (int round = 1; round <= 300; ++round) {
        pool.Submit(&RunItem, &item, 0, CString());
        ASSERT_TRUE(coralink::testing::WaitUntil([&] { return journal.done.load() == round; })) << "round " << round;
    }
}
