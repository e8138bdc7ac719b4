#include "qbclient/store/notedb/ActivityLog.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/tests/IdleLoop.h"
#include "qbclient/store/tests/TranFixture.h"

#include "qbclient/core/haystack/Haystack.h"

#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kFirstDay = 45000.0;

ActivityLogEntry Entry(double time, const char16_t* text = u"note", BYTE kind = 2, BYTE action = 1)
{
    ActivityLogEntry entry;
    entry.time = time;
    entry.kind = kind;
    entry.action = action;
    entry.itemUid = 7;
    entry.value2 = 1.5;
    entry.texts[0] = text;
    entry.texts[4] = u"last";
    return entry;
}

std::vector<UINT> Ids(const std::vector<ActivityLogEntry>& entries)
{
    std::vector<UINT> ids;
    for (const ActivityLogEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

class CAnnouncements : public IActivityLogNotificationListener {
public:
    void OnActivityLogEntryAdded(const ActivityLogEntry& entry) override
    {
        texts.push_back(entry.texts[0].ToUtf8());
        threads.push_back(GetCurrentThreadId());
    }
    std::vector<std::string> texts;
    std::vector<DWORD> threads;
};

class ActivityLogTest : public storetest::TranFixture {
protected:
    void SetUp() override
    {
        storetest::TranFixture::SetUp();
        CBaseController::Instance()->SetDatabase(&m_base);
    }
    void TearDown() override { CBaseController::Instance()->SetDatabase(nullptr); }

    CString LogPath() { return m_base.GetDatabasePath() + u".activitylog"; }
};

}  // namespace

TEST_F(ActivityLogTest, OpeningKeepsFourteenDaysAndTheNewestEntryOfTheFifteenth)
{
    {
        // Twenty days, two entries a day (keys 2d+1 and 2d+2), and a side record.
        CHaystack file(kHaystackMagicActivityLog);
        ASSERT_TRUE(file.Open(LogPath(), HAYSTACK_OPEN_CREATE));
        for (UINT day = 0; day < 20; ++day) {
            for (UINT n = 1; n <= 2; ++n) {
                CBuffer bytes;
                ASSERT_TRUE(Entry(kFirstDay + day + 0.25 * n).Serialize(bytes));
                ASSERT_TRUE(file.Write(2 * day + n, static_cast<UINT>(kFirstDay) + day, bytes.GetData(), bytes.GetSize()));
            }
        }
        ASSERT_TRUE(file.Write(0, 3, "seen", 4));
        file.Close(0);
    }
    CActivityLog log;
    ASSERT_TRUE(log.OpenLog());
    std::vector<ActivityLogEntry> entries;
    ASSERT_TRUE(log.ReadEntries(entries, 0));

    std::vector<UINT> expected;
    for (UINT key = 40; key >= 12; --key)
        expected.push_back(key);
    EXPECT_EQ(Ids(entries), expected);
    CBuffer side;
    EXPECT_FALSE(log.ReadSideRecord(side, 3));
}

TEST_F(ActivityLogTest, SideRecordsOfAShortLogStay)
{
    CActivityLog log;
    CBuffer written;
    written.Append("seen", 4);
    ASSERT_TRUE(log.WriteSideRecord(written, 3));
    log.CloseLog();
    ASSERT_TRUE(log.OpenLog());
    CBuffer read;
    ASSERT_TRUE(log.ReadSideRecord(read, 3));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.GetData()), read.GetSize()), "seen");
}

TEST_F(ActivityLogTest, EntriesAreFilteredByKindAndAction)
{
    struct Case {
        BYTE kind;
        BYTE action;
        double value;
        bool accepted;
    };
    const Case cases[] = {
        {1, 1, 0.0, true},  {1, 2, 1.0, false}, {3, 1, 1.0, false}, {5, 2, 1.0, true},
        {5, 1, 1.0, false}, {7, 2, 0.0, false}, {7, 2, 1.5, true},  {7, 0, 0.0, true},
    };
    for (const Case& c : cases) {
        ActivityLogEntry entry = Entry(kFirstDay, u"x", c.kind, c.action);
        entry.value2 = c.value;
        EXPECT_EQ(CActivityLog::Accepts(entry), c.accepted)
            << "kind " << int(c.kind) << " action " << int(c.action) << " value " << c.value;
    }
}

TEST_F(ActivityLogTest, TheNewestEntriesComeFirst)
{
    CActivityLog log;
    for (int n = 0; n < 25; ++n)
        ASSERT_TRUE(log.WriteEntry(Entry(kFirstDay + n)));
    std::vector<ActivityLogEntry> entries;
    ASSERT_TRUE(log.ReadEntries(entries, 10));
    EXPECT_EQ(Ids(entries), (std::vector<UINT>{25, 24, 23, 22, 21, 20, 19, 18, 17, 16}));
    EXPECT_EQ(entries.back().time, kFirstDay + 15);
    EXPECT_EQ(entries.back().texts[4].ToUtf8(), "last");
}

TEST_F(ActivityLogTest, ALoggedEntryIsAnnouncedAtOnceAndWrittenAtIdleTime)
{
    CActivityLogController* controller = CActivityLogController::Instance();
    CAnnouncements announcements;
    controller->AddListener(&announcements);
    DWORD worker = 0;
    std::thread sync([&] {
        worker = GetCurrentThreadId();
        EXPECT_TRUE(controller->LogEntry(Entry(kFirstDay, u"shared")));
        EXPECT_FALSE(controller->LogEntry(Entry(kFirstDay, u"refused", 3)));
    });
    sync.join();
    EXPECT_EQ(announcements.texts, (std::vector<std::string>{"shared"}));
    EXPECT_EQ(announcements.threads, (std::vector<DWORD>{worker}));
    EXPECT_FALSE(controller->GetLog().IsOpen());  // nothing written yet

    storetest::RunQueuedIdleCalls();
    std::vector<ActivityLogEntry> entries;
    ASSERT_TRUE(controller->GetLog().ReadEntries(entries, 0));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, 1u);
    EXPECT_EQ(entries[0].texts[0].ToUtf8(), "shared");

    CBaseController::Instance()->DeliverBaseClosing();
    EXPECT_FALSE(controller->GetLog().IsOpen());
    controller->RemoveListener(&announcements);
}

TEST_F(ActivityLogTest, NothingWithoutAnOpenDatabase)
{
    ASSERT_TRUE(m_base.Close());
    CActivityLog log;
    EXPECT_FALSE(log.OpenLog());
    EXPECT_FALSE(log.WriteEntry(Entry(kFirstDay)));
    std::vector<ActivityLogEntry> entries;
    EXPECT_FALSE(log.ReadEntries(entries, 0));
}
