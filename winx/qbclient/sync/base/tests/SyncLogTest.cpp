// The sync log's lines: nothing without a receiver, the level filter, the
// prefix of a line, and the debug line's final line feed dropped.

#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/tests/SyncLogLines.h"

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

using syncbasetest::CSyncLogLines;

TEST(SyncLogTest, OnlyDebugLinesLoseTheirFinalLineFeed)
{
    CSyncLogLines log;
    qbsync::SyncLogInfo(u"kept\n");
    qbsync::SyncLogDebug(u"dropped\n");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.substr(lines[0].text.size() - 5), "kept\n");
    EXPECT_EQ(lines[1].text.substr(lines[1].text.size() - 7), "dropped");
}

TEST(SyncLogTest, AMutedJobReportsOnlyOnceItFailed)
{
    qbsync::CSyncLog::SetThreadSyncLogValue(0x30);
    CSyncLogLines log;
    qbsync::GetSyncLog()->GetThreadRecord().muted = true;
    qbsync::SyncLogInfo(u"muted");
    qbsync::GetSyncLog()->SetThreadValue(3);
    qbsync::SyncLogReport(10, u"messaging resync attempt limit exceeded, terminating");
    qbsync::SyncLogInfo(u"after the failure");
    qbsync::CSyncLog::SetThreadSyncLogValue(0);

    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].status, 10);
    EXPECT_EQ(lines[0].level, qbsync::SYNC_LOG_ERROR);
    EXPECT_NE(lines[0].text.find("[ERROR  ]"), std::string::npos);
    EXPECT_NE(lines[1].text.find("after the failure"), std::string::npos);
    EXPECT_TRUE(log.Statuses().empty());  // muted at status 3; the report does not call SetStatus
}

TEST(SyncLogTest, ProgressStepsCountOnlyForAJobThatExpectsProgressAndStopOnRequest)
{
    qbsync::CSyncLog::SetThreadSyncLogValue(0x40);
    CSyncLogLines log;
    qbsync::SyncProgressStep(1);  // no total yet: nothing to report
    EXPECT_TRUE(log.ProgressReports().empty());
    qbsync::GetSyncLog()->AddProgressTotal(4);
    qbsync::SyncProgressStep(1);
    qbsync::SyncProgressStep(2);
    qbsync::SyncLogInfo(u"three of four");
    ASSERT_EQ(log.ProgressReports().size(), 3u);
    EXPECT_EQ(log.ProgressReports().back().value, 0x40u);
    EXPECT_EQ(log.ProgressReports().back().done, 3u);
    EXPECT_EQ(log.ProgressReports().back().total, 4u);
    EXPECT_NE(log.Lines().back().text.find(" 75% three of four"), std::string::npos);

    qbsync::SyncContext().m_stop = true;
    try {
        qbsync::SyncProgressStep(1);
        ADD_FAILURE() << "a stop request ends the step";
    } catch (const qbsync::CSyncException& stop) {
        EXPECT_EQ(stop.GetCode(), qbsync::SYNC_EXCEPTION_STOPPED);
    }
    qbsync::SyncContext().m_stop = false;
    qbsync::CSyncLog::SetThreadSyncLogValue(0);
}

}  // namespace
