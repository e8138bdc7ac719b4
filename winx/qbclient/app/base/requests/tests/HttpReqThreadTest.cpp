#include "qbclient/app/base/requests/HttpReqThread.h"

#include "qbclient/core/net/AuthTokenSource.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/net/ServiceEndpoint.h"
#include "qbclient/core/net/tests/LoopbackService.h"
#include "testing/HttpTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using coralink::testing::HttpTestResponse;
using coralink::testing::CLoopbackService;
using coralink::testing::HttpTestServer;

namespace {

class CFixedToken : public IAuthTokenSource {
public:
    std::string GetAuthToken() const override { return "S=s1:U=42:P=token"; }
};

// Records "start <id>" and "end <id> <body>".
class CRecordingHandler : public IHttpDownloadNotificationHandler {
public:
    bool OnDownloadStart(int identifier, const CString&, int) override
    {
        Record("start " + std::to_string(identifier));
        return false;
    }
    void OnDownloadEnd(int identifier, CBuffer& response, const CString&, int) override
    {
        Record("end " + std::to_string(identifier) + " " +
               std::string(reinterpret_cast<const char*>(response.GetData()), response.GetSize()));
    }
    bool WaitFor(const std::string& event)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
        });
    }
    bool Saw(const std::string& prefix)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::any_of(m_events.begin(), m_events.end(),
                           [&](const std::string& event) { return event.rfind(prefix, 0) == 0; });
    }

private:
    void Record(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

class HttpReqThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        HttpTestResponse avatar;
        avatar.body = "png";
        m_server.Route("/avatar", avatar);
        qb::SetServiceEndpoint(std::make_shared<CLoopbackService>("127.0.0.1:" + std::to_string(m_server.Port())));
        qb::SetAuthTokenSource(std::make_shared<CFixedToken>());
    }
    void TearDown() override
    {
        qb::SetAuthTokenSource(nullptr);
        qb::SetServiceEndpoint(nullptr);
    }

    // The Cookie header of the request with this path.
    std::string CookieOf(const std::string& target)
    {
        for (const auto& request : m_server.Requests())
            if (request.target == target)
                return request.Header("Cookie");
        return "<no request>";
    }

    HttpTestServer m_server;
};

}  // namespace

TEST_F(HttpReqThreadTest, AuthCookieGoesOnlyToTheServiceHost)
{
    CRecordingHandler handler;
    CHttpReqThread thread;
    ASSERT_TRUE(thread.Start(&handler));
    const std::string port = std::to_string(m_server.Port());
    thread.AddTask(1, CString(std::string_view("http://127.0.0.1:" + port + "/avatar?own")), 0, true, false);
    ASSERT_TRUE(handler.WaitFor("end 1 png"));
    // Another host (the same server under another name) gets no cookie, but
    // its download still happens.
    thread.AddTask(2, CString(std::string_view("http://localhost:" + port + "/avatar?other")), 0, true, false);
    ASSERT_TRUE(handler.WaitFor("end 2 png"));
    thread.Stop();

    EXPECT_EQ(CookieOf("/avatar?own"), "auth=S=s1:U=42:P=token");
    EXPECT_EQ(CookieOf("/avatar?other"), "");
    for (const auto& request : m_server.Requests())
        EXPECT_FALSE(request.Header("User-Agent").empty());
}

TEST_F(HttpReqThreadTest, WhoMayCarryTheCookie)
{
    const std::string port = std::to_string(m_server.Port());
    qb::SetServiceEndpoint(std::make_shared<CLoopbackService>("127.0.0.1:" + port));
    EXPECT_TRUE(CHttpReqThread::MayCarryAuthCookie(CString(std::string_view("http://127.0.0.1:" + port + "/a"))));
    EXPECT_FALSE(CHttpReqThread::MayCarryAuthCookie(CString(std::string_view("http://127.0.0.1:1/a"))));
    EXPECT_FALSE(CHttpReqThread::MayCarryAuthCookie(CString(std::string_view("http://localhost:" + port + "/a"))));

    class CRemoteService : public IServiceEndpoint {
    public:
        std::string GetServiceHost() const override { return "www.quillbox.test"; }
        std::string GetUserAgent() const override { return "test"; }
    };
    qb::SetServiceEndpoint(std::make_shared<CRemoteService>());
    EXPECT_TRUE(CHttpReqThread::MayCarryAuthCookie(u"https://www.quillbox.test/shard/s1/user/42/photo"));
    EXPECT_TRUE(CHttpReqThread::MayCarryAuthCookie(u"https://WWW.QUILLBOX.TEST:443/photo"));
    EXPECT_FALSE(CHttpReqThread::MayCarryAuthCookie(u"http://www.quillbox.test/photo"));
    EXPECT_FALSE(CHttpReqThread::MayCarryAuthCookie(u"https://www.quillbox.test:8443/photo"));
    EXPECT_FALSE(CHttpReqThread::MayCarryAuthCookie(u"https://avatars.example/www.quillbox.test"));
    EXPECT_FALSE(CHttpReqThread::MayCarryAuthCookie(u"https://www.quillbox.test.evil.example/photo"));

    qb::SetServiceEndpoint(nullptr);
    EXPECT_FALSE(CHttpReqThread::MayCarryAuthCookie(u"https://www.quillbox.test/photo"));
}

TEST_F(HttpReqThreadTest, FailuresGiveNoCallback)
{
    HttpTestResponse missing;
    missing.status = 404;
    missing.reason = "Not Found";
    m_server.Route("/missing", missing);

    CRecordingHandler handler;
    CHttpReqThread thread;
    ASSERT_TRUE(thread.Start(&handler));
    thread.AddTask(7, CString(std::string_view(m_server.Url("/missing"))), 0, false, true);
    ASSERT_TRUE(handler.WaitFor("start 7"));
    // One worker serves one task at a time: once the next task has ended,
    // the failed one is done.
    thread.AddTask(8, CString(std::string_view(m_server.Url("/avatar"))), 0, false, false);
    ASSERT_TRUE(handler.WaitFor("end 8 png"));
    EXPECT_FALSE(handler.Saw("end 7"));
}
