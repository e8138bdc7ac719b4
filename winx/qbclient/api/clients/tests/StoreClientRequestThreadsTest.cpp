// The request threads of the store connections against the stand-in: the
// order of queued delegates, the start on first use, and the delegates
// left queued when the note database closes.

#include "qbclient/api/clients/StoreClientRequestThreads.h"

#include "qbclient/api/tests/StandInFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

using namespace standin_test;
using qbsync::CUserStoreClient;
using qbsync::CUserStoreClientController;

namespace {

using CUserStoreCall = CFunctionDelegate<qbsync::CUserStoreClientDelegate, CUserStoreClient>;

bool WaitDone(qbsync::CUserStoreClientDelegate& delegate, DWORD milliseconds = 20000)
{
    return WaitForSingleObject(delegate.GetDoneEvent(), milliseconds) == WAIT_OBJECT_0;
}

class StoreClientRequestThreadsTest : public StandInTest {
protected:
    void TearDown() override
    {
        CUserStoreClientController::Instance()->OnBaseClosing();
        StandInTest::TearDown();
    }

    // A delegate that records its turn and asks the service for the user.
    CRefCountPtr<CUserStoreCall> Recording(int number)
    {
        return CRefCountPtr<CUserStoreCall>(new CUserStoreCall([this, number](CUserStoreClient& client) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_order.push_back(number);
            }
            quillbox::orbis::User user;
            client.getUser(user, kAccountToken);
            return user.username == "alice";
        }));
    }

    std::vector<int> Order()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_order;
    }

    std::mutex m_lock;
    std::vector<int> m_order;
};

TEST_F(StoreClientRequestThreadsTest, DelegatesRunOneAtATimeInTheOrderAdded)
{
    auto& thread = CUserStoreClientController::Instance()->GetRequestThread();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    CRefCountPtr<CUserStoreCall> slow(new CUserStoreCall([&, released](CUserStoreClient&) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_order.push_back(0);
        }
        released.wait();
        return true;
    }));
    thread.AddDelegate(slow.Get());
    CRefCountPtr<CUserStoreCall> calls[] = {Recording(1), Recording(2), Recording(3)};
    for (auto& call : calls)
        thread.AddDelegate(call.Get());
    release.set_value();
    for (auto& call : calls) {
        ASSERT_TRUE(WaitDone(*call));
        EXPECT_TRUE(call->GetResult());
    }
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(slow->GetResult());
    EXPECT_EQ(thread.GetName(), CString(u"userStoreClientThread"));
}

TEST_F(StoreClientRequestThreadsTest, DelegatesQueuedAtCloseCompleteWithFalseWithoutRunning)
{
    auto* controller = CUserStoreClientController::Instance();
    auto& thread = controller->GetRequestThread();
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    CRefCountPtr<CUserStoreCall> running(new CUserStoreCall([&, released](CUserStoreClient&) {
        started.set_value();
        released.wait();
        return true;
    }));
    thread.AddDelegate(running.Get());
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    CRefCountPtr<CUserStoreCall> first = Recording(1);
    CRefCountPtr<CUserStoreCall> second = Recording(2);
    thread.AddDelegate(first.Get());
    thread.AddDelegate(second.Get());

    // Closing waits for the running delegate; the queued ones never run.
    std::thread closer([&] { controller->OnBaseClosing(); });
    ASSERT_TRUE(WaitDone(*first));
    ASSERT_TRUE(WaitDone(*second));
    EXPECT_FALSE(first->GetResult());
    EXPECT_FALSE(second->GetResult());
    release.set_value();
    closer.join();
    EXPECT_TRUE(WaitDone(*running));
    EXPECT_TRUE(running->GetResult());
    EXPECT_EQ(first->executed + second->executed, 0);
    EXPECT_FALSE(thread.IsRunning());

    // The next delegate starts the thread again.
    CRefCountPtr<CUserStoreCall> after = Recording(3);
    thread.AddDelegate(after.Get());
    ASSERT_TRUE(WaitDone(*after));
    EXPECT_TRUE(after->GetResult());
}

}  // namespace
