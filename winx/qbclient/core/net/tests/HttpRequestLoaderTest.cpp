#include "qbclient/core/net/HttpRequestLoader.h"

#include "platform/Error.h"
#include "platform/Http.h"
#include "testing/HttpTestServer.h"

#include <gtest/gtest.h>

#include <vector>

using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;

namespace {

class Sink : public CHttpRequestLoader::ICallback {
public:
    bool OnTransferStart(CHttpRequestLoader*, const CString&) override
    {
        ++starts;
        return acceptStart;
    }
    bool OnTransferLength(CHttpRequestLoader*, const CString&, ULONGLONG value) override
    {
        length = value;
        return acceptLength;
    }
    bool OnTransferData(CHttpRequestLoader*, ULONGLONG offset, const BYTE* bytes, DWORD count) override
    {
        offsets.push_back(offset);
        largestBlock = std::max(largestBlock, count);
        data.append(reinterpret_cast<const char*>(bytes), count);
        return acceptData;
    }
    void OnTransferEnd(CHttpRequestLoader*, bool success) override { ends.push_back(success); }

    bool acceptStart = true;
    bool acceptLength = true;
    bool acceptData = true;
    int starts = 0;
    ULONGLONG length = 0;
    std::vector<ULONGLONG> offsets;
    DWORD largestBlock = 0;
    std::string data;
    std::vector<bool> ends;
};

class HttpRequestLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()); }
    CString Url(const std::string& path) const { return CString(std::string_view(server.Url(path))); }

    HttpTestServer server;
    CHttpRequestLoader loader{u"Coralink/10.2 (test)"};
    Sink sink;
};

TEST_F(HttpRequestLoaderTest, StreamsTheBodyInBlocksAndSendsTheQuery)
{
    std::string body(600000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7);
    HttpTestResponse response;
    response.body = body;
    response.pieceSize = 100000;
    server.Route("/res/data", response);

    ASSERT_TRUE(loader.Download(Url("/res/data?size=full"), u"auth: t1\r\n", sink));
    EXPECT_EQ(sink.data, body);
    EXPECT_EQ(sink.length, body.size());
    EXPECT_LE(sink.largestBlock, CHttpRequestLoader::kBlockSize);
    EXPECT_EQ(sink.offsets.front(), 0u);
    EXPECT_EQ(sink.ends, std::vector<bool>{true});
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/res/data?size=full");
    EXPECT_EQ(server.Requests()[0].Header("auth"), "t1");
    EXPECT_EQ(server.Requests()[0].Header("Pragma"), "no-cache");
}

TEST_F(HttpRequestLoaderTest, FailuresNameTheirStep)
{
    HttpTestResponse chunked;
    chunked.body = "abc";
    chunked.framing = HttpTestResponse::Framing::Chunked;
    HttpTestResponse ok;
    ok.body = "abc";
    HttpTestResponse empty;
    server.Route("/chunked", chunked);
    server.Route("/ok", ok);
    server.Route("/empty", empty);
    const std::string tlsOnPlainPort = "https://127.0.0.1:" + std::to_string(server.Port()) + "/ok";

    enum Refuse { None, Start, Length, Data };
    const struct {
        std::string url;
        Refuse refuse;
        const char16_t* step;
        DWORD error;
        std::vector<bool> ends;
    } rows[] = {
        {"no scheme", None, u"cracking url", ERROR_INTERNET_INVALID_URL, {}},
        {"http://example.com/res", None, u"opening request", ERROR_INTERNET_INVALID_URL, {}},
        {server.Url("/ok"), Start, u"opening request", ERROR_INTERNET_OPERATION_CANCELLED, {}},
        {server.Url("/missing"), None, u"checking status code", ERROR_INVALID_FUNCTION, {false}},
        {server.Url("/chunked"), None, u"retrieving content length", ERROR_HTTP_HEADER_NOT_FOUND, {false}},
        {server.Url("/empty"), None, u"retrieving content length", ERROR_INVALID_DATA, {false}},
        {server.Url("/ok"), Length, u"opened request", ERROR_INTERNET_OPERATION_CANCELLED, {false}},
        {server.Url("/ok"), Data, u"saving data", ERROR_INTERNET_OPERATION_CANCELLED, {false}},
        // The scheme decides TLS whatever the port: no clear-text request.
        {tlsOnPlainPort, None, u"sending request", ERROR_INTERNET_SECURITY_CHANNEL_ERROR, {false}},
    };
    for (const auto& row : rows) {
        Sink refusing;
        refusing.acceptStart = row.refuse != Start;
        refusing.acceptLength = row.refuse != Length;
        refusing.acceptData = row.refuse != Data;
        EXPECT_FALSE(loader.Download(CString(std::string_view(row.url)), CString(), refusing)) << row.url;
        EXPECT_EQ(loader.GetLastStep(), row.step) << row.url;
        EXPECT_EQ(loader.GetLastError(), row.error) << row.url;
        EXPECT_EQ(refusing.ends, row.ends) << row.url;
    }
    // Five requests were sent; the refused start and the TLS attempt sent none.
    EXPECT_EQ(server.Requests().size(), 5u);
}

TEST_F(HttpRequestLoaderTest, MalformedHeadersAreRefused)
{
    server.Route("/ok", HttpTestResponse{});
    EXPECT_FALSE(loader.Download(Url("/ok"), u"not a header line", sink));
    EXPECT_EQ(loader.GetLastStep(), u"adding headers");
    EXPECT_EQ(sink.starts, 0);
}

}  // namespace
