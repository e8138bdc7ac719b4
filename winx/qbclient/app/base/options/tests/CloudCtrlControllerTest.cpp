#include "qbclient/app/base/options/CloudCtrlController.h"

#include "platform/Clock.h"
#include "qbclient/app/base/identity/BootstrapProfile.h"
#include "qbclient/core/net/ServiceEndpoint.h"
#include "qbclient/core/net/tests/LoopbackService.h"
#include "testing/HttpTestServer.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using coralink::testing::HttpTestRequest;
using coralink::testing::HttpTestResponse;
using coralink::testing::CLoopbackService;
using coralink::testing::HttpTestServer;

namespace {

class CProfile : public IBootstrapProfileSource {
public:
    explicit CProfile(const char16_t* name) : m_name(name) {}
    CString GetActiveProfileName() const override { return m_name; }

private:
    CString m_name;
};

class CRecordingListener : public ICloudConfigChangedNotification {
public:
    void OnCloudConfigChanged(const CCloudConfigChanges& changes) override
    {
        ++calls;
        changes.Get(u"rteHideRepairMenu", repairMenu);
    }
    int calls = 0;
    CString repairMenu;
};

using coralink::testing::WaitUntil;

class CloudCtrlControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        m_server.Route(kDocumentPath, [this](const HttpTestRequest&) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_released.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
            return m_response;
        });
        m_response.body = "{\"rteHideRepairMenu\": \"true\"}";
        qb::SetServiceEndpoint(std::make_shared<CLoopbackService>("127.0.0.1:" + std::to_string(m_server.Port())));
        qb::SetBootstrapProfileSource(std::make_shared<CProfile>(kLocalEditionProfileName));
        m_controller = CSingletonT<CCloudCtrlController>::Instance();
        ASSERT_NE(m_controller, nullptr);
        m_controller->GetConfigInfo().AddListener(&m_listener);
    }
    void TearDown() override
    {
        Release();
        m_controller->Stop();
        m_controller->GetConfigInfo().RemoveListener(&m_listener);
        qb::SetBootstrapProfileSource(nullptr);
        qb::SetServiceEndpoint(nullptr);
    }

    void Hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_released.notify_all();
    }
    // Waits for the running request and applies what it queued, as the
    // user-interface thread's idle pass would.
    void FinishRequest()
    {
        ASSERT_TRUE(WaitUntil([this] { return !m_controller->IsRequestRunning(); }));
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
    }

    static constexpr const char* kDocumentPath = "/configfiles/json/coralink-desktop/default/application";
    HttpTestServer m_server;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = true;
    HttpTestResponse m_response;
    CCloudCtrlController* m_controller = nullptr;
    CRecordingListener m_listener;
};

}  // namespace

TEST_F(CloudCtrlControllerTest, FetchesAtTheFirstChanceThenHourly)
{
    winx::CManualClock clock(0);  // a machine that has just started
    winx::CClockOverride useClock(clock);

    ASSERT_TRUE(m_controller->RequestApolloConfig());
    FinishRequest();
    EXPECT_EQ(m_listener.calls, 1);
    EXPECT_EQ(m_listener.repairMenu, CString(u"true"));
    EXPECT_TRUE(m_controller->GetConfigInfo().IsRepairMenuHidden());

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].Header("If-Modified-Since"), "0");
    EXPECT_FALSE(requests[0].Header("User-Agent").empty());

    // Within the hour nothing is due; after it, the same document comes
    // again and tells nobody.
    clock.Advance(CCloudCtrlController::kRefreshIntervalMs - 1);
    EXPECT_FALSE(m_controller->RequestApolloConfig());
    clock.Advance(1);
    ASSERT_TRUE(m_controller->RequestApolloConfig());
    FinishRequest();
    EXPECT_EQ(m_server.Requests().size(), 2u);
    EXPECT_EQ(m_listener.calls, 1);
}

TEST_F(CloudCtrlControllerTest, AFailedRequestChangesNothingAndIsRetried)
{
    m_response.status = 500;
    m_response.reason = "Internal Server Error";
    ASSERT_TRUE(m_controller->RequestApolloConfig());
    FinishRequest();
    EXPECT_EQ(m_listener.calls, 0);
    EXPECT_FALSE(m_controller->GetConfigInfo().IsRepairMenuHidden());

    m_response.status = 200;
    m_response.reason = "OK";
    ASSERT_TRUE(m_controller->RequestApolloConfig());
    FinishRequest();
    EXPECT_EQ(m_listener.calls, 1);
}

TEST_F(CloudCtrlControllerTest, OneRequestAtATime)
{
    Hold();
    ASSERT_TRUE(m_controller->RequestApolloConfig());
    ASSERT_TRUE(m_server.WaitForRequests(1, std::chrono::seconds(20)));
    EXPECT_FALSE(m_controller->RequestApolloConfig());
    Release();
    FinishRequest();
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(CloudCtrlControllerTest, OnlyTheLocalEditionProfileFetches)
{
    for (const char16_t* profile : {u"Quillbox-china", u"Quillbox", u""}) {
        qb::SetBootstrapProfileSource(std::make_shared<CProfile>(profile));
        EXPECT_FALSE(m_controller->RequestApolloConfig());
        EXPECT_FALSE(IsChinaProfile());
    }
    qb::SetBootstrapProfileSource(nullptr);
    EXPECT_FALSE(m_controller->RequestApolloConfig());
    EXPECT_TRUE(m_server.Requests().empty());
}
