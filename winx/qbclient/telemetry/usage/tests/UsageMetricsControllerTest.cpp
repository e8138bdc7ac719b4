#include "qbclient/telemetry/usage/UsageMetricsController.h"

#include "platform/Clock.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

namespace {

constexpr std::uint64_t kSlotMs = 15 * 60 * 1000;

class UsageMetricsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), QBBASE_OPEN_CREATE));
        m_controller.OnBaseControllerBaseOpened();
        m_controller.OnBaseOpened();
    }
    void TearDown() override
    {
        if (m_base.IsOpen())
            m_base.Close();
    }

    // The usage table's rows, read by SQLite itself.
    std::string UsageRows() const
    {
        sqlite3* db = nullptr;
        std::string rows;
        if (sqlite3_open_v2(notedbtest::DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_exec(
                db, "SELECT session FROM usage ORDER BY session",
                [](void* out, int, char** values, char**) {
                    auto& text = *static_cast<std::string*>(out);
                    text += (text.empty() ? "" : ",") + std::string(values[0]);
                    return 0;
                },
                &rows, nullptr);
        }
        sqlite3_close(db);
        return rows;
    }
    // Moves to the start of the next slot.
    void NextSlot() { m_clock.Advance(kSlotMs - m_clock.UnixTimeMs() % kSlotMs); }

    winx::CManualClock m_clock{1000, 1767225600000 + 60000};
    winx::CClockOverride m_useClock{m_clock};
    CQBBase m_base;
    CUsageMetricsController m_controller{&m_base, 15, false};
};

TEST_F(UsageMetricsControllerTest, EachSlotCountsOnceAndIsStored)
{
    m_controller.ReportSessionWorker();
    const UINT slot = m_controller.GetLastSession();
    EXPECT_EQ(slot, m_controller.GetSessionSlot(GetTickCount()));
    EXPECT_EQ(m_controller.GetSessionCount(), 1u);
    m_controller.OnUserInput();
    m_controller.ReportSessionWorker();
    EXPECT_EQ(m_controller.GetSessionCount(), 1u) << "the same slot";
    EXPECT_EQ(UsageRows(), std::to_string(slot));

    NextSlot();
    m_controller.OnUserInput();
    EXPECT_EQ(m_controller.TakeSessionCount(), 2u);
    EXPECT_EQ(m_controller.TakeSessionCount(), 0u);
    EXPECT_EQ(UsageRows(), std::to_string(slot) + "," + std::to_string(slot + 1));
}

TEST_F(UsageMetricsControllerTest, BookkeepingCommitsAndIdleUsersCountNothing)
{
    m_controller.ReportSessionWorker();
    NextSlot();
    m_controller.OnNotesCreated({}, CUsageMetricsController::kBookkeepingCommit);
    m_controller.ReportSessionWorker();
    EXPECT_EQ(m_controller.GetSessionCount(), 1u);

    m_clock.Advance(31000);  // last input older than 30 seconds
    m_controller.OnNotesUpdated({}, 0);
    m_controller.ReportSessionWorker();
    EXPECT_EQ(m_controller.GetSessionCount(), 1u);
    m_controller.OnUserInput();
    m_controller.ReportSessionWorker();
    EXPECT_EQ(m_controller.GetSessionCount(), 2u);
}

TEST_F(UsageMetricsControllerTest, TheCountOutlivesTheDatabaseClosing)
{
    m_controller.ReportSessionWorker();
    const UINT slot = m_controller.GetLastSession();
    m_controller.OnBaseClosing();
    EXPECT_EQ(m_controller.GetSessionCount(), 0u);
    m_base.Close();
    ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), 0));
    m_controller.OnBaseControllerBaseOpened();
    m_controller.OnBaseOpened();
    EXPECT_EQ(m_controller.GetSessionCount(), 1u);
    EXPECT_EQ(m_controller.GetLastSession(), slot);
    EXPECT_EQ(m_controller.TakeSessionCount(), 1u) << "the stored slot does not count again";
}

class CSessionCounter final : public IUsageMetricsNotification {
public:
    void OnUsageMetricsSession() override
    {
        ++calls;
        if (onSession)
            onSession();
    }
    int calls = 0;
    std::function<void()> onSession;
};

TEST_F(UsageMetricsControllerTest, AListenerRemovedDuringDeliveryIsSkipped)
{
    CSessionCounter first;
    CSessionCounter second;
    first.onSession = [&] { m_controller.RemoveUsageMetricsListener(&second); };
    m_controller.AddUsageMetricsListener(&first);
    m_controller.AddUsageMetricsListener(&second);
    m_controller.ReportSessionWorker();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
}

}  // namespace
