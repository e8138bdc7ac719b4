#include "qbclient/core/net/CommonRequestBase.h"

#include "qbclient/core/net/AuthTokenSource.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/net/ServiceEndpoint.h"
#include "testing/HttpTestServer.h"

#include "testing/RecordingLogger.h"

#include <gtest/gtest.h>

#include <vector>

using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;

namespace {

class LoopbackEndpoint : public IServiceEndpoint {
public:
    explicit LoopbackEndpoint(std::string host) : m_host(std::move(host)) {}
    std::string GetServiceHost() const override { return m_host; }
    std::string GetUserAgent() const override { return "Coralink/10.2.0 (Linux; test)"; }
    std::string GetServiceScheme() const override { return "http"; }

private:
    std::string m_host;
};

class FixedToken : public IAuthTokenSource {
public:
    std::string GetAuthToken() const override { return "S=s1:U=42:E=abc"; }
};

// Keeps the lines of the error level.
class TestRequest : public CommonRequestBase {
public:
    TestRequest(int type, const char16_t* path) : CommonRequestBase(type) { m_path = path; }
    bool HandleResponse() override { return m_statusCode == 200; }

    void SetBody(const CString& body) { m_body = body; }
    void AddCookie(const CString& name, const CString& value) { m_cookies[name] = value; }
    void PresetHeader(const CString& name, const CString& value) { m_headers[name] = value; }
};

class CommonRequestBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        qb::SetServiceEndpoint(std::make_shared<LoopbackEndpoint>("127.0.0.1:" + std::to_string(server.Port())));
        qb::SetAuthTokenSource(std::make_shared<FixedToken>());
    }
    void TearDown() override
    {
        qb::SetServiceEndpoint(nullptr);
        qb::SetAuthTokenSource(nullptr);
    }

    HttpTestServer server;
    coralink::testing::CRecordingLogger log;
    std::vector<CString> ErrorLines() const { return log.Lines(LOG_LEVEL_ERROR); }
};

TEST_F(CommonRequestBaseTest, SendsTheStandardHeadersBodyAndCookies)
{
    HttpTestResponse answer;
    answer.body = "{\"result\":1}";
    server.Route("/api/v1/history", answer);

    TestRequest request(CommonRequestBase::kRequestTypePost, u"/api/v1/history?note=n1");
    request.SetBody(u"{\"guid\":\"n1\"}");
    request.PresetHeader(u"auth", u"stale-token");
    request.AddCookie(u"clientType", u"desktop");
    ASSERT_TRUE(request.Request());
    EXPECT_TRUE(request.HandleResponse());
    EXPECT_EQ(request.GetStatusCode(), 200u);
    EXPECT_EQ(request.GetResponseText(), u"{\"result\":1}");
    EXPECT_EQ(request.GetUrl(), CString(std::string_view(server.Url("/api/v1/history?note=n1"))));

    ASSERT_EQ(server.Requests().size(), 1u);
    const auto seen = server.Requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/api/v1/history?note=n1");
    EXPECT_EQ(seen.Header("auth"), "S=s1:U=42:E=abc");  // the subclass's own value was replaced
    EXPECT_EQ(seen.Header("User-Agent"), "Coralink/10.2.0 (Linux; test)");
    EXPECT_EQ(seen.Header("Content-Type"), "application/json");
    EXPECT_EQ(seen.Header("Cache-Control"), "no-cache");
    EXPECT_EQ(seen.Header("If-Modified-Since"), "0");
    EXPECT_EQ(seen.Header("Cookie"), "clientType=desktop");
    EXPECT_EQ(seen.body, "{\"guid\":\"n1\"}");
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(CommonRequestBaseTest, RequestTypeChoosesTheMethod)
{
    server.Route("/m", HttpTestResponse{});
    const struct {
        int type;
        const char* method;
    } rows[] = {{1, "GET"}, {2, "PUT"}, {3, "POST"}, {0, "POST"}, {7, "POST"}};
    for (const auto& row : rows) {
        TestRequest request(row.type, u"/m");
        EXPECT_EQ(request.GetMethod(), CString(row.method));
        ASSERT_TRUE(request.Request());
        EXPECT_EQ(server.Requests().back().method, row.method);
    }
}

TEST_F(CommonRequestBaseTest, AnythingButTwoHundredFailsAndIsLoggedWithoutTheQuery)
{
    HttpTestResponse created;
    created.status = 201;
    created.reason = "Created";
    created.body = "{}";
    server.Route("/created", created);

    const struct {
        const char16_t* path;
        DWORD status;
    } rows[] = {{u"/missing?token=secret", 404}, {u"/created?token=secret", 201}};
    for (const auto& row : rows) {
        log.Clear();
        TestRequest request(CommonRequestBase::kRequestTypeGet, row.path);
        EXPECT_FALSE(request.Request());
        EXPECT_EQ(request.GetStatusCode(), row.status);
        EXPECT_TRUE(request.GetResponseText().IsEmpty());
        const CString path = CString(row.path).Left(CString(row.path).Find(u'?'));
        const auto lines = ErrorLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], CString(u"* request: ") + CString(std::string_view(server.Url(""))) + path);
        EXPECT_EQ(lines[1], CString(u"* status: ") + CString(std::to_string(row.status).c_str()));
    }
}

TEST_F(CommonRequestBaseTest, APathCanNeverExtendTheHost)
{
    server.Route("/@evil.example/x", HttpTestResponse{});
    TestRequest request(CommonRequestBase::kRequestTypeGet, u"@evil.example/x");
    ASSERT_TRUE(request.Request());
    EXPECT_EQ(request.GetUrl(), CString(std::string_view(server.Url("/@evil.example/x"))));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(CommonRequestBaseTest, WithoutAServiceTheOpenFailsAndIsLogged)
{
    qb::SetServiceEndpoint(nullptr);
    TestRequest request(CommonRequestBase::kRequestTypePut, u"/x");
    EXPECT_FALSE(request.Request());
    EXPECT_EQ(request.GetStatusCode(), 0u);
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Find(u"CommonRequestBase::Request: Failed: method:PUT error: 80072ee5"), 0);
    EXPECT_EQ(lines[1], u"* request: https:///x");
}

}  // namespace
