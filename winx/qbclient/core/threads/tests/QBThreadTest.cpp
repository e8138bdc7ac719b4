#include "qbclient/core/threads/QBThread.h"

#include "qbclient/core/threads/QBThreadCallback.h"

#include "testing/Waits.h"
#include "testing/RecordingLogger.h"

#include "platform/Handle.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A worker that loops until asked to stop, counting its rounds.
class CCountingWorker : public CQBSimpleThreadImpl<CCountingWorker> {
public:
    CCountingWorker() { SetName(u"countingWorker"); }
    ~CCountingWorker() override { Stop(); }

    DWORD Run()
    {
        threadName = winx::GetCurrentThreadName().ToUtf8();
        while (!IsStopRequested()) {
            ++rounds;
            WaitForStopEvent(INFINITE);
        }
        return 7;
    }

    std::atomic<int> rounds{0};
    std::string threadName;
};

// Stops itself from its own thread.
class CSelfStoppingWorker : public CQBSimpleThreadImpl<CSelfStoppingWorker> {
public:
    ~CSelfStoppingWorker() override { Stop(); }
    void Run() { stopResult = Stop() ? 1 : 0; }
    std::atomic<int> stopResult{-1};
};

// A hand-written worker shaped as the thread base recommends, whose owner
// never stops it: only the base's destructor can tell it to stop.
class CHandWrittenWorker : public CQBThread {
public:
    explicit CHandWrittenWorker(std::shared_ptr<std::atomic<bool>> ended) : m_ended(std::move(ended))
    {
        SetName(u"handWritten");
    }
    bool Start() { return CQBThread::Start(&Proc, this); }

private:
    static DWORD Proc(void* self)
    {
        auto* worker = static_cast<CHandWrittenWorker*>(self);
        const std::shared_ptr<std::atomic<bool>> ended = worker->m_ended;
        while (!worker->IsStopRequested())
            worker->WaitForStopEvent(INFINITE);
        ended->store(true);
        return 0;
    }

    std::shared_ptr<std::atomic<bool>> m_ended;
};

class CRecordingObserver : public IQBThreadCallback {
public:
    void OnQBThreadStarting(DWORD threadId, const char16_t* name) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("start " + CString(name).ToUtf8());
        startId = threadId;
    }
    void OnQBThreadEnding(DWORD threadId, const char16_t* name) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("end " + CString(name).ToUtf8());
        endId = threadId;
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    std::mutex mutex;
    std::vector<std::string> events;
    DWORD startId = 0;
    DWORD endId = 0;
};

// A shared worker that waits for its release event, then ends.
std::atomic<int> g_sharedWorkersAlive{0};
class CSharedWorker : public CQBThreadRefCnt<CSharedWorker> {
public:
    CSharedWorker() : release(CreateEventW(nullptr, TRUE, FALSE, nullptr)) { ++g_sharedWorkersAlive; }
    ~CSharedWorker() override
    {
        --g_sharedWorkersAlive;
    }
    static DWORD Body(void* self)
    {
        WaitForSingleObject(static_cast<CSharedWorker*>(self)->release.Get(), INFINITE);
        return 0;
    }
    winx::CHandle release;
};

DWORD ReadThreadName(void* out)
{
    *static_cast<std::string*>(out) = winx::GetCurrentThreadName().ToUtf8();
    return 0;
}

DWORD Throw(void*)
{
    throw std::runtime_error("disk on fire");
}

}  // namespace

TEST(QBThreadTest, StopOnANeverStartedThreadDoesNothing)
{
    CQBThread thread;
    EXPECT_FALSE(thread.Stop());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetHandle(), nullptr);
}

TEST(QBThreadTest, EmptyNameBecomesCQBThreadAndEndedThreadIsNotStopped)
{
    CQBThread thread;
    std::string seenName;
    ASSERT_TRUE(thread.Start(&ReadThreadName, &seenName));
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return !thread.IsRunning(); }));

    EXPECT_EQ(seenName, "CQBThread");
    EXPECT_EQ(CString(thread.GetName()).ToUtf8(), "CQBThread");
    EXPECT_FALSE(thread.Stop());
    EXPECT_NE(thread.GetHandle(), nullptr);  // closed by the destructor or the next Start

    // A finished thread object starts again.
    ASSERT_TRUE(thread.Start(&ReadThreadName, &seenName));
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return !thread.IsRunning(); }));
}

TEST(QBThreadTest, SimpleWorkerRunsItsBodyUntilStopped)
{
    CCountingWorker worker;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return worker.rounds.load() >= 1; }));
    worker.Wake();
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return worker.rounds.load() >= 2; }));
    EXPECT_TRUE(worker.IsRunning());

    const HANDLE handle = worker.GetHandle();
    EXPECT_TRUE(worker.Stop());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.GetHandle(), nullptr);
    EXPECT_EQ(CloseHandle(handle), FALSE);  // the stop closed it
    EXPECT_EQ(worker.threadName, "countingWorker");
}

TEST(QBThreadTest, StopOnTheWorkerItselfDoesNotWait)
{
    CSelfStoppingWorker worker;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return worker.stopResult.load() != -1; }));
    EXPECT_EQ(worker.stopResult.load(), 1);
    EXPECT_TRUE(worker.IsStopRequested());
}

TEST(QBThreadTest, ObserverIsToldOfStartAndEnd)
{
    auto observer = std::make_shared<CRecordingObserver>();
    SetQBThreadCallback(observer);
    {
        CCountingWorker worker;
        ASSERT_TRUE(worker.Start());
        const DWORD workerId = worker.GetThreadId();
        ASSERT_TRUE(coralink::testing::WaitUntil([&] { return worker.rounds.load() >= 1; }));
        ASSERT_TRUE(worker.Stop());
        EXPECT_EQ(observer->startId, workerId);
        EXPECT_EQ(observer->endId, workerId);
    }
    SetQBThreadCallback({});
    EXPECT_EQ(observer->Events(), (std::vector<std::string>{"start countingWorker", "end countingWorker"}));
}

TEST(QBThreadTest, ExceptionEndsOnlyTheThreadAndIsLogged)
{
    coralink::testing::CRecordingLogger logger;
    auto observer = std::make_shared<CRecordingObserver>();
    SetQBThreadCallback(observer);

    CQBThread thread;
    thread.SetName(u"failingWorker");
    ASSERT_TRUE(thread.Start(&Throw, nullptr));
    ASSERT_TRUE(coralink::testing::WaitUntil([&] { return !thread.IsRunning(); }));
    SetQBThreadCallback({});

    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.GetHandle(), &exitCode));
    EXPECT_EQ(exitCode, CQBThread::kFailedExitCode);
    EXPECT_TRUE(logger.Contains("failingWorker ended by an unhandled exception: disk on fire"));
    EXPECT_EQ(observer->Events(), (std::vector<std::string>{"start failingWorker", "end failingWorker"}));
}

TEST(QBThreadTest, SharedWorkerLivesUntilItsThreadLetsGo)
{
    g_sharedWorkersAlive = 0;
    HANDLE release = nullptr;
    {
        CRefCountPtr<CSharedWorker> worker(new CSharedWorker);
        release = worker->release.Get();
        ASSERT_TRUE(worker->Start(&CSharedWorker::Body, worker.Get()));
        EXPECT_EQ(worker->GetRefCount(), 2);
    }
    // The owner let go; the thread still holds the object.
    EXPECT_EQ(g_sharedWorkersAlive.load(), 1);
    SetEvent(release);
    EXPECT_TRUE(coralink::testing::WaitUntil([] { return g_sharedWorkersAlive.load() == 0; }));
}

TEST(QBThreadTest, TerminateIsRefusedAndTheThreadGoesOn)
{
    coralink::testing::CRecordingLogger logger;
    CCountingWorker worker;
    ASSERT_TRUE(worker.Start());
    worker.Terminate(1);
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_TRUE(logger.Contains("cannot be terminated"));
    EXPECT_TRUE(worker.Stop());
}

TEST(QBThreadTest, DestroyingTheBaseStopsAWorkerItsOwnerNeverStopped)
{
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto worker = std::make_unique<CHandWrittenWorker>(ended);
    ASSERT_TRUE(worker->Start());
    ASSERT_TRUE(worker->IsRunning());

    // Destroyed on a thread of its own, so that a destructor that never
    // returns fails the test instead of hanging it.
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    std::thread([worker = std::move(worker), destroyed]() mutable {
        worker.reset();
        destroyed->store(true);
    }).detach();
    EXPECT_TRUE(coralink::testing::WaitUntil([&] { return destroyed->load(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(ended->load());
}
