// Sessions of use in the usage table and the questions asked of it, on
// local days of a fixed time zone.

#include "qbclient/store/bulk/UsageSessions.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"

#include "qbclient/core/dates/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace readertest;

namespace {

constexpr double kHour = 1.0 / 24;

class UsageSessionsTest : public CReaderTest {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        m_savedZone = zone ? zone : "";
        m_hadZone = zone != nullptr;
        // Ahead of UTC: just after local midnight UTC is still on the day before.
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
        CReaderTest::SetUp();
        ASSERT_TRUE(m_store.EnsureTable());
    }
    void TearDown() override
    {
        CReaderTest::TearDown();
        if (m_hadZone)
            setenv("TZ", m_savedZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // The session `hours` after the start of the local day `daysAgo` days back.
    static UINT SessionAt(int daysAgo, double hours)
    {
        const double start = LocalDateToUtc(std::floor(GetCurrentLocalDate())) - daysAgo;
        return static_cast<UINT>(std::trunc((start + hours * kHour) / kHour));
    }

    CUsageSessionStore m_store{&m_base};
    CUsageHelper m_helper{&m_base, kHour};
    std::string m_savedZone;
    bool m_hadZone = false;
};

TEST_F(UsageSessionsTest, ThreeSessionsOfOneDayAreOneActiveDay)
{
    for (double hour : {0.1, 5.5, 9.5})
        ASSERT_TRUE(m_store.AddSession(SessionAt(0, hour)));
    EXPECT_EQ(m_helper.GetSessionCountForLastNDays(1), 3u);
    EXPECT_EQ(m_helper.GetActiveDaysForLastNDays(1), 1u);

    ASSERT_TRUE(m_store.AddSession(SessionAt(1, 23.5)));
    ASSERT_TRUE(m_store.AddSession(SessionAt(9, 12)));
    EXPECT_EQ(m_helper.GetSessionCountForLastNDays(1), 3u);
    EXPECT_EQ(m_helper.GetSessionCountForLastNDays(7), 4u);
    EXPECT_EQ(m_helper.GetActiveDaysForLastNDays(7), 2u);
    EXPECT_EQ(m_helper.GetActiveDaysForLastNDays(30), 3u);
    const std::string sql = LastSql("FROM usage");
    EXPECT_NE(sql.find("END) as day1,SUM (CASE"), std::string::npos);
    EXPECT_NE(sql.find(" as day30 FROM usage"), std::string::npos);
    EXPECT_EQ(sql.find("day31"), std::string::npos);
    // Past the column limit the days are asked in several statements.
    EXPECT_EQ(m_helper.GetActiveDaysForLastNDays(2500), 3u);
}

TEST_F(UsageSessionsTest, ASessionIsRecordedOnceAndPendingUntilItCanBe)
{
    const UINT session = SessionAt(0, 1);
    EXPECT_TRUE(m_store.AddSession(session));
    EXPECT_TRUE(m_store.AddSession(session));
    EXPECT_EQ(Rows("SELECT count(*) FROM usage"), "1");

    EXPECT_FALSE(m_store.RegisterSession(session + 1));
    EXPECT_EQ(m_store.GetPendingSession(), session + 1) << "the table was not checked for this open yet";
    m_store.Open();
    EXPECT_TRUE(m_store.IsTableReady());
    EXPECT_EQ(m_store.GetPendingSession(), 0u);
    EXPECT_EQ(Rows("SELECT count(*) FROM usage"), "2");
}

TEST_F(UsageSessionsTest, NothingIsCountedWithoutADatabaseDaysOrASessionLength)
{
    ASSERT_TRUE(m_store.AddSession(SessionAt(0, 1)));
    EXPECT_EQ(m_helper.GetSessionCountForLastNDays(0), 0u);
    EXPECT_EQ(m_helper.GetActiveDaysForLastNDays(0), 0u);
    CUsageHelper noLength(&m_base, 0);
    EXPECT_EQ(noLength.GetSessionCountForLastNDays(7), 0u);
    EXPECT_EQ(noLength.GetActiveDaysForLastNDays(7), 0u);
    CloseDatabase();
    EXPECT_EQ(m_helper.GetSessionCountForLastNDays(7), 0u);
    EXPECT_EQ(m_helper.GetActiveDaysForLastNDays(7), 0u);
    Open(0);
}

}  // namespace

TEST_F(UsageSessionsTest, RegisteredSessionsWaitForTheOpenAndTheLatestWins)
{
    CloseDatabase();
    CUsageSessionStore store(&m_base);
    EXPECT_FALSE(store.RegisterSession(5));
    EXPECT_FALSE(store.RegisterSession(6));
    Open(0);
    store.Open();
    EXPECT_EQ(store.GetPendingSession(), 0u);
    EXPECT_EQ(Rows("SELECT session FROM usage WHERE session < 10"), "6");

    EXPECT_TRUE(store.RegisterSession(6)) << "already there: still one row";
    EXPECT_EQ(Rows("SELECT count(*) FROM usage WHERE session = 6"), "1");

    store.Reset();
    EXPECT_FALSE(store.RegisterSession(7)) << "not ready again until the next open";
    EXPECT_FALSE(store.RegisterSession(0));
    EXPECT_EQ(store.GetPendingSession(), 0u) << "session 0 clears what was pending";
    store.Open();
    EXPECT_EQ(Rows("SELECT count(*) FROM usage WHERE session = 7"), "0");
    EXPECT_TRUE(store.RegisterSession(5));
    EXPECT_EQ(Rows("SELECT session FROM usage WHERE session < 10 ORDER BY session"), "5\n6");
}
