// The sync log's lines: nothing without a receiver, the level filter, the
// prefix of a line, and the debug line's final line feed dropped.

#include "qbclient/sync/base/SyncLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

class CLines : public qbsync::ISyncLogCallback {
public:
    int level = qbsync::SYNC_LOG_INFO;
    std::vector<std::string> lines;

    void Log(int, const char16_t* text) override { lines.push_back(CString(text).ToUtf8()); }
    void SetStatusAndLog(int, int, const char16_t* text) override { lines.push_back(CString(text).ToUtf8()); }
    void SetStatus(int) override {}
    void SetProgress(std::uintptr_t, unsigned, unsigned) override {}
    void Dump(const char16_t*, const char16_t*) override {}
    int GetLogLevel() override { return level; }
};

TEST(SyncLogTest, LinesCarryTimeLevelIdsAndProgress)
{
    qbsync::SyncLogError(u"dropped: no receiver");
    CLines lines;
    qbsync::GetSyncLog()->SetCallback(&lines);
    qbsync::SyncLogError(u"* CNoteStoreClient::Missing %S for %s", "shard id", u"\"Acme\"");
    qbsync::SyncLogDebug(u"below the receiver's level\n");
    lines.level = qbsync::SYNC_LOG_DEBUG;
    qbsync::SyncLogDebug(u"CThriftTransportProvider::Start: \n");
    qbsync::GetSyncLog()->SetCallback(nullptr);

    ASSERT_EQ(lines.lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines.lines[0], std::regex(R"(\d\d:\d\d:\d\d \[ERROR  \] \[\d+\] \[\d+\] 0% )"
                                                            R"(\* CNoteStoreClient::Missing shard id for "Acme")")))
        << lines.lines[0];
    EXPECT_TRUE(std::regex_match(lines.lines[1], std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d \[DEBUG  \] \[\d+\] \[\d+\] 0% )"
                                                            R"(CThriftTransportProvider::Start: )")))
        << lines.lines[1];
}

}  // namespace
