#include "qbclient/core/threads/OnIdleHandler.h"

#include "testing/Waits.h"
#include "testing/InChildProcess.h"

#include "platform/Handle.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what ran, where, and whether it was freed.
struct Trace {
    std::vector<std::string> ran;
    std::vector<DWORD> threads;
    int freed = 0;
};

class CTracedCall : public COnIdleDPC {
public:
    CTracedCall(Trace& trace, std::string name) : COnIdleDPC(u"TracedCall"), m_trace(trace), m_name(std::move(name)) {}
    ~CTracedCall() override { ++m_trace.freed; }
    void Execute() override
    {
        m_trace.ran.push_back(m_name);
        m_trace.threads.push_back(GetCurrentThreadId());
    }

private:
    Trace& m_trace;
    std::string m_name;
};

COnIdleHandler& Handler()
{
    return *CSingletonT<COnIdleHandler>::Instance();
}

// Counts the loop's idle passes, so a worker can tell the loop went idle.
class CIdlePassCounter : public CIdleHandler {
public:
    BOOL OnIdle() override
    {
        ++passes;
        return FALSE;
    }
    std::atomic<int> passes{0};
};

}  // namespace

TEST(OnIdleHandlerTest, WorkerCallsRunOnTheLoopThreadInQueueOrder)
{
    CMessageLoop loop;
    CIdlePassCounter counter;
    loop.AddIdleHandler(&counter);
    COnIdleDrain drain;
    Trace trace;

    // Three workers queue one after the other once the loop has gone idle
    // and waits: nothing but the queue can wake it. The last call ends it.
    std::thread producer([&] {
        ASSERT_TRUE(coralink::testing::WaitUntil([&] { return counter.passes.load() > 0; }));
        coralink::testing::GiveOtherThreadsAChance();
        for (const char* name : {"A", "B"}) {
            std::thread worker([&trace, name] { Handler().QueueDPC(new CTracedCall(trace, name)); });
            worker.join();
        }
        std::thread last([&trace] {
            QueueOnIdle([&trace] {
                trace.ran.push_back("C");
                trace.threads.push_back(GetCurrentThreadId());
                PostQuitMessage(0);
            });
        });
        last.join();
    });
    // A hang must fail the test, not the run: a late quit with another code.
    const DWORD loopThread = GetCurrentThreadId();
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        if (!coralink::testing::WaitUntil([&] { return finished.load(); }, std::chrono::seconds(30)))
            winx::PostCallToThread(loopThread, [] { PostQuitMessage(99); });
    });

    const int exitCode = loop.Run();
    finished = true;
    producer.join();
    watchdog.join();
    loop.RemoveIdleHandler(&counter);

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(trace.ran, (std::vector<std::string>{"A", "B", "C"}));
    for (DWORD thread : trace.threads)
        EXPECT_EQ(thread, loopThread);
    EXPECT_EQ(trace.freed, 2);
    EXPECT_EQ(Handler().GetPendingCount(), 0u);
}

TEST(OnIdleHandlerTest, CallQueuedByARunningCallRunsInTheSameDrain)
{
    Trace trace;
    Handler().QueueDPC(new COnIdleLambda([&trace] {
        trace.ran.push_back("first");
        Handler().QueueDPC(new CTracedCall(trace, "second"));
    }));

    Handler().ExecuteAll();

    EXPECT_EQ(trace.ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(trace.freed, 1);
}

TEST(OnIdleHandlerTest, ProducerReferenceKeepsTheCallAlive)
{
    Trace trace;
    auto* call = new CTracedCall(trace, "kept");
    call->AddRef();
    Handler().QueueDPC(call);

    Handler().ExecuteAll();
    EXPECT_EQ(trace.ran, (std::vector<std::string>{"kept"}));
    EXPECT_EQ(trace.freed, 0);

    call->Release();
    EXPECT_EQ(trace.freed, 1);
}

TEST(OnIdleHandlerTest, PendingCallsAtShutdownAreReleasedNotRun)
{
    coralink::testing::ExpectInChildProcess([] {
        Trace trace;
        Handler().QueueDPC(new CTracedCall(trace, "one"));
        Handler().QueueDPC(new CTracedCall(trace, "two"));

        RunAtExitList();

        EXPECT_TRUE(trace.ran.empty());
        EXPECT_EQ(trace.freed, 2);
        EXPECT_EQ(CSingletonT<COnIdleHandler>::Peek(), nullptr);

        // Queuing after shutdown frees the call instead of running it later.
        EXPECT_FALSE(QueueOnIdle(new CTracedCall(trace, "late")));
        EXPECT_EQ(trace.freed, 3);
    });
}

TEST(OnIdleHandlerTest, DrainRunsNothingWhileItsSkipEventIsSet)
{
    const winx::CHandle terminating(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    ASSERT_NE(terminating.Get(), nullptr);
    Trace trace;
    {
        COnIdleDrain drain(terminating.Get());
        Handler().QueueDPC(new CTracedCall(trace, "waits"));

        EXPECT_FALSE(drain.OnIdle());
        EXPECT_TRUE(trace.ran.empty());

        ResetEvent(terminating.Get());
        EXPECT_FALSE(drain.OnIdle());
        EXPECT_EQ(trace.ran, (std::vector<std::string>{"waits"}));
    }
}
