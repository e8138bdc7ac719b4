#include "qbclient/telemetry/update/UpdateCore.h"

#include "qbclient/core/files/Paths.h"
#include "qbclient/telemetry/update/tests/UpdateFixtures.h"
#include "testing/HttpTestServer.h"
#include "testing/RecordingLogger.h"
#include "testing/Waits.h"

#include "platform/Error.h"
#include "platform/Network.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

using coralink::testing::CRecordingLogger;
using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;
using coralink::testing::WaitUntil;
using namespace update_fixtures;

namespace {

constexpr DWORD kLocal = 100;

bool Applies(std::map<std::string, std::string> release, DWORD bucket = 0)
{
    CRecordingLogger logger;
    CQBUpdateCore core(kLocal, logger);
    core.SetReleaseBucket(bucket);
    bool applies = false;
    EXPECT_EQ(0u, core.LoadManifest(Bytes(Manifest(std::move(release))), applies));
    return applies;
}

TEST(UpdateCoreTest, Decisions)
{
    const struct {
        std::map<std::string, std::string> release;
        DWORD bucket;
        bool applies;
    } cases[] = {
        {{{"revision", "101"}}, 0, true},
        {{{"revision", "100"}}, 0, false},  // the running revision itself
        {{{"revision", "99"}}, 0, false},
        {{{"revision", "101"}, {"minTargetRevision", "100"}}, 0, true},
        {{{"revision", "101"}, {"minTargetRevision", "101"}}, 0, false},
        {{{"revision", "101"}, {"maxTargetRevision", "100"}}, 0, true},
        {{{"revision", "101"}, {"maxTargetRevision", "99"}}, 0, false},
        {{{"revision", "101"}, {"releasePercentage", "0"}}, 0, true},
        {{{"revision", "101"}, {"releasePercentage", "0"}}, 1, false},
        {{{"revision", "101"}, {"releasePercentage", "37"}}, 37, true},
        {{{"revision", "101"}, {"releasePercentage", "37"}}, 38, false},
        // The kernel release stands for the Windows version: every kernel
        // is at least 1.0, none is at most 1.0.
        {{{"revision", "101"}, {"minOSVersion", "1"}}, 0, true},
        {{{"revision", "101"}, {"maxOSVersion", "1.0"}}, 0, false},
        {{{"revision", "101"}, {"minOSVersion", "9999"}}, 0, false},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const auto& [name, value] : c.release)
            text += name + "=" + value + " ";
        EXPECT_EQ(c.applies, Applies(c.release, c.bucket)) << text << "bucket " << c.bucket;
    }
}

TEST(UpdateCoreTest, OSMismatchIsReportedOnlyAfterTheRevisionTests)
{
    CRecordingLogger logger;
    CQBUpdateCore core(kLocal, logger);
    bool applies = true;
    ASSERT_EQ(0u, core.LoadManifest(Bytes(Manifest({{"revision", "101"}, {"minOSVersion", "9999.1"}})), applies));
    CString minVersion, maxVersion;
    EXPECT_TRUE(core.GetOSBounds(minVersion, maxVersion));
    EXPECT_EQ(CString(u"9999.1"), minVersion);
    ASSERT_EQ(0u, core.LoadManifest(Bytes(Manifest({{"revision", "99"}, {"minOSVersion", "9999.1"}})), applies));
    EXPECT_FALSE(core.GetOSBounds(minVersion, maxVersion));
}

TEST(UpdateCoreTest, QueriesWithoutAManifestAnswer775)
{
    CRecordingLogger logger;
    CQBUpdateCore core(kLocal, logger);
    DWORD a = 0, b = 0, c = 0;
    CString text;
    CBuffer bytes;
    EXPECT_EQ(ERROR_NOT_CAPABLE, core.GetRevisionInfo(a, b, c));
    EXPECT_EQ(ERROR_NOT_CAPABLE, core.GetVersion(text));
    EXPECT_EQ(ERROR_NOT_CAPABLE, core.GetManifestBytes(bytes));
    EXPECT_EQ(ERROR_NOT_CAPABLE, core.StartDownload(u"/tmp/x", nullptr, nullptr));
    EXPECT_EQ(ERROR_NOT_FOUND, core.FetchReleaseNotes(bytes, u"en-us"));
    bool patch = false;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, core.GetInstallInfo(text, text, patch));
    bool applies = true;
    EXPECT_EQ(ERROR_XML_PARSE_ERROR, core.LoadManifest(Bytes("<update/>"), applies));
    EXPECT_FALSE(applies);
    EXPECT_EQ(ERROR_NOT_CAPABLE, core.GetRevisionInfo(a, b, c));
}

// The progress reports of one download, and its end.
struct ProgressLog {
    std::mutex mutex;
    std::vector<std::pair<DWORD, int>> reports;
    bool ended = false;

    static void Callback(void* context, DWORD code, int percent)
    {
        auto* log = static_cast<ProgressLog*>(context);
        std::lock_guard<std::mutex> lock(log->mutex);
        log->reports.emplace_back(code, percent);
        log->ended = log->ended || code != 0 || percent == 100;
    }
    bool Ended()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
    }
};

class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        winx::SetConnectedStateOverride(true);
        ASSERT_TRUE(server.Start());
        path = Home() + "/Coralink-10.3.exe";
    }
    void TearDown() override { winx::SetConnectedStateOverride(std::nullopt); }

    // Serves `body` as the package and downloads it against a manifest that
    // announces `length` bytes with the body's MD5 digest.
    std::vector<std::pair<DWORD, int>> Download(const std::string& body, size_t length,
                                                HttpTestResponse::Framing framing)
    {
        HttpTestResponse response{200, "OK", {}, body};
        response.framing = framing;
        server.Route("/pkg/Coralink-10.3.exe", response);
        const std::string children = "<executable url=\"" + server.Url("/pkg/Coralink-10.3.exe") + "\" length=\"" +
                                     std::to_string(length) + "\" checksum=\"" + Md5Sum(body) + "\"/>" +
                                     "<releasenotes url=\"" + server.Url("/rn") + "\" lang=\"en-us\"/>";
        CQBUpdateCore core(kLocal, logger);
        bool applies = false;
        EXPECT_EQ(0u, core.LoadManifest(Bytes(Manifest({{"revision", "101"}}, children)), applies));
        EXPECT_TRUE(applies);
        ProgressLog progress;
        EXPECT_EQ(0u, core.StartDownload(CString(path.c_str()), &ProgressLog::Callback, &progress));
        EXPECT_TRUE(WaitUntil([&] { return progress.Ended(); }));
        core.StopDownload();
        std::lock_guard<std::mutex> lock(progress.mutex);
        return progress.reports;
    }

    HttpTestServer server;
    CRecordingLogger logger;
    std::string path;
};

TEST_F(UpdateDownloadTest, AVerifiedLengthAndChecksumStillFailWithoutASignature)
{
    const std::string body(40000, 'p');
    const auto reports = Download(body, body.size(), HttpTestResponse::Framing::ContentLength);
    const std::vector<std::pair<DWORD, int>> expected = {{0, 0}, {0, 20}, {0, 40}, {0, 61}, {0, 81}, {13, -1}};
    EXPECT_EQ(expected, reports);
    const std::string file = CString(path.c_str()).ToUtf8();
    EXPECT_TRUE(logger.Contains("The update file (" + file + ") has invalid signature (File has no signature)"));
    EXPECT_TRUE(logger.Contains("The update file (" + file + ") signer could not be verified"));
    EXPECT_FALSE(logger.Contains("checksum"));
    EXPECT_FALSE(FileExists(CString(path.c_str())));
}

TEST_F(UpdateDownloadTest, WithoutContentLengthEveryReportIs50)
{
    const std::string body(20000, 'q');
    const auto reports = Download(body, body.size(), HttpTestResponse::Framing::CloseDelimited);
    const std::vector<std::pair<DWORD, int>> expected = {{0, 0}, {0, 50}, {13, -1}};
    EXPECT_EQ(expected, reports);
    EXPECT_TRUE(logger.Contains("has invalid signature (File has no signature)"));
    EXPECT_FALSE(FileExists(CString(path.c_str())));
}

TEST_F(UpdateDownloadTest, AnAnnouncedLengthOtherThanTheManifestsFails)
{
    const auto reports = Download(std::string(100, 'r'), 99, HttpTestResponse::Framing::ContentLength);
    const std::vector<std::pair<DWORD, int>> expected = {{0, 0}, {13, -1}};
    EXPECT_EQ(expected, reports);
    EXPECT_TRUE(logger.Contains("The remote file's length (100) does not match expected length (99)"));
    EXPECT_FALSE(FileExists(CString(path.c_str())));
}

TEST_F(UpdateDownloadTest, ABodyPastTheManifestsLengthStops)
{
    const auto reports = Download(std::string(30000, 's'), 10000, HttpTestResponse::Framing::Chunked);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(std::make_pair(DWORD{13}, -1), reports.back());
    EXPECT_FALSE(FileExists(CString(path.c_str())));
}

TEST_F(UpdateDownloadTest, AStoppedDownloadLeavesNoFile)
{
    HttpTestResponse slow{200, "OK", {}, std::string(50000, 't')};
    slow.pieceSize = 1000;
    slow.pause = std::chrono::milliseconds(100);
    server.Route("/slow.exe", slow);
    const std::string children = "<executable url=\"" + server.Url("/slow.exe") +
                                 "\" length=\"50000\" checksum=\"00\"/><releasenotes url=\"u\" lang=\"en-us\"/>";
    CQBUpdateCore core(kLocal, logger);
    bool applies = false;
    ASSERT_EQ(0u, core.LoadManifest(Bytes(Manifest({{"revision", "101"}}, children)), applies));
    ProgressLog progress;
    ASSERT_EQ(0u, core.StartDownload(CString(path.c_str()), &ProgressLog::Callback, &progress));
    ASSERT_TRUE(WaitUntil([&] { return FileExists(CString(path.c_str())); }));
    core.StopDownload();
    EXPECT_FALSE(core.IsRunning());
    EXPECT_FALSE(FileExists(CString(path.c_str())));
}

TEST_F(UpdateDownloadTest, ReleaseNotesForALanguageWithoutItsOwnPage)
{
    server.Route("/rn/de-de/notes.html", HttpTestResponse{200, "OK", {}, "<p>Neu</p>"});
    const std::string children = "<executable url=\"u\" length=\"1\" checksum=\"0\"/><releasenotes url=\"" +
                                 server.Url("/rn/en-us/notes.html") + "\" lang=\"en-us\"/>";
    CQBUpdateCore core(kLocal, logger);
    bool applies = false;
    ASSERT_EQ(0u, core.LoadManifest(Bytes(Manifest({}, children)), applies));
    CBuffer notes;
    ASSERT_EQ(0u, core.FetchReleaseNotes(notes, u"de-de"));
    EXPECT_EQ(10u, notes.GetSize());
    CBuffer fallback;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, core.FetchDefaultReleaseNotes(fallback));  // en-us is not served
}

}  // namespace
