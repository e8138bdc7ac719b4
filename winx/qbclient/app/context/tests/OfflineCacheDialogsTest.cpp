#include "qbclient/app/context/AccountContextController.h"
#include "qbclient/sync/offline/IncompleteSyncFLEModel.h"
#include "qbclient/sync/offline/ManagerSyncNotebookModel.h"
#include "qbclient/sync/offline/ManualCleanCacheModel.h"
#include "qbclient/sync/offline/OfflineCacheHooks.h"
#include "qbclient/sync/offline/OfflineTexts.h"
#include "qbclient/sync/offline/SelectiveSyncSettings.h"

#include "qbclient/sync/ondemand/tests/OnDemandFixture.h"

#include "qbclient/api/values/SyncState.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/BaseIOThread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qbsync;

namespace {

// The answers of the application, scripted: a disk 8 % free, and a record
// of what the logic asked for.
class CScriptedHooks : public IOfflineCacheHooks {
public:
    bool GetDiskFreeSpace(const CString&, ULONGLONG& available, ULONGLONG& total) override
    {
        available = freeBytes;
        total = totalBytes;
        return true;
    }
    void QueueAnalyticsEvent(const AnalyticsFields& fields) override { events.push_back(fields); }
    void ShowToast(const CString& text) override { toasts.push_back(text); }
    void OpenOptionsDialog(const CString& page) override { optionPages.push_back(page); }
    bool StartSync(DWORD flags) override
    {
        syncFlags.push_back(flags);
        return true;
    }

    CString Field(size_t event, const char16_t* key) const
    {
        for (const auto& [name, value] : events.at(event))
            if (name == key)
                return value;
        return CString();
    }

    ULONGLONG freeBytes = 8;
    ULONGLONG totalBytes = 100;
    std::vector<AnalyticsFields> events;
    std::vector<CString> toasts;
    std::vector<CString> optionPages;
    std::vector<DWORD> syncFlags;
};

class OfflineCacheDialogsTest : public ondemandtest::COnDemandTest {
protected:
    void SetUp() override
    {
        COnDemandTest::SetUp();
        SetOfflineCacheHooks(&hooks);
        context = CAccountContextController::Instance();
        ASSERT_TRUE(context->Open());
    }
    void TearDown() override
    {
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
        CBaseIOThread::Instance()->Stop();
        context->Close();
        SetOfflineCacheHooks(nullptr);
        COnDemandTest::TearDown();
    }

    // The notebook of the stored notes, made a member of LINKED_NOTEBOOKS.
    UINT LinkedNotebook(UINT note)
    {
        const UINT notebook = m_base.GetNoteNotebook(note);
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* item = tran.GetItem(notebook);
        const UINT list = Aid(AttrDict::LINKED_NOTEBOOKS);
        EXPECT_TRUE(item && tran.AddLink(item, list, 0xA0, list));
        EXPECT_TRUE(CommitSyncTransaction(tran, u"test", 0));
        return notebook;
    }

    void DrainIdleCalls(const std::function<bool()>& done)
    {
        COnIdleHandler* idle = CSingletonT<COnIdleHandler>::Instance();
        for (int round = 0; round < 3000 && !done(); ++round) {
            idle->ExecuteAll();
            Sleep(10);
        }
        ASSERT_TRUE(done());
    }

    UINT Resource(int note, size_t k) { return UidOf(ResourceGuid(note, k)); }

    CScriptedHooks hooks;
    CAccountContextController* context = nullptr;
};

}  // namespace

TEST_F(OfflineCacheDialogsTest, ConfirmingOfflineNotebooksStoresTheChoiceResetsTheSyncStateAndStartsOneRun)
{
    const UINT note = StoredNote(0, {{"application/zip", std::string(600, 'z')}});
    const UINT notebook = LinkedNotebook(note);
    CSyncState state;
    state.__set_updateCount(250);
    ASSERT_TRUE(SaveSyncState(&m_base, state, kAccountSyncState));
    ASSERT_TRUE(SaveSyncState(&m_base, state, kBusinessSyncState));
    const std::string usnAid = std::to_string(Aid(AttrDict::USN));
    ASSERT_NE(Sql("SELECT count(*) FROM attrs WHERE aid = " + usnAid + " AND data != x'00000000';"), "0\n");

    CManagerSyncNotebookModel model(&m_base);
    model.Initialise();
    // 8 % free and no stored limit: "<50MB" with the low-disk hint.
    EXPECT_EQ(model.GetLimitIndex(), 1);
    EXPECT_EQ(model.GetRadioText(1), CString(u"<50MB") + u"\u00a0Your disk space is less than 10%. This option is recommended.");
    EXPECT_EQ(model.GetRadioText(3), CString(u"<200MB"));
    EXPECT_FALSE(model.IsRadioPageShown());
    DrainIdleCalls([&] { return model.GetPendingTaskCount() == 0; });
    model.RebuildRowsIfScheduled();
    EXPECT_NE(model.GetTotalSizeText(), OfflineText(u"Option_Sync_Calclating"));

    CNotebookInfoTreeRows& rows = model.GetRows();
    ASSERT_EQ(rows.GetShownCount(), 2u);
    EXPECT_EQ(rows.GetItem(0)->name, OfflineText(u"Option_Sync_MyWork"));
    model.OnCheckClicked(*rows.GetItem(0));  // the whole group
    EXPECT_TRUE(model.IsRadioPageShown());
    EXPECT_EQ(model.GetSelectAllButtonState(), kCheckUnchecked);

    ASSERT_TRUE(model.Confirm());
    EXPECT_EQ(model.GetSavedCount(), 1);
    const std::string notebookText = std::to_string(notebook);
    EXPECT_EQ(Sql("SELECT csn FROM attrs WHERE uid = " + notebookText + " AND aid = 498;"), "0\n");
    EXPECT_EQ(m_base.GetUInt(notebook, Aid(AttrDict::NOTEBOOK_FULLSYNC)), 1u);
    EXPECT_EQ(Sql("SELECT full_sync FROM notebook_attr WHERE uid = " + notebookText + ";"), "1\n");
    // Both sync states gone, every USN zero, one run.
    CSyncState stored;
    EXPECT_FALSE(LoadSyncState(&m_base, stored, kAccountSyncState));
    EXPECT_FALSE(LoadSyncState(&m_base, stored, kBusinessSyncState));
    EXPECT_EQ(Sql("SELECT count(*) FROM attrs WHERE aid = " + usnAid + " AND data != x'00000000';"), "0\n");
    EXPECT_EQ(hooks.syncFlags, std::vector<DWORD>{0});
    ASSERT_EQ(hooks.events.size(), 1u);
    EXPECT_EQ(hooks.Field(0, u"ea"), CString(u"auto_download_notebooks"));
    EXPECT_EQ(hooks.Field(0, u"notebooks"), CString(u"1"));
    EXPECT_EQ(hooks.Field(0, u"cache_option"), CString(u"50"));

    // "IncompleteSync" reached the context file.
    context->Close();
    ASSERT_TRUE(context->Open());
    EXPECT_EQ(GetAutoDownloadLimit(), 50u);
    EXPECT_TRUE(IsFullSyncMyWork());
    EXPECT_FALSE(IsFullSyncEnabled());
}

TEST_F(OfflineCacheDialogsTest, TheFreeSpaceChoosesTheDefaultLimit)
{
    const struct {
        ULONGLONG available, total;
        int index;
    } cases[] = {{8, 100, 1}, {10, 100, 1}, {11, 100, 0}, {70, 100, 0}, {80, 100, 3}, {5, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CManagerSyncNotebookModel::DefaultIndexForFreeSpace(c.available, c.total), c.index) << c.available;

    // A stored limit outside the table selects no radio and stays stored.
    GetIncompleteSyncSettings()->SetUInt(kAutoDownloadLimitKey, 75);
    hooks.totalBytes = 0;
    CManagerSyncNotebookModel model(&m_base);
    model.Initialise();
    EXPECT_EQ(model.GetLimitIndex(), 4);
    ASSERT_TRUE(model.Confirm());
    EXPECT_EQ(GetAutoDownloadLimit(), 75u);
}

TEST_F(OfflineCacheDialogsTest, ClearingANotebookKeepsUnsentAndRefusedNotesAndReportsTheBytes)
{
    const UINT kept = StoredNote(0, {{"image/png", std::string(300, 'p')}, {"application/zip", std::string(600, 'z')}});
    const UINT changed = StoredNote(1, {{"application/zip", std::string(700, 'y')}});
    const UINT refused = StoredNote(2, {{"application/zip", std::string(800, 'x')}});
    LinkedNotebook(kept);
    // An unsent change, and a note the service refused.
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* item = tran.GetItem(changed);
        ASSERT_TRUE(m_base.SetItemText(item, 0, u"renamed here"));
        ASSERT_TRUE(tran.Commit());
    }
    ChangeAsSyncState(refused, [&](CItem& item) { m_base.ModifyItemFlags(&item, Aid(AttrDict::LOCAL_FLAGS), 0, 0x4); });
    ASSERT_TRUE(m_base.IsNoteModified(changed));
    // Free pages for the compaction to give back.
    Sql("CREATE TABLE junk(x); INSERT INTO junk SELECT randomblob(4096) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION "
        "ALL SELECT i + 1 FROM n WHERE i < 64) SELECT i FROM n); DROP TABLE junk;");
    ASSERT_NE(Sql("PRAGMA freelist_count;"), "0\n");

    CManualCleanCacheModel model(&m_base);
    model.FillNotebookRows();
    ASSERT_EQ(model.GetNotebookRows().GetShownCount(), 2u);
    model.OnCheckClicked(CManualCleanCacheModel::NotebookPage, *model.GetNotebookRows().GetItem(1));
    EXPECT_TRUE(model.IsAllSelected(CManualCleanCacheModel::NotebookPage));
    ASSERT_TRUE(model.Confirm());

    EXPECT_TRUE(m_base.IsResourceDataAvailable(Resource(0, 0)));   // the image
    EXPECT_FALSE(m_base.IsResourceDataAvailable(Resource(0, 1)));  // purged
    EXPECT_TRUE(m_base.IsResourceDataAvailable(Resource(1, 0)));   // unsent change
    EXPECT_TRUE(m_base.IsResourceDataAvailable(Resource(2, 0)));   // refused
    EXPECT_EQ(model.GetPurgedBytes(), 600u);
    EXPECT_EQ(Sql("PRAGMA freelist_count;"), "0\n");
    EXPECT_EQ(hooks.toasts, std::vector<CString>{u"All cleared"});
    ASSERT_EQ(hooks.events.size(), 1u);
    EXPECT_EQ(hooks.Field(0, u"ea"), CString(u"clear_cache"));
    EXPECT_EQ(hooks.Field(0, u"ev"), CString(u"0"));
    EXPECT_EQ(hooks.Field(0, u"clear_data"), CString(u"600"));
}

TEST_F(OfflineCacheDialogsTest, ConfirmWithNothingCheckedPurgesNothingAndReportsZero)
{
    CManualCleanCacheModel model(&m_base);
    ASSERT_TRUE(model.Confirm());
    EXPECT_TRUE(hooks.toasts.empty());
    ASSERT_EQ(hooks.events.size(), 1u);
    EXPECT_EQ(hooks.Field(0, u"clear_data"), CString(u"0"));
}

TEST_F(OfflineCacheDialogsTest, TypesAreListedLargestFirstWithOthersLast)
{
    CManualCleanCacheModel model(&m_base);
    ResourceClassSizeMap sizes;
    sizes[-1].totalBytes = 9000;
    sizes[0x101].totalBytes = 100;
    sizes[0x20].totalBytes = 5000;
    model.SetResourceClassSizes(sizes);
    std::vector<CString> names;
    for (const auto& row : model.GetTypes())
        names.push_back(row.size.name);
    EXPECT_EQ(names, (std::vector<CString>{u"Audio", u"PDF", u"Others"}));
    EXPECT_EQ(model.GetSizeText(CManualCleanCacheModel::NotebookPage), OfflineText(u"Option_Sync_Calclating"));
    EXPECT_EQ(NotebookInfoSizeText(kSizeUnknown), OfflineText(u"Option_Sync_Calclating"));
}

TEST_F(OfflineCacheDialogsTest, AnArrowDelaysTheNextPageAndTheCloseBoxReportsNothing)
{
    ondemandtest::CTestTicks ticks;
    winx::CClockOverride clock(ticks);
    CIncompleteSyncFLEModel view;
    view.Start();
    ticks.Advance(2900);
    view.OnArrowClicked();  // just before the timer
    EXPECT_EQ(view.GetPage(), 1);
    ticks.Advance(2900);
    view.OnTimer();
    EXPECT_EQ(view.GetPage(), 1);  // a full 3000 ms from the click
    ticks.Advance(100);
    view.OnTimer();
    EXPECT_EQ(view.GetPage(), 0);

    view.OnClose();
    CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
    EXPECT_EQ(view.GetResult(), CIncompleteSyncFLEModel::Cancel);
    EXPECT_TRUE(hooks.events.empty());
    EXPECT_TRUE(hooks.optionPages.empty());

    CIncompleteSyncFLEModel setUp;
    setUp.Start();
    setUp.OnSetUpNow();
    EXPECT_TRUE(hooks.optionPages.empty());  // not from inside the click
    CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
    EXPECT_EQ(hooks.optionPages, std::vector<CString>{u"OptionsSync"});
    EXPECT_EQ(hooks.Field(0, u"el"), CString(u"click_set"));
}
