#include "qbclient/core/net/XMLHTTPRequest.h"

#include "platform/Http.h"
#include "qbclient/core/buffers/Buffer.h"
#include "testing/HttpTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;

namespace {

class XMLHTTPRequestTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()); }
    CString Url(const std::string& path) const { return CString(std::string_view(server.Url(path))); }

    HttpTestServer server;
};

TEST_F(XMLHTTPRequestTest, SendsAndReadsASynchronousRequest)
{
    HttpTestResponse answer;
    answer.body = "{\"ok\":\"\xC3\xA9\"}";
    server.Route("/api", answer);

    CXMLHTTPRequest request;
    LONG state = -1;
    EXPECT_FALSE(request.Open(u"GET", Url("/api")));  // no object yet
    request.Create();
    ASSERT_TRUE(request.GetReadyState(state));
    EXPECT_EQ(state, CXMLHTTPRequest::kUninitialized);
    ASSERT_TRUE(request.Open(u"POST", Url("/api?x=1")));
    ASSERT_TRUE(request.GetReadyState(state));
    EXPECT_EQ(state, CXMLHTTPRequest::kOpened);
    LONG status = 0;
    EXPECT_FALSE(request.GetStatus(status));
    EXPECT_EQ(request.GetLastResult(), E_PENDING);

    ASSERT_TRUE(request.SetRequestHeader(u"Content-Type", u"application/json"));
    ASSERT_TRUE(request.Send(CString(u"{\"n\":\"\u00e9\"}")));
    ASSERT_TRUE(request.GetReadyState(state));
    EXPECT_EQ(state, CXMLHTTPRequest::kCompleted);
    ASSERT_TRUE(request.GetStatus(status));
    EXPECT_EQ(status, 200);
    CString text;
    ASSERT_TRUE(request.GetResponseText(text));
    EXPECT_EQ(text, u"{\"ok\":\"\u00e9\"}");
    CBuffer body;
    body.Append("<", 1);
    ASSERT_TRUE(request.GetResponseBody(body));
    EXPECT_EQ(body.ToStdString(), "<" + answer.body);
    request.Release();
    EXPECT_FALSE(request.IsCreated());

    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "POST");
    EXPECT_EQ(server.Requests()[0].target, "/api?x=1");
    EXPECT_EQ(server.Requests()[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(server.Requests()[0].body, "{\"n\":\"\xC3\xA9\"}");
}

TEST_F(XMLHTTPRequestTest, ResponseHeaders)
{
    HttpTestResponse answer;
    answer.headers = {{"Set-Cookie", "a=1"}, {"X-Empty", ""}, {"Set-Cookie", "b=2"}, {"X-Last", "kept"}};
    server.Route("/h", answer);
    CXMLHTTPRequest request;
    request.Create();
    ASSERT_TRUE(request.Open(u"GET", Url("/h")));
    ASSERT_TRUE(request.Send());
    std::map<CString, CString> headers;
    ASSERT_TRUE(request.GetAllResponseHeaders(headers));
    EXPECT_EQ(headers[u"Set-Cookie"], u"b=2");
    EXPECT_EQ(headers[u"X-Last"], u"kept");  // an empty header before it does not end the list
    EXPECT_EQ(headers.count(u"X-Empty"), 0u);
    EXPECT_EQ(headers[u"Content-Length"], u"0");
}

TEST_F(XMLHTTPRequestTest, BodiesOfBytesAndUtf16Text)
{
    HttpTestResponse utf16;
    utf16.body = std::string("\xFF\xFEh\0i\0", 6);
    server.Route("/u16", utf16);
    CXMLHTTPRequest request;
    request.Create();
    ASSERT_TRUE(request.Open(u"PUT", Url("/u16")));
    const BYTE bytes[] = {0, 1, 2, 255};
    ASSERT_TRUE(request.Send(bytes, sizeof(bytes)));
    CString text;
    ASSERT_TRUE(request.GetResponseText(text));
    EXPECT_EQ(text, u"hi");
    EXPECT_EQ(server.Requests().at(0).body, std::string("\0\1\2\xFF", 4));
}

TEST_F(XMLHTTPRequestTest, FailuresCarryWinInetNumbers)
{
    CXMLHTTPRequest request;
    request.Create();
    EXPECT_FALSE(request.Open(u"GET", u"http://example.com/"));
    EXPECT_EQ(request.GetLastResult(), HRESULT_FROM_WIN32(ERROR_INTERNET_INVALID_URL));
    EXPECT_FALSE(request.SetRequestHeader(u"X", u"1"));

    ASSERT_TRUE(request.Open(u"GET", CString(std::string_view("https://127.0.0.1:" + std::to_string(server.Port())))));
    EXPECT_FALSE(request.Send());
    EXPECT_EQ(request.GetLastResult(), HRESULT_FROM_WIN32(ERROR_INTERNET_SECURITY_CHANNEL_ERROR));
}

// A cancelled Send returns at once and its owner releases the request or
// opens the next one while Abort, on the closing thread, may still be
// cancelling: Abort must never reach a request already destroyed.
TEST_F(XMLHTTPRequestTest, AbortFromAnotherThreadRacesTheOwnersReleaseSafely)
{
    auto request = std::make_shared<CXMLHTTPRequest>();
    std::atomic<bool> done{false};
    std::atomic<int> aborts{0};
    std::thread closer([&] {
        while (!done) {
            request->Abort();
            ++aborts;
        }
    });
    const CString url = Url("/never-sent");
    for (int round = 0; round < 2000; ++round) {
        request->Create();
        request->Open(u"GET", url);
        request->Open(u"GET", url);  // a new request replaces the first
        request->Release();
    }
    done = true;
    closer.join();
    EXPECT_GT(aborts.load(), 0);
    EXPECT_FALSE(request->IsCreated());
}

}  // namespace
