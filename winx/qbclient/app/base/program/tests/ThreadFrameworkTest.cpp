#include "qbclient/app/base/program/ThreadFramework.h"

#include "qbclient/core/lifetime/Singleton.h"
#include "testing/InChildProcess.h"

#include <gtest/gtest.h>

#include <memory>

using namespace TFramework;

namespace {

// A task whose callable records a run; `alive` tells whether the task (and
// so its callable) still exists.
CefLambdaTaskPtr MakeTask(bool& ran, std::weak_ptr<int>& alive)
{
    auto token = std::make_shared<int>(0);
    alive = token;
    return CefLambdaTaskPtr(new CefLambdaTask([&ran, token] { ran = true; }));
}

}  // namespace

TEST(ThreadFrameworkTest, EveryPostIsRefusedAndTheTaskReleasedUnrun)
{
    const struct {
        const char* name;
        bool (*post)(CefLambdaTaskPtr);
    } posts[] = {
        {"PostTask", [](CefLambdaTaskPtr task) { return PostTask(7, std::move(task)); }},
        {"PostTask100", [](CefLambdaTaskPtr task) { return PostTask100(std::move(task)); }},
        {"PostDelayedTask", [](CefLambdaTaskPtr task) { return PostDelayedTask(104, std::move(task), 10); }},
        {"PostDelayedTask101", [](CefLambdaTaskPtr task) { return PostDelayedTask101(std::move(task), 0); }},
    };
    for (const auto& post : posts) {
        SCOPED_TRACE(post.name);
        bool ran = false;
        std::weak_ptr<int> alive;
        EXPECT_FALSE(post.post(MakeTask(ran, alive)));
        EXPECT_TRUE(alive.expired()) << "the post held the last reference";
        EXPECT_FALSE(ran);
    }
    EXPECT_FALSE(CThreadFramework::Get().IsRunning());
}

TEST(ThreadFrameworkTest, NullTasksAndNegativeDelaysAreRefused)
{
    EXPECT_FALSE(PostTask(100, CefLambdaTaskPtr()));
    EXPECT_FALSE(CThreadFramework::Get().PostTask(100, nullptr));

    bool ran = false;
    std::weak_ptr<int> alive;
    CefLambdaTaskPtr kept = MakeTask(ran, alive);
    EXPECT_FALSE(PostDelayedTask(101, kept, -1));
    // The caller's own reference keeps the task; it still runs when asked.
    EXPECT_FALSE(alive.expired());
    kept->Execute();
    EXPECT_TRUE(ran);
}

TEST(ThreadFrameworkTest, ShutdownAtExitChangesNothing)
{
    EXPECT_TRUE(CThreadFramework::Get().Shutdown());
    coralink::testing::ExpectInChildProcess([] {
        CThreadFramework::Get();
        RunAtExitList();
        EXPECT_FALSE(CThreadFramework::Get().IsRunning());
        EXPECT_TRUE(CThreadFramework::Get().Shutdown());
        FreeThreadData();
    });
}
