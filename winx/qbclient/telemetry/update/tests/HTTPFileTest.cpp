#include "qbclient/telemetry/update/HTTPFile.h"

#include "qbclient/core/buffers/Buffer.h"
#include "testing/HttpTestServer.h"
#include "testing/RecordingLogger.h"

#include "platform/Error.h"
#include "platform/Network.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

using coralink::testing::CRecordingLogger;
using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;

namespace {

class HTTPFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        winx::SetConnectedStateOverride(true);
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override { winx::SetConnectedStateOverride(std::nullopt); }

    CString Url(const std::string& path) const { return CString(server.Url(path).c_str()); }

    HttpTestServer server;
    CRecordingLogger logger;
};

TEST_F(HTTPFileTest, DownloadAppendsTheBodyAndLogsTheStatus)
{
    server.Route("/update.xml", HttpTestResponse{200, "OK", {}, "<update/>"});
    CBuffer buffer;
    ASSERT_TRUE(buffer.Append("x", 1));
    CHTTPFile file(logger);
    ASSERT_EQ(0u, file.Download(Url("/update.xml"), buffer));
    EXPECT_EQ("x<update/>", std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()));
    EXPECT_TRUE(logger.Contains("[CHTTPFile] Received status code 200 when accessing URL"));
}

TEST_F(HTTPFileTest, OfflineSendsNoRequest)
{
    winx::SetConnectedStateOverride(false);
    CBuffer buffer;
    CHTTPFile file(logger);
    EXPECT_EQ(NERR_UseNotFound, file.Download(Url("/update.xml"), buffer));
    EXPECT_TRUE(logger.Contains("[CHTTPFile] The system is off line."));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HTTPFileTest, StatusCodesMapToResults)
{
    const struct {
        int status;
        DWORD result;
    } cases[] = {{401, ERROR_INTERNET_INCORRECT_PASSWORD},
                 {403, ERROR_INTERNET_INCORRECT_PASSWORD},
                 {407, ERROR_INTERNET_INCORRECT_PASSWORD},
                 {304, ERROR_FILE_NOT_FOUND},
                 {500, ERROR_FILE_NOT_FOUND},
                 {204, 0}};
    size_t requests = 0;
    for (const auto& c : cases) {
        server.Route("/f", HttpTestResponse{c.status, "", {}, ""});
        CBuffer buffer;
        CHTTPFile file(logger);
        EXPECT_EQ(c.result, file.Download(Url("/f"), buffer)) << c.status;
        // No credentials dialog: a refused request is never repeated.
        EXPECT_EQ(++requests, server.Requests().size()) << c.status;
    }
}

TEST_F(HTTPFileTest, CredentialsGoToTheServerButNeverToTheLog)
{
    server.Route("/f", HttpTestResponse{200, "OK", {}, "body"});
    const std::string url = "http://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/f";
    CBuffer buffer;
    CHTTPFile file(logger);
    ASSERT_EQ(0u, file.Download(CString(url.c_str()), buffer));
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("Basic dXNlcjpwdw==", server.Requests()[0].Header("Authorization"));
    EXPECT_FALSE(logger.Contains("user:pw@"));
    EXPECT_FALSE(logger.Contains("pw@"));
}

TEST_F(HTTPFileTest, LengthThenChunks)
{
    server.Route("/pkg", HttpTestResponse{200, "OK", {}, std::string(5000, 'a')});
    CHTTPFile file(logger);
    DWORD length = 0;
    ASSERT_EQ(0u, file.GetLength(Url("/pkg"), length));
    EXPECT_EQ(5000u, length);
    BYTE chunk[1025];
    DWORD total = 0;
    for (;;) {
        DWORD count = 0;
        ASSERT_EQ(0u, file.Read(chunk, sizeof chunk, count));
        EXPECT_LE(count, 1024u);
        if (count == 0)
            break;
        total += count;
    }
    EXPECT_EQ(5000u, total);
}

TEST_F(HTTPFileTest, FileUrlsReadRegularFilesOnly)
{
    const std::string path = std::string(getenv("CORALINK_HOME")) + "/notes.html";
    std::ofstream(path) << "<p>notes</p>";
    CBuffer buffer;
    CHTTPFile file(logger);
    ASSERT_EQ(0u, file.Download(CString(("file://" + path).c_str()), buffer));
    EXPECT_EQ(12u, buffer.GetSize());
    CHTTPFile missing(logger);
    EXPECT_NE(0u, missing.Download(CString(("file://" + path + ".gone").c_str()), buffer));
    CHTTPFile folder(logger);
    EXPECT_NE(0u, folder.Download(CString(("file://" + std::string(getenv("CORALINK_HOME"))).c_str()), buffer));
    EXPECT_EQ(12u, buffer.GetSize());
}

TEST_F(HTTPFileTest, PlainHttpToAnotherHostIsRefused)
{
    CBuffer buffer;
    CHTTPFile file(logger);
    EXPECT_NE(0u, file.Download(u"http://updates.example.com/update.xml", buffer));
    EXPECT_TRUE(buffer.IsEmpty());
}

}  // namespace
