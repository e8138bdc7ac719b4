// The loader thread: requests served in queue order, from the override
// file or the stand-in service, and the thread's end after idling.

#include "AccountTestFixture.h"

#include "qbclient/account/bootstrap/BootstrapLoader.h"

#include "qbclient/core/xml/XMLDocument.h"

#include "testing/Waits.h"

#include "platform/Clock.h"

#include <filesystem>
#include <fstream>

using namespace accounttest;
using coralink::testing::WaitUntil;

namespace {

class COrderRecorder final : public IBootstrapControllerLoaderDelegateCallback {
public:
    void OnLoaderDelegateFinished(CBootstrapControllerLoaderDelegate& request) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_finished.push_back(request.GetAddress().ToUtf8() + "=" + std::to_string(request.GetStatus()) + ":" +
                             request.GetResult().GetProfileNamesText().ToUtf8());
    }
    std::vector<std::string> Finished()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_finished;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_finished;
};

class BootstrapLoaderTest : public AccountTest {
protected:
    void TearDown() override
    {
        std::filesystem::remove(CBootstrapLoaderThread::GetOverridePath().ToUtf8());
        AccountTest::TearDown();
    }

    CRefCountPtr<CBootstrapControllerLoaderDelegate> Request(const std::string& address)
    {
        CRefCountPtr<CBootstrapControllerLoaderDelegate> request(
            new CBootstrapControllerLoaderDelegate(CString(address.c_str()), u"en-US", nullptr));
        return request;
    }

    COrderRecorder owner;
};

TEST_F(BootstrapLoaderTest, RequestsAreServedInQueueOrder)
{
    quillbox::orbis::BootstrapInfo answer;
    answer.profiles.resize(3);
    for (int i = 0; i < 3; ++i) {
        answer.profiles[i].name = "P" + std::to_string(i);
        answer.profiles[i].settings.serviceHost = "host" + std::to_string(i);
    }
    service.SetBootstrapInfo(answer);
    const std::string standIn = service.Host() + ":" + std::to_string(service.Port());

    CBootstrapLoaderThread thread(owner);
    auto first = Request(standIn);
    auto second = Request("127.0.0.1:1");  // nobody listens there
    auto third = Request(standIn);
    thread.AddDelegate(first.Get());
    thread.AddDelegate(second.Get());
    thread.AddDelegate(third.Get());
    ASSERT_EQ(WaitForSingleObject(third->GetDoneEvent(), 20000), WAIT_OBJECT_0);
    EXPECT_EQ(owner.Finished(), (std::vector<std::string>{standIn + "=0:P0,P1,P2", "127.0.0.1:1=2:", standIn + "=0:P0,P1,P2"}));
    EXPECT_EQ(CBootstrapLoaderDelegate::GetErrorText(2), u"timeout");
    EXPECT_EQ(CBootstrapLoaderDelegate::GetErrorText(0x57), u"code=57");
    EXPECT_EQ(third->GetResult().GetActiveIndex(), 0u);
}

TEST_F(BootstrapLoaderTest, TheThreadEndsAfterIdlingAndANewRequestStartsItAgain)
{
    std::ofstream(CBootstrapLoaderThread::GetOverridePath().ToUtf8())
        << "<bootstrap_info><profile name=\"Local\"><settings service_host=\"h\"/></profile></bootstrap_info>";
    winx::CManualClock clock(winx::SystemClock().TickCount64(), winx::SystemClock().UnixTimeMs());
    winx::CClockOverride useClock(clock);

    CBootstrapLoaderThread thread(owner);
    auto first = Request("unused.example");
    thread.AddDelegate(first.Get());
    ASSERT_EQ(WaitForSingleObject(first->GetDoneEvent(), 20000), WAIT_OBJECT_0);
    EXPECT_EQ(owner.Finished(), std::vector<std::string>{"unused.example=0:Local"});
    EXPECT_TRUE(service.Requests().empty());

    coralink::testing::GiveOtherThreadsAChance();
    EXPECT_TRUE(thread.IsRunning());
    clock.Advance(CBootstrapLoaderThread::kIdleExitMs + 1);
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));

    auto second = Request("unused.example");
    thread.AddDelegate(second.Get());
    ASSERT_EQ(WaitForSingleObject(second->GetDoneEvent(), 20000), WAIT_OBJECT_0);
    EXPECT_EQ(owner.Finished().size(), 2u);
}

}  // namespace
