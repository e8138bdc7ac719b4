#include "platform/ThreadAffinity.h"

#include "platform/Window.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ThreadAffinityTest, TheOwnerIsTheThreadThatBuiltTheObject)
{
    const winx::CThreadAffinity affinity;
    EXPECT_TRUE(affinity.IsOwnerThread());
    EXPECT_EQ(affinity.GetOwnerThreadId(), GetCurrentThreadId());

    bool ownerElsewhere = true;
    DWORD otherThread = 0;
    std::thread([&] {
        ownerElsewhere = affinity.IsOwnerThread();
        otherThread = GetCurrentThreadId();
    }).join();
    EXPECT_FALSE(ownerElsewhere);
    EXPECT_NE(affinity.GetOwnerThreadId(), otherThread);
}

TEST(ThreadAffinityDeathTest, AMessageLoopUsedFromAnotherThreadStopsADebugBuild)
{
#ifdef NDEBUG
    GTEST_SKIP() << "release builds do not check thread affinity";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CMessageLoop loop;
    struct CNoIdleWork : CIdleHandler {
        BOOL OnIdle() override { return FALSE; }
    } handler;
    EXPECT_TRUE(loop.AddIdleHandler(&handler));  // its own thread: fine
    EXPECT_DEATH(std::thread([&] { loop.RemoveIdleHandler(&handler); }).join(),
                 "used only on the thread that owns it");
#endif
}
