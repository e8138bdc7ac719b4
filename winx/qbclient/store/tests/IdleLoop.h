#pragma once
// Running the test thread's message loop, with the idle-time queue drained
// from it, until the idle calls queued so far have run.

#include "qbclient/core/threads/OnIdleHandler.h"

#include "platform/Thread.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace storetest {

// A loop that hangs is ended with another exit code after 30 s.
inline void RunQueuedIdleCalls()
{
    CMessageLoop loop;
    COnIdleDrain drain;
    QueueOnIdle([] { PostQuitMessage(0); });
    const DWORD loopThread = GetCurrentThreadId();
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        if (!done.wait_for(guard, std::chrono::seconds(30), [&] { return finished; }))
            winx::PostCallToThread(loopThread, [] { PostQuitMessage(99); });
    });
    const int exitCode = loop.Run();
    {
        std::lock_guard guard(lock);
        finished = true;
    }
    done.notify_all();
    watchdog.join();
    EXPECT_EQ(exitCode, 0);
}

}  // namespace storetest
