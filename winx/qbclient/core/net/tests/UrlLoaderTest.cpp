#include "qbclient/core/net/UrlLoader.h"

#include "platform/Error.h"
#include "qbclient/core/buffers/Buffer.h"
#include "testing/HttpTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;

namespace {

class RecordingCallback : public IUrlLoaderCallback {
public:
    void OnUrlLoaderStarting(CUrlLoader*, const char16_t* url, DWORD flags) override
    {
        startedUrl = url;
        startedFlags = flags;
    }
    void OnUrlLoaderProgress(CUrlLoader*, DWORD loaded, DWORD length, bool& cancel) override
    {
        progress.push_back(loaded);
        contentLength = length;
        if (cancelWhenLoaded >= 0 && static_cast<long long>(loaded) >= cancelWhenLoaded)
            cancel = true;
    }
    void OnUrlLoaderError(CUrlLoader*, DWORD error) override { errors.push_back(error); }
    void OnUrlLoaderFinished(CUrlLoader*, bool cancelled) override
    {
        ++finishedCount;
        finishedCancelled = cancelled;
    }

    long long cancelWhenLoaded = -1;  // cancel at the first progress with at least this many bytes
    CString startedUrl;
    DWORD startedFlags = 0;
    std::vector<DWORD> progress;
    DWORD contentLength = 0;
    std::vector<DWORD> errors;
    int finishedCount = 0;
    bool finishedCancelled = false;
};

HttpTestResponse Body(std::string body, int status = 200, std::string reason = "OK")
{
    HttpTestResponse response;
    response.status = status;
    response.reason = std::move(reason);
    response.body = std::move(body);
    return response;
}

std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

class UrlLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        loader.SetCallback(&callback);
        loader.SetUserAgent(u"Coralink/10.2 (test)");
    }
    CString Url(const char* path) const { return CString(std::string_view(server.Url(path))); }

    HttpTestServer server;
    RecordingCallback callback;
    CUrlLoader loader;
    CBuffer buffer;
};

TEST_F(UrlLoaderTest, DownloadsWithProgressOnOneKeptSession)
{
    const std::string body = Pattern(200000);
    HttpTestResponse response = Body(body);
    response.pieceSize = 50000;
    server.Route("/file", response);

    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    ASSERT_TRUE(loader.Load(buffer, Url("/file?v=2"), u"X-Client: test\r\n", flags, 0));
    EXPECT_EQ(buffer.ToStdString(), body);
    EXPECT_EQ(loader.GetLoaded(), body.size());
    EXPECT_EQ(loader.GetContentLength(), body.size());
    EXPECT_EQ(loader.GetStatusCode(), 200);
    EXPECT_EQ(loader.GetStatusText(), u"OK");
    EXPECT_EQ(callback.startedUrl, Url("/file?v=2"));
    EXPECT_EQ(callback.startedFlags, flags);
    ASSERT_GE(callback.progress.size(), 2u);
    EXPECT_EQ(callback.progress.front(), 0u);
    EXPECT_EQ(callback.progress.back(), body.size());
    EXPECT_TRUE(std::is_sorted(callback.progress.begin(), callback.progress.end()));
    EXPECT_EQ(callback.contentLength, body.size());
    EXPECT_TRUE(callback.errors.empty());
    EXPECT_EQ(callback.finishedCount, 1);
    EXPECT_FALSE(callback.finishedCancelled);

    // The second load reuses the session and its connection.
    ASSERT_TRUE(loader.Load(buffer, Url("/file"), nullptr, flags, 0));
    EXPECT_EQ(buffer.GetSize(), body.size());
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].target, "/file?v=2");
    EXPECT_EQ(server.Requests()[0].Header("X-Client"), "test");
    EXPECT_EQ(server.Requests()[0].Header("User-Agent"), "Coralink/10.2 (test)");
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(UrlLoaderTest, OutcomesByResponse)
{
    using Framing = HttpTestResponse::Framing;
    HttpTestResponse noLength = Body("streamed to the end");
    noLength.framing = Framing::CloseDelimited;
    HttpTestResponse chunked = Body(Pattern(70000));
    chunked.framing = Framing::Chunked;
    chunked.pieceSize = 20000;
    server.Route("/204", Body("", 204, "No Content"));
    server.Route("/404", Body("missing", 404, "Not Found"));
    server.Route("/500", Body("", 500, "Internal Server Error"));
    server.Route("/nolength", noLength);
    server.Route("/chunked", chunked);
    server.Route("/noreason", Body("fine", 200, ""));

    const struct {
        const char* path;
        bool result;
        int status;
        const char16_t* statusText;
        std::string body;
        bool lengthMissing;
    } rows[] = {
        {"/204", true, 204, u"No Content", "", true},
        {"/404", false, 404, u"Not Found", "missing", false},
        {"/500", false, 500, u"Internal Server Error", "", false},
        {"/nolength", true, 200, u"OK", "streamed to the end", true},
        {"/chunked", true, 200, u"OK", Pattern(70000), true},
        {"/noreason", true, 200, u"OK", "fine", false},
    };
    for (const auto& row : rows) {
        callback.errors.clear();
        EXPECT_EQ(loader.Load(buffer, Url(row.path), nullptr, 0, 0), row.result) << row.path;
        EXPECT_EQ(loader.GetStatusCode(), row.status) << row.path;
        EXPECT_EQ(loader.GetStatusText(), row.statusText) << row.path;
        EXPECT_EQ(buffer.ToStdString(), row.body) << row.path;
        // A missing Content-Length is reported, and the body read to its end.
        EXPECT_EQ(callback.errors == std::vector<DWORD>{ERROR_HTTP_HEADER_NOT_FOUND}, row.lengthMissing) << row.path;
    }
}

TEST_F(UrlLoaderTest, LimitKeepsTheFirstBytes)
{
    const std::string body = Pattern(5000);
    server.Route("/big", Body(body));
    loader.SetLimit(1000);
    ASSERT_TRUE(loader.Load(buffer, Url("/big"), nullptr, 0, 0));
    EXPECT_EQ(buffer.ToStdString(), body.substr(0, 1000));

    server.Route("/big404", Body(body, 404, "Not Found"));
    EXPECT_FALSE(loader.Load(buffer, Url("/big404"), nullptr, 0, 0));
    EXPECT_EQ(buffer.GetSize(), 1000u);
}

TEST_F(UrlLoaderTest, CancelBeforeAndDuringTheBody)
{
    HttpTestResponse slow = Body(Pattern(3000));
    slow.pieceSize = 10;
    slow.pause = std::chrono::milliseconds(20);
    server.Route("/slow", slow);

    callback.cancelWhenLoaded = 0;
    EXPECT_FALSE(loader.Load(buffer, Url("/slow"), nullptr, 0, 0));
    EXPECT_EQ(callback.progress, std::vector<DWORD>{0});
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_TRUE(callback.finishedCancelled);

    callback.progress.clear();
    callback.cancelWhenLoaded = 1;
    EXPECT_FALSE(loader.Load(buffer, Url("/slow"), nullptr, 0, 0));
    EXPECT_TRUE(callback.finishedCancelled);
    EXPECT_EQ(callback.finishedCount, 2);
    EXPECT_GT(callback.progress.back(), 0u);
    EXPECT_LT(callback.progress.back(), 3000u);
    EXPECT_EQ(loader.GetLoaded(), 0u);  // the block of the cancelling notice is not kept
}

TEST_F(UrlLoaderTest, CapturesContentDisposition)
{
    HttpTestResponse file = Body("{}");
    file.headers = {{"Content-Disposition", "attachment; filename=\"na\xC3\xAFve plan.json\""}};
    server.Route("/file", file);
    ASSERT_TRUE(loader.Load(buffer, Url("/file"), nullptr, 0, HTTP_QUERY_CONTENT_DISPOSITION));
    EXPECT_EQ(loader.GetContentDisposition(), u"attachment; filename=\"na\u00efve plan.json\"");
    ASSERT_TRUE(loader.Load(buffer, Url("/file"), nullptr, 0, 0));
    EXPECT_TRUE(loader.GetContentDisposition().IsEmpty());
}

TEST_F(UrlLoaderTest, CookiesGoWithLaterLoads)
{
    server.Route("/r", Body("x"));
    ASSERT_TRUE(loader.SetCookie(Url("/"), u"auth", u"token-1", false));
    ASSERT_TRUE(loader.Load(buffer, Url("/r"), nullptr, 0, 0));
    EXPECT_EQ(server.Requests().at(0).Header("Cookie"), "auth=token-1");

    EXPECT_FALSE(loader.SetCookie(Url("/"), u"bad name", u"v", false));
    EXPECT_EQ(loader.GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(callback.errors.back(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(UrlLoaderTest, PlainHttpToAnOutsideHostFails)
{
    EXPECT_FALSE(loader.Load(buffer, u"http://example.com/avatar.png", nullptr, 0, 0));
    EXPECT_EQ(loader.GetLastError(), ERROR_INTERNET_INVALID_URL);
    EXPECT_EQ(callback.errors, std::vector<DWORD>{ERROR_INTERNET_INVALID_URL});
    EXPECT_EQ(callback.finishedCount, 1);
}

}  // namespace
