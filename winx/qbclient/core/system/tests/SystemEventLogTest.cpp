#include "qbclient/core/system/SystemEventLog.h"

#include "qbclient/core/dates/DateTime.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <utmp.h>

namespace {

class SystemEventLogTest : public ::testing::Test {
protected:
    SystemEventLogTest() : m_path(coralink::testing::TestHome() + "/wtmp") {}

    void Add(short type, const char* user, std::int32_t seconds)
    {
        struct utmp record {};
        record.ut_type = type;
        std::strncpy(record.ut_user, user, sizeof(record.ut_user) - 1);
        std::strncpy(record.ut_line, "~", sizeof(record.ut_line) - 1);
        record.ut_tv.tv_sec = seconds;
        std::ofstream(m_path, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(&record),
                                                                       sizeof(record));
    }

    static double Local(std::int32_t seconds) { return UtcDateToLocal(719163.0 + seconds / 86400.0); }

    std::string m_path;
};

constexpr std::int32_t kDay = 86400;
constexpr std::int32_t kStart = 1767225600;  // 2026-01-01

TEST_F(SystemEventLogTest, ABootWithoutAShutdownBeforeItIsAnUnexpectedShutdown)
{
    Add(BOOT_TIME, "reboot", kStart);
    Add(USER_PROCESS, "someone", kStart + 60);
    Add(RUN_LVL, "shutdown", kStart + kDay);
    Add(BOOT_TIME, "reboot", kStart + 2 * kDay);  // after a clean shutdown
    Add(RUN_LVL, "runlevel", kStart + 2 * kDay + 5);
    Add(BOOT_TIME, "reboot", kStart + 3 * kDay);  // the power went out
    Add(BOOT_TIME, "reboot", kStart + 4 * kDay);  // and again

    CWtmpEventLog log(m_path);
    struct Case {
        double since;
        double found;
    } cases[] = {
        {0, Local(kStart + 4 * kDay)},
        {Local(kStart + 4 * kDay - 10), Local(kStart + 4 * kDay)},
        {Local(kStart + 4 * kDay + 10), 0},  // since later than every record: stops at the first
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(FindEventLogRecordTime(log, kEventLogSourceName, kUnexpectedShutdownEventId, c.since),
                         c.found);
    std::vector<EventLogRecord> records;
    ASSERT_TRUE(log.ReadNewestFirst(records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_DOUBLE_EQ(records[1].time, Local(kStart + 3 * kDay));
    // Another source or event is not there.
    EXPECT_EQ(FindEventLogRecordTime(log, u"eventlog", kUnexpectedShutdownEventId, 0), 0);
    EXPECT_EQ(FindEventLogRecordTime(log, kEventLogSourceName, 6008, 0), 0);
}

TEST_F(SystemEventLogTest, MissingOrCleanLogsHaveNoEvent)
{
    CWtmpEventLog missing(m_path + ".missing");
    EXPECT_EQ(FindEventLogRecordTime(missing, kEventLogSourceName, kUnexpectedShutdownEventId, 0), 0);
    Add(BOOT_TIME, "reboot", kStart);
    Add(RUN_LVL, "shutdown", kStart + kDay);
    Add(BOOT_TIME, "reboot", kStart + 2 * kDay);
    CWtmpEventLog clean(m_path);
    EXPECT_EQ(FindEventLogRecordTime(clean, kEventLogSourceName, kUnexpectedShutdownEventId, 0), 0);
}

}  // namespace
