// The transport pool: handing free transports out again, never one that a
// failure made unusable, and the reaper freeing idle transports and ending
// itself, with its intervals read on a test clock.

#include "qbclient/api/wire/TransportPool.h"

#include "qbclient/sync/base/SyncContext.h"

#include "platform/Clock.h"
#include "platform/Http.h"

#include "qbclient/api/tests/StandInFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using apache::thrift::transport::TWinINetHttpClient;
using qbsync::CThriftTransportProvider;
using qbsync::JoinUrlPath;
using qbsync::TransportProvider;

namespace {

// Waits (a bounded while) until the condition holds.
template <class Condition>
bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class TransportPoolTest : public ::testing::Test {
protected:
    standin_test::CSyncLogLines log;
};

TEST_F(TransportPoolTest, HandsOutAFreeTransportAgainAndCreatesWhileItIsHeld)
{
    CThriftTransportProvider& pool = TransportProvider();
    auto first = pool.Get("127.0.0.1", "/orbis/note/s1", 8080);
    auto second = pool.Get("127.0.0.1", "/orbis/note/s1", 8080);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Port(), 8080);

    TWinINetHttpClient* const firstAddress = first.get();
    first->deferFlush_ = true;
    first->statusCode_ = 500;
    first.reset();
    auto again = pool.Get("127.0.0.1", "/orbis/note/s1", 8080);
    EXPECT_EQ(again.get(), firstAddress);
    EXPECT_FALSE(again->deferFlush_);
    EXPECT_EQ(again->statusCode_, 0);
    EXPECT_TRUE(log.AnyLineContains("CThriftTransportProvider::Get: REUSING"));
    EXPECT_TRUE(log.AnyLineContains("CThriftTransportProvider::Get: CREATED"));
    EXPECT_TRUE(log.AnyLineContains("127.0.0.1/orbis/note/s1:8080"));
}

TEST_F(TransportPoolTest, PortZeroIsTheTlsPort)
{
    auto transport = TransportProvider().Get("app.quillbox.com", "/orbis/user", 0);
    EXPECT_EQ(transport->Port(), 443);
    EXPECT_EQ(transport->Url(), "https://app.quillbox.com:443/orbis/user");
}

TEST_F(TransportPoolTest, NeverHandsOutATransportThatFailedBadly)
{
    for (const DWORD error : {ERROR_INTERNET_TIMEOUT, ERROR_INTERNET_INCORRECT_HANDLE_STATE,
                              ERROR_INTERNET_CONNECTION_RESET}) {
        auto failed = TransportProvider().Get("127.0.0.1", "/orbis/user", 9000);
        TWinINetHttpClient* const address = failed.get();
        failed->lastError_ = error;
        failed.reset();
        auto next = TransportProvider().Get("127.0.0.1", "/orbis/user", 9000);
        EXPECT_NE(next.get(), address) << error;
    }
}

TEST_F(TransportPoolTest, WithoutReuseEveryGetCreates)
{
    qbsync::SyncContext().SetReuseConnections(false);
    auto first = TransportProvider().Get("127.0.0.1", "/utility", 9000);
    TWinINetHttpClient* const address = first.get();
    first.reset();
    auto second = TransportProvider().Get("127.0.0.1", "/utility", 9000);
    EXPECT_NE(second.get(), address);
    qbsync::SyncContext().SetReuseConnections(true);
}

TEST_F(TransportPoolTest, ReaperFreesIdleTransportsAndEndsAfterTheLinger)
{
    winx::CManualClock clock;
    winx::CClockOverride overrideClock(clock);
    CThriftTransportProvider& pool = TransportProvider();
    pool.SetTimings({5, 5000, 15000});

    auto held = pool.Get("127.0.0.1", "/orbis/note/s1", 9000);
    auto idle = pool.Get("127.0.0.1", "/orbis/note/s1", 9000);
    std::weak_ptr<TWinINetHttpClient> watchIdle = idle;
    idle.reset();
    EXPECT_TRUE(pool.IsReaperRunning());

    clock.Advance(4000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(watchIdle.expired()) << "idle for less than the limit";

    clock.Advance(1001);
    EXPECT_TRUE(Eventually([&] { return watchIdle.expired(); }));
    EXPECT_EQ(pool.GetPoolSize(), 1u);  // the held one stays
    EXPECT_TRUE(log.AnyLineContains("CThriftTransportProvider::Run: destroying transport"));

    std::weak_ptr<TWinINetHttpClient> watchHeld = held;
    held.reset();
    EXPECT_TRUE(Eventually([&] { return watchHeld.expired(); }));
    EXPECT_TRUE(pool.IsReaperRunning());
    clock.Advance(15001);
    EXPECT_TRUE(Eventually([&] { return !pool.IsReaperRunning(); }));
    EXPECT_TRUE(log.AnyLineContains("CThriftTransportProvider::Run: terminating idle thread"));

    // A new transport starts a new reaper.
    auto later = pool.Get("127.0.0.1", "/orbis/note/s1", 9000);
    EXPECT_TRUE(pool.IsReaperRunning());
    pool.Reset();
}

TEST(JoinUrlPathTest, PutsOneSeparatorBetweenTheParts)
{
    const struct {
        const char* first;
        const char* second;
        const char* joined;
    } cases[] = {
        {"/orbis/note", "s1", "/orbis/note/s1"},
        {"/orbis/note", "/s1", "/orbis/note/s1"},
        {"/orbis/note/", "s1", "/orbis/note/s1"},
        {"/shard/s1", "utility", "/shard/s1/utility"},
        {"", "utility", "utility"},
        {"/shard", "", "/shard"},
        {"/a/", "/b", "/a//b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinUrlPath(c.first, c.second), c.joined) << c.first << " + " << c.second;
}

}  // namespace
