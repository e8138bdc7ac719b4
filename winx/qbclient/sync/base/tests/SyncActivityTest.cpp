// Activity reports of the writers: what each kind of change carries, in
// which order the observer and the activity log hear of it, and the
// completion notice that lets the observer see a task's end first.

#include "qbclient/sync/base/SyncActivity.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncTask.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qbsync::SyncActivityReporter;

class CActivityLog : public qbsync::ISyncActivityLogCallback, public qbsync::ISyncActivityObserver {
public:
    CActivityLog() { qbsync::SyncContext().m_activityLogCallback = this; }
    ~CActivityLog() { qbsync::SyncContext().m_activityLogCallback = nullptr; }

    void AddActivityLogEntry(const ActivityLogEntry& entry) override
    {
        entries.push_back(entry);
        heard.push_back("log");
    }
    void OnItemActivity(CItem*, const ActivityLogEntry&) override { heard.push_back("observer"); }

    std::vector<ActivityLogEntry> entries;
    std::vector<std::string> heard;
};

class SyncActivityTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), QBBASE_OPEN_CREATE)); }
    void TearDown() override { m_base.Close(); }

    UINT Aid(AttrDict number) const { return m_base.Aid(number); }

    UINT Store(UINT type, const char16_t* name, UINT notebook = 0)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* item = tran.CreateItem(GUID_NULL, type);
        EXPECT_TRUE(item->AddTextAttr(0, name));
        EXPECT_TRUE(SetItemDateAttr(item, Aid(AttrDict::DATE_CREATED), 738000.5));
        EXPECT_TRUE(item->AddTextAttr(Aid(AttrDict::LASTEDITEDBY), u"Bob"));
        if (notebook != 0) {
            EXPECT_NE(tran.AddLink(item, Aid(AttrDict::NOTEBOOK), 0x90, notebook), nullptr);
        }
        const UINT uid = item->GetUid();
        EXPECT_TRUE(tran.Commit());
        return uid;
    }

    CQBBase m_base;
};

TEST_F(SyncActivityTest, ANoteChangeCarriesItsNotebookAndNoPreviousNameWhenTheNameStayed)
{
    const UINT notebook = Store(3, u"Travel");
    const UINT note = Store(1, u"Packing list", notebook);
    CActivityLog log;
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    CItem* item = tran.GetItem(note);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(SetItemDateAttr(item, Aid(AttrDict::DATE_UPDATED), 738001.25));

    SyncActivityReporter reporter(&m_base);
    reporter.ReportFromState(qbsync::SYNC_ACTIVITY_NOTE, tran, item, &log);
    ASSERT_EQ(log.entries.size(), 1u);
    const ActivityLogEntry& entry = log.entries[0];
    EXPECT_EQ(log.heard, (std::vector<std::string>{"observer", "log"}));
    EXPECT_EQ(entry.kind, qbsync::SYNC_ACTIVITY_NOTE);
    EXPECT_EQ(entry.action, qbsync::SYNC_ACTIVITY_CHANGED);
    EXPECT_EQ(entry.itemUid, note);
    EXPECT_EQ(entry.texts[qbsync::SYNC_ACTIVITY_TEXT_NAME], CString(u"Packing list"));
    EXPECT_EQ(entry.texts[qbsync::SYNC_ACTIVITY_TEXT_NOTEBOOK_NAME], CString(u"Travel"));
    EXPECT_TRUE(entry.texts[qbsync::SYNC_ACTIVITY_TEXT_PREVIOUS_NAME].IsEmpty());
    EXPECT_EQ(entry.texts[qbsync::SYNC_ACTIVITY_TEXT_LAST_EDITED_BY], CString(u"Bob"));
    EXPECT_EQ(std::bit_cast<double>(entry.value1), 738000.5);
    EXPECT_EQ(entry.value2, 738001.25);
    EXPECT_EQ(entry.value3, 0u);
    EXPECT_GT(entry.time, 719163.0);

    // A renamed item carries the name the database still holds.
    ASSERT_TRUE(item->SetTextAttr(0, u"Packing list (final)"));
    reporter.Report(qbsync::SYNC_ACTIVITY_NOTE, qbsync::SYNC_ACTIVITY_CHANGED, tran, item, nullptr);
    EXPECT_EQ(log.entries.back().texts[qbsync::SYNC_ACTIVITY_TEXT_PREVIOUS_NAME], CString(u"Packing list"));
}

TEST_F(SyncActivityTest, ATagRemovalHasNoNotebookAndAConflictNamesTheConflictNotebook)
{
    const UINT tag = Store(2, u"urgent");
    const UINT note = Store(1, u"Budget");
    CActivityLog log;
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    SyncActivityReporter reporter(&m_base);
    reporter.Report(qbsync::SYNC_ACTIVITY_TAG, qbsync::SYNC_ACTIVITY_REMOVED, tran, tran.GetItem(tag), nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_TRUE(log.entries[0].texts[qbsync::SYNC_ACTIVITY_TEXT_NOTEBOOK_NAME].IsEmpty());
    EXPECT_TRUE(log.entries[0].texts[qbsync::SYNC_ACTIVITY_TEXT_DETAILS].IsEmpty());

    reporter.Report(qbsync::SYNC_ACTIVITY_NOTE, qbsync::SYNC_ACTIVITY_CONFLICT, tran, tran.GetItem(note), nullptr);
    EXPECT_EQ(log.entries.back().texts[qbsync::SYNC_ACTIVITY_TEXT_DETAILS],
              CString(u"<ConflictingChanges ConflictingChangesNotebookName=\"Conflicting Changes\"/>"));
    SyncActivityReporter localised(&m_base, u"Konflikte");
    localised.Report(qbsync::SYNC_ACTIVITY_NOTE, qbsync::SYNC_ACTIVITY_CONFLICT, tran, tran.GetItem(note), nullptr);
    EXPECT_NE(log.entries.back().texts[qbsync::SYNC_ACTIVITY_TEXT_DETAILS].Find(u"\"Konflikte\""), -1);

    // Nothing without an item, or without a listener.
    reporter.Report(qbsync::SYNC_ACTIVITY_NOTE, qbsync::SYNC_ACTIVITY_ADDED, tran, nullptr, nullptr);
    qbsync::SyncContext().m_activityLogCallback = nullptr;
    SyncActivityReporter deaf(&m_base);
    deaf.Report(qbsync::SYNC_ACTIVITY_TAG, qbsync::SYNC_ACTIVITY_ADDED, tran, tran.GetItem(tag), nullptr);
    EXPECT_EQ(log.entries.size(), 3u);
}

TEST(SyncActivityStateTest, TheItemStateGivesTheAction)
{
    const struct {
        int state;
        int action;
    } cases[] = {
        {CItem::stateCreated, qbsync::SYNC_ACTIVITY_ADDED},
        {CItem::stateChanged, qbsync::SYNC_ACTIVITY_CHANGED},
        {CItem::stateKilled, qbsync::SYNC_ACTIVITY_REMOVED},
        {CItem::stateLoaded, qbsync::SYNC_ACTIVITY_NONE},
        {CItem::stateStale, qbsync::SYNC_ACTIVITY_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncActivityReporter::ActionFromState(c.state), c.action) << c.state;
}

class CNoteFetchTask : public qbsync::CSyncTask {
public:
    CNoteFetchTask() : CSyncTask(nullptr, nullptr, u"syncGetNotesTask") {}
    DWORD Run() override { return 0; }
};

class CTaskObserver : public qbsync::ISyncTaskObserver {
public:
    void OnSyncTaskStarted(qbsync::CSyncTask*) override { events.push_back("started"); }
    void OnSyncTaskFinished(qbsync::CSyncTask* task) override
    {
        // The waiters are not yet released when the observer hears of the end.
        events.push_back(WaitForSingleObject(task->GetDoneEvent(), 0) == WAIT_TIMEOUT ? "finished" : "late");
    }
    std::vector<std::string> events;
};

TEST(SyncTaskCompletionNoticeTest, AnEndByExceptionStillTellsTheObserverAndSetsTheEvent)
{
    CRefCountPtr<qbsync::CSyncTask> task(new CNoteFetchTask);
    CTaskObserver observer;
    try {
        qbsync::CSyncTaskCompletionNotice notice(*task, &observer);
        throw std::runtime_error("the download failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(observer.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(WaitForSingleObject(task->GetDoneEvent(), 0), WAIT_OBJECT_0);
}

}  // namespace
