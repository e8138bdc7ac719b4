#include "platform/Http.h"

#include "platform/Error.h"
#include "testing/HttpTestServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using coralink::testing::HttpTestRequest;
using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;

namespace {

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()); }

    HttpTestResponse Respond(int status, std::string reason, std::string body = {})
    {
        HttpTestResponse response;
        response.status = status;
        response.reason = std::move(reason);
        response.body = std::move(body);
        return response;
    }

    // Sends a GET and reads the whole body; the error of the first failure.
    DWORD Get(winx::CHttpRequest& request, const std::string& url, std::string* body = nullptr)
    {
        if (DWORD error = request.Open("GET", url))
            return error;
        if (DWORD error = request.Send())
            return error;
        std::string all;
        char block[4096];
        for (;;) {
            size_t read = 0;
            if (DWORD error = request.Read(block, sizeof(block), read))
                return error;
            if (read == 0)
                break;
            all.append(block, read);
        }
        if (body)
            *body = all;
        return 0;
    }

    HttpTestServer server;
    winx::CHttpSession session{"CoralinkTest/1.0"};
};

TEST_F(HttpTest, LoopbackHosts)
{
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},     {"127.9.8.7", true},   {"localhost", true},  {"LocalHost.", true},
        {"[::1]", true},         {"::1", true},         {"::ffff:127.0.0.1", true},
        {"128.0.0.1", false},    {"10.0.0.1", false},   {"example.com", false},
        {"127.0.0.1.evil.com", false}, {"localhost.evil.com", false}, {"", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(winx::IsLoopbackHost(row.host), row.loopback) << row.host;
}

TEST_F(HttpTest, TransportRulesOfUrls)
{
    const struct {
        const char* url;
        DWORD error;
    } cases[] = {
        {"https://example.com/", 0},
        {"https://example.com:80/", 0},
        {"http://127.0.0.1:8080/a?b=c", 0},
        {"http://localhost/", 0},
        {"http://[::1]:99/", 0},
        {"http://example.com/", ERROR_INTERNET_INVALID_URL},
        {"http://127.0.0.1.evil.com/", ERROR_INTERNET_INVALID_URL},
        {"ftp://127.0.0.1/file", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"no url at all", ERROR_INTERNET_INVALID_URL},
        {"https:///no-host", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& row : cases)
        EXPECT_EQ(winx::CheckRequestUrl(row.url), row.error) << row.url;
}

TEST_F(HttpTest, PlainHttpToAnOutsideHostIsRefusedBeforeAnythingIsSent)
{
    winx::CHttpRequest request(session);
    EXPECT_EQ(request.Open("GET", "http://example.com/secret?token=1"), ERROR_INTERNET_INVALID_URL);
    EXPECT_EQ(request.Send(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
}

TEST_F(HttpTest, TheSchemeNotThePortDecidesTls)
{
    // The server speaks plain HTTP: a TLS client fails its handshake, and
    // no request (with its headers) ever reaches the server in clear.
    winx::CHttpRequest request(session);
    ASSERT_EQ(request.Open("GET", "https://127.0.0.1:" + std::to_string(server.Port()) + "/data?token=1"), 0u);
    request.SetHeader("auth", "secret-token");
    EXPECT_EQ(request.Send(), ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
    EXPECT_GE(server.ConnectionCount(), 1);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpTest, CredentialsDoNotOutliveTheAddressTheyWereGivenFor)
{
    server.Route("/first", Respond(200, "OK", "a"));
    server.Route("/second", Respond(200, "OK", "b"));
    winx::CHttpRequest request(session);
    ASSERT_EQ(request.Open("GET", server.Url("/first")), 0u);
    request.SetCredentials("user", "secret");
    ASSERT_EQ(request.Send(), 0u);
    ASSERT_EQ(Get(request, server.Url("/second")), 0u);
    ASSERT_TRUE(server.WaitForRequests(2, std::chrono::seconds(5)));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].HasHeader("Authorization"));
    EXPECT_FALSE(requests[1].HasHeader("Authorization"));
}

TEST_F(HttpTest, SendsPathQueryHeadersAndBody)
{
    server.Route("/echo", Respond(200, "OK", "done"));
    winx::CHttpRequest request(session);
    ASSERT_EQ(request.Open("PUT", server.Url("/echo?a=1&b=x%26y&c=%C3%A9 f")), 0u);
    ASSERT_EQ(request.AddHeaders("X-One: 1\r\nX-Empty: \r\nX-Two: 2\r\n"), 0u);
    ASSERT_EQ(request.SetHeader("Content-Type", "application/json"), 0u);
    request.SetBody(R"({"k":1})");
    ASSERT_EQ(request.Send(), 0u);
    EXPECT_EQ(request.StatusCode(), 200);

    ASSERT_EQ(server.Requests().size(), 1u);
    const HttpTestRequest seen = server.Requests()[0];
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.target, "/echo?a=1&b=x%26y&c=%C3%A9%20f");
    EXPECT_EQ(seen.Header("X-One"), "1");
    EXPECT_FALSE(seen.HasHeader("X-Empty"));
    EXPECT_EQ(seen.Header("X-Two"), "2");
    EXPECT_EQ(seen.Header("Content-Type"), "application/json");
    EXPECT_EQ(seen.Header("User-Agent"), "CoralinkTest/1.0");
    EXPECT_EQ(seen.body, R"({"k":1})");
}

TEST_F(HttpTest, MalformedHeadersAreRefused)
{
    winx::CHttpRequest request(session);
    ASSERT_EQ(request.Open("GET", server.Url("/")), 0u);
    EXPECT_EQ(request.SetHeader("X-A", "1\r\nX-Injected: 2"), ERROR_HTTP_INVALID_HEADER);
    EXPECT_EQ(request.SetHeader("Bad Name", "1"), ERROR_HTTP_INVALID_HEADER);
    EXPECT_EQ(request.AddHeaders("X-Good: 1\r\nno colon here\r\n"), ERROR_HTTP_INVALID_HEADER);
    ASSERT_EQ(request.Send(), 0u);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(server.Requests()[0].HasHeader("X-Good"));
    EXPECT_FALSE(server.Requests()[0].HasHeader("X-Injected"));
}

TEST_F(HttpTest, StatusTextIsTheServersOrTheStandardPhrase)
{
    server.Route("/own", Respond(200, "Fine Indeed"));
    server.Route("/none", Respond(200, ""));
    server.Route("/odd", Respond(299, ""));
    const struct {
        const char* path;
        const char* text;
    } cases[] = {{"/own", "Fine Indeed"}, {"/none", "OK"}, {"/odd", "299"}, {"/missing", "Not Found"}};
    for (const auto& row : cases) {
        winx::CHttpRequest request(session);
        ASSERT_EQ(request.Open("GET", server.Url(row.path)), 0u);
        ASSERT_EQ(request.Send(), 0u) << row.path;
        EXPECT_EQ(request.StatusText(), row.text) << row.path;
    }
}

TEST_F(HttpTest, BodiesOfEveryFramingAreReadWhole)
{
    const std::string body(100000, 'x');
    using Framing = HttpTestResponse::Framing;
    for (Framing framing : {Framing::ContentLength, Framing::Chunked, Framing::CloseDelimited}) {
        HttpTestResponse response = Respond(200, "OK", body);
        response.framing = framing;
        response.pieceSize = 30000;
        server.Route("/body", response);
        winx::CHttpRequest request(session);
        std::string received;
        ASSERT_EQ(Get(request, server.Url("/body"), &received), 0u);
        EXPECT_EQ(received, body);
        EXPECT_EQ(request.ContentLength().has_value(), framing == Framing::ContentLength);
    }
}

TEST_F(HttpTest, ConnectionRefusedIsCannotConnect)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);  // nothing listens on that port now

    winx::CHttpRequest request(session);
    ASSERT_EQ(request.Open("GET", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"), 0u);
    EXPECT_EQ(request.Send(), ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(HttpTest, CancelFromAnotherThreadStopsAReadInProgress)
{
    HttpTestResponse slow = Respond(200, "OK", std::string(2000, 's'));
    slow.pieceSize = 10;
    slow.pause = std::chrono::milliseconds(50);
    server.Route("/slow", slow);

    winx::CHttpRequest request(session);
    ASSERT_EQ(request.Open("GET", server.Url("/slow")), 0u);
    ASSERT_EQ(request.Send(), 0u);
    char first[5];
    size_t read = 0;
    ASSERT_EQ(request.Read(first, sizeof(first), read), 0u);

    std::thread canceller([&] { request.Cancel(); });
    std::string rest(2000, '\0');
    const DWORD error = request.Read(rest.data(), rest.size(), read);
    canceller.join();
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_EQ(request.Read(first, sizeof(first), read), ERROR_INTERNET_OPERATION_CANCELLED);
}

TEST_F(HttpTest, RedirectsAreFollowedOnlyWithoutCredentials)
{
    HttpTestResponse moved = Respond(302, "Found");
    moved.headers = {{"Location", "/to?x=1"}};
    server.Route("/from", moved);
    server.Route("/to", Respond(200, "OK", "arrived"));

    winx::CHttpRequest plain(session);
    std::string body;
    ASSERT_EQ(Get(plain, server.Url("/from"), &body), 0u);
    EXPECT_EQ(plain.StatusCode(), 200);
    EXPECT_EQ(body, "arrived");
    EXPECT_EQ(plain.EffectiveUrl(), server.Url("/to?x=1"));

    winx::CHttpRequest withToken(session);
    ASSERT_EQ(withToken.Open("GET", server.Url("/from")), 0u);
    withToken.SetHeader("auth", "token");
    ASSERT_EQ(withToken.Send(), 0u);
    EXPECT_EQ(withToken.StatusCode(), 302);
    EXPECT_EQ(server.Requests().size(), 3u);  // /from, /to, /from

    ASSERT_EQ(winx::SetCookie(server.Url("/"), "sid", "1"), 0u);
    winx::CHttpRequest withCookie(session);
    ASSERT_EQ(withCookie.Open("GET", server.Url("/from")), 0u);
    ASSERT_EQ(withCookie.Send(), 0u);
    EXPECT_EQ(withCookie.StatusCode(), 302);
    EXPECT_EQ(server.Requests().size(), 4u);
}

TEST_F(HttpTest, RedirectToAPlainOutsideHostIsRefused)
{
    HttpTestResponse away = Respond(301, "Moved Permanently");
    away.headers = {{"Location", "http://example.com/elsewhere"}};
    server.Route("/away", away);
    winx::CHttpRequest request(session);
    ASSERT_EQ(request.Open("GET", server.Url("/away")), 0u);
    EXPECT_EQ(request.Send(), ERROR_INTERNET_INVALID_URL);
}

TEST_F(HttpTest, CookiesOfResponsesAreKeptAndSentBack)
{
    HttpTestResponse setting = Respond(200, "OK");
    setting.headers = {{"Set-Cookie", "sid=abc; Path=/"}, {"Set-Cookie", "theme=dark; Path=/; HttpOnly"}};
    server.Route("/login", setting);
    server.Route("/next", Respond(200, "OK"));

    winx::CHttpRequest login(session);
    ASSERT_EQ(Get(login, server.Url("/login")), 0u);
    winx::CHttpRequest next(session);
    ASSERT_EQ(Get(next, server.Url("/next")), 0u);
    ASSERT_EQ(server.Requests().size(), 2u);
    const std::string sent = server.Requests()[1].Header("Cookie");
    EXPECT_NE(sent.find("sid=abc"), std::string::npos);
    EXPECT_NE(sent.find("theme=dark"), std::string::npos);

    std::string cookies;
    ASSERT_EQ(winx::GetCookie(server.Url("/next"), "", cookies), 0u);
    EXPECT_EQ(cookies, "sid=abc");  // HTTP-only cookies are left out unless asked for
    ASSERT_EQ(winx::GetCookie(server.Url("/next"), "theme", cookies, true), 0u);
    EXPECT_EQ(cookies, "theme=dark");
}

TEST_F(HttpTest, SetCookieScopesAndFlags)
{
    // Only the store is used: nothing is sent to these hosts.
    const std::string http = "http://notes.example/";
    const std::string https = "https://notes.example/";
    ASSERT_EQ(winx::SetCookie(http, "plain", "1"), 0u);
    ASSERT_EQ(winx::SetCookie(http, "locked", "2", INTERNET_COOKIE_IS_SECURE | INTERNET_COOKIE_HTTPONLY), 0u);
    ASSERT_EQ(winx::SetCookie("http://notes.example/docs/page", "deep", "3"), 0u);

    std::string cookies;
    ASSERT_EQ(winx::GetCookie(http, "", cookies, true), 0u);
    EXPECT_EQ(cookies, "plain=1");  // secure cookies only go over TLS, and /docs/ only to its paths
    ASSERT_EQ(winx::GetCookie(https + "docs/other", "", cookies, true), 0u);
    EXPECT_EQ(cookies, "deep=3; plain=1; locked=2");
    ASSERT_EQ(winx::GetCookie(https, "", cookies, false), 0u);
    EXPECT_EQ(cookies, "plain=1");
    EXPECT_EQ(winx::GetCookie("https://other.example/", "", cookies, true), ERROR_NO_MORE_ITEMS);
    // Loopback is a secure context.
    ASSERT_EQ(winx::SetCookie(server.Url("/"), "local", "4", INTERNET_COOKIE_IS_SECURE), 0u);
    ASSERT_EQ(winx::GetCookie(server.Url("/"), "", cookies), 0u);
    EXPECT_EQ(cookies, "local=4");

    EXPECT_EQ(winx::SetCookie("https://a.example.com/", "n", "v; domain=evil.com"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(winx::SetCookie("https://a.example.com/", "n", "v; domain=com"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(winx::SetCookie("https://a.example.com/", "bad name", "v"), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(winx::SetCookie("https://a.example.com/", "wide", "v; domain=example.com"), 0u);
    ASSERT_EQ(winx::GetCookie("https://b.example.com/x", "", cookies), 0u);
    EXPECT_EQ(cookies, "wide=v");
    ASSERT_EQ(winx::SetCookie("https://a.example.com/", "old", "v; expires=Thu, 01 Jan 1998 00:00:00 GMT"), 0u);
    EXPECT_EQ(winx::GetCookie("https://a.example.com/", "old", cookies), ERROR_NO_MORE_ITEMS);
}

}  // namespace
