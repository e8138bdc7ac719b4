// Whole sync runs of the account against the stand-in service: the
// container download into a fresh database, the second run that finds
// nothing to do, a run stopped in the writer and the next that resumes
// from the chunk cache, retries, settings pushed, a failed account phase.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/download/StoredPreferences.h"
#include "qbclient/sync/download/SyncChunkCache.h"

#include "testing/TimeZoneScope.h"

#include "platform/Clock.h"

#include <thrift/Thrift.h>

#include <ctime>
#include <fstream>

namespace {

using namespace accountsynctest;
using qbsync::SyncTaskState;

// The account of the first download: 3 notebooks (one stacked), 6 tags on
// two levels, 2 saved searches, 600 renames, and a tag made and expunged.
struct CFirstAccount {
    std::vector<std::string> notebooks;
    std::vector<std::string> tags;
    std::vector<std::string> searches;
};

class SyncRunTest : public CAccountSyncTest {
protected:
    CFirstAccount FillAccount()
    {
        CFirstAccount account;
        account.notebooks.push_back(service.PutNotebook(kUserId, Notebook("Inbox")));
        account.notebooks.push_back(service.PutNotebook(kUserId, Notebook("Travel", "Personal")));
        account.notebooks.push_back(service.PutNotebook(kUserId, Notebook("Work")));
        for (const char* name : {"home", "office", "later"})
            account.tags.push_back(service.PutTag(kUserId, Tag(name)));
        for (int child = 0; child < 3; ++child)
            account.tags.push_back(service.PutTag(kUserId, Tag("sub" + std::to_string(child), account.tags[child])));
        account.searches.push_back(service.PutSearch(kUserId, Search("Recent", "created:day-1")));
        account.searches.push_back(service.PutSearch(kUserId, Search("Todo", "todo:false")));
        const std::string gone = service.PutTag(kUserId, Tag("gone"));
        service.ExpungeItem(kUserId, gone);
        // 600 renames, round the 11 containers; the last of each gives
        // back its first name.
        static const char* kNames[] = {"Inbox", "Travel", "Work", "home", "office", "later",
                                       "sub0",  "sub1",   "sub2", "Recent", "Todo"};
        constexpr int kRenames = 600;
        for (int rename = 0; rename < kRenames; ++rename) {
            const size_t item = static_cast<size_t>(rename % 11);
            const std::string name =
                std::string(kNames[item]) + (rename >= kRenames - 11 ? "" : " " + std::to_string(rename));
            if (item < 3) {
                auto notebook = Notebook(name, item == 1 ? "Personal" : "");
                notebook.__set_guid(account.notebooks[item]);
                service.PutNotebook(kUserId, notebook);
            } else if (item < 9) {
                auto tag = Tag(name, item < 6 ? std::string() : account.tags[item - 6]);
                tag.__set_guid(account.tags[item - 3]);
                service.PutTag(kUserId, tag);
            } else {
                auto search = Search(name, item == 9 ? "created:day-1" : "todo:false");
                search.__set_guid(account.searches[item - 9]);
                service.PutSearch(kUserId, search);
            }
        }
        return account;
    }
};

TEST_F(SyncRunTest, AFreshDatabaseReceivesTheAccountsContainersInOneRun)
{
    const CFirstAccount account = FillAccount();
    const auto run = RunSync();
    EXPECT_EQ(run->GetState(), SyncTaskState::Completed);
    EXPECT_EQ(run->m_errorCode, 0);

    // Paged 250 USNs at a time from 0; the first pass asks for neither
    // standalone resources nor expunges.
    const auto requests = service.ChunkRequests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].afterUSN, static_cast<int32_t>(250 * i));
        EXPECT_EQ(requests[i].maxEntries, 250);
    }
    EXPECT_TRUE(requests[0].filter.__isset.includeResources && !requests[0].filter.includeResources);
    EXPECT_TRUE(requests[0].filter.__isset.includeExpunged && !requests[0].filter.includeExpunged);
    EXPECT_TRUE(requests[0].filter.includeNotebooks && requests[0].filter.includeTags && requests[0].filter.includeSearches);

    // Exactly the service's containers, by GUID, name, stack and parent.
    EXPECT_EQ(Sql("SELECT name || '|' || ifnull(stack, '') FROM notebook_attr ORDER BY name COLLATE BINARY"),
              "Inbox|\nTravel|Personal\nWork|\n");
    EXPECT_EQ(Sql("SELECT t.name || '|' || ifnull(p.name, '') FROM tag_attr t LEFT JOIN tag_attr p ON p.uid = t.parent_uid "
                  "ORDER BY t.name COLLATE BINARY"),
              "home|\nlater|\noffice|\nsub0|home\nsub1|office\nsub2|later\n");
    EXPECT_EQ(m_base.GetItemNameString(UidOf(account.notebooks[1]), false), CString(u"Travel"));
    EXPECT_EQ(m_base.GetItemNameString(UidOf(account.tags[4]), false), CString(u"sub1"));
    EXPECT_EQ(m_base.GetTagParent(UidOf(account.tags[4])), UidOf(account.tags[1]));
    EXPECT_EQ(m_base.GetItemNameString(UidOf(account.searches[1]), false), CString(u"Todo"));
    std::vector<UINT> searches;
    m_base.GetForwardLinks(searches, Aid(AttrDict::SAVED_SEARCHES), Aid(AttrDict::SAVED_SEARCHES));
    EXPECT_EQ(searches.size(), 2u);

    // The stored state is the service's; the cache is gone.
    const auto serviceState = service.SyncStateOf(kUserId);
    const auto stored = StoredState();
    EXPECT_EQ(stored.updateCount, serviceState.updateCount);
    EXPECT_EQ(stored.updateCount, 3 + 6 + 2 + 1 + 1 + 600);
    EXPECT_EQ(stored.fullSyncBefore, serviceState.fullSyncBefore);
    EXPECT_EQ(stored.uploaded, serviceState.uploaded);
    EXPECT_FALSE(storetest::FileExists(CachePath()));
    EXPECT_NE(m_base.GetDate(m_base.GetBaseItemUid(), Aid(AttrDict::SYNC_LASTTIME)), 0.0);

    // The second run finds the client up to date and asks for no chunk.
    syncLog.Clear();
    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);
    EXPECT_EQ(service.ChunkRequests().size(), 3u);
    EXPECT_TRUE(syncLog.AnyLineContains("[SyncRecvChanges] Client is up to date with the server, updateCount: 613"));
}

// Stops the run as soon as a writer announces its batch.
class CStopAtWriter : public standin_test::CSyncLogLines {
public:
    void SetStatusAndLog(int status, int level, const char16_t* text) override
    {
        if (armed && CString(text).Find(u"Synchronizing") >= 0)
            qbsync::SyncContext().m_stop = true;
        CSyncLogLines::SetStatusAndLog(status, level, text);
    }
    std::atomic<bool> armed{true};
};

TEST_F(SyncRunTest, ARunStoppedInTheWriterLeavesTheCacheAndTheNextResumesFromIt)
{
    const CFirstAccount account = FillAccount();
    {
        CStopAtWriter stopper;
        EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Stopped);
    }
    qbsync::SyncContext().m_stop = false;
    qbsync::GetSyncLog()->SetCallback(&syncLog);  // the stopper's lines were its own
    syncLog.Clear();
    ASSERT_TRUE(storetest::FileExists(CachePath()));
    EXPECT_EQ(StoredState().updateCount, 0);

    // One more change on the service: the next run asks only after the
    // cached count, then writes cached and new chunks together.
    auto renamed = Tag("home again");
    renamed.__set_guid(account.tags[0]);
    service.PutTag(kUserId, renamed);
    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);
    const auto requests = service.ChunkRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].afterUSN, 613);
    EXPECT_TRUE(requests[3].filter.includeExpunged) << "a resumed pass is incremental";
    EXPECT_TRUE(syncLog.AnyLineContains("loaded cached changes list, updateCount=613"));
    EXPECT_EQ(m_base.GetItemNameString(UidOf(account.tags[0]), false), CString(u"home again"));
    EXPECT_EQ(StoredState().updateCount, 614);
    EXPECT_FALSE(storetest::FileExists(CachePath()));
}

TEST_F(SyncRunTest, AnExpungedTagOfALaterPassIsRemovedAndAPendingLocalExpungeBlocksAnUpdate)
{
    const std::string keep = service.PutTag(kUserId, Tag("keep"));
    const std::string doomed = service.PutTag(kUserId, Tag("doomed"));
    const std::string deletedHere = service.PutTag(kUserId, Tag("deleted here"));
    ASSERT_EQ(RunSync()->GetState(), SyncTaskState::Completed);
    ASSERT_NE(UidOf(doomed), 0u);

    // The user deletes a tag here; the service renames it before the
    // deletion is sent, and expunges another.
    const UINT local = UidOf(deletedHere);
    Commit([&](CTran& tran) { ASSERT_TRUE(tran.KillItemByUid(local)); });
    auto renamed = Tag("renamed there");
    renamed.__set_guid(deletedHere);
    service.PutTag(kUserId, renamed);
    service.ExpungeItem(kUserId, doomed);

    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);
    EXPECT_EQ(UidOf(doomed), 0u);
    EXPECT_EQ(UidOf(deletedHere), 0u) << "the local deletion wins until it is sent";
    EXPECT_NE(UidOf(keep), 0u);
    EXPECT_TRUE(service.ChunkRequests().back().filter.includeExpunged);
}

TEST_F(SyncRunTest, TheTimeZoneAndTheReminderSettingArePushedOnce)
{
    coralink::testing::CTimeZoneScope zone("Europe/Berlin");
    ASSERT_TRUE(m_base.UpdateTimeZoneInfo());
    ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::REMINDER_EMAILCONFIG), 2));
    quillbox::orbis::TimeZone berlin;
    berlin.__set_field1("Europe/Berlin");
    service.SetTimeZoneAnswer({berlin});

    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);
    const auto settings = service.UserSettings();
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0], std::make_pair(2, std::string("Europe/Berlin")));
    EXPECT_EQ(settings[1], std::make_pair(1, std::string("SEND_DAILY_EMAIL")));

    const auto queries = service.TimeZoneQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].rawUTCOffsetMillis, 3600000);
    EXPECT_EQ(queries[0].dstSavingsAdjustmentMillis, 3600000);
    // The real next transitions: the last Sunday of March at 01:00 UTC and
    // the last Sunday of October at 01:00 UTC, within the coming year.
    ASSERT_TRUE(queries[0].__isset.nextEnterDaylightSavings && queries[0].__isset.nextLeaveDaylightSavings);
    const std::time_t now = std::time(nullptr);
    for (const auto& [milliseconds, month] : {std::make_pair(queries[0].nextEnterDaylightSavings, 2),
                                              std::make_pair(queries[0].nextLeaveDaylightSavings, 9)}) {
        const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
        std::tm parts{};
        gmtime_r(&seconds, &parts);
        EXPECT_EQ(parts.tm_wday, 0);
        EXPECT_EQ(parts.tm_mon, month);
        EXPECT_GT(parts.tm_mday, 24);
        EXPECT_EQ(parts.tm_hour, 1);
        EXPECT_GT(seconds, now);
        EXPECT_LT(seconds, now + 366 * 86400);
    }

    // Both are stored without a pending change: the next run pushes nothing.
    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);
    EXPECT_EQ(service.UserSettings().size(), 2u);
    EXPECT_EQ(service.TimeZoneQueries().size(), 1u);
}

// Throws the sync exception with a code once, from inside the receive.
class CThrowOnce : public qbsync::ISyncStateCallback {
public:
    explicit CThrowOnce(int code) : m_code(code) {}
    void OnSyncStateReceived(const quillbox::orbis::SyncState*) override
    {
        if (m_thrown.exchange(true))
            return;
        throw qbsync::CSyncException(m_code);
    }

private:
    int m_code;
    std::atomic<bool> m_thrown{false};
};

TEST_F(SyncRunTest, CacheUnusableDeletesTheCacheAndRetriesWithinThirtySeconds)
{
    service.PutNotebook(kUserId, Notebook("Inbox"));
    std::ofstream(CachePath()) << std::string(300, 'x');
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    const auto started = clock.TickCount64();
    CThrowOnce once(qbsync::SYNC_EXCEPTION_CACHE_UNUSABLE);
    qbsync::SyncContext().m_stateCallback = &once;

    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);
    const auto waited = clock.TickCount64() - started;
    EXPECT_GE(waited, 1000u);
    EXPECT_LE(waited, 30000u);
    EXPECT_FALSE(storetest::FileExists(CachePath()));
    EXPECT_EQ(StoredState().updateCount, 1);
}

TEST_F(SyncRunTest, AFailedAccountPhaseStartsNoLaterPhaseButStampsTheLastSyncTime)
{
    service.InjectException("getSyncState", [] { throw quillbox::orbis::OrbisSystemException(); }, 100);
    const auto run = RunSync();
    EXPECT_EQ(run->GetState(), SyncTaskState::Failed);
    EXPECT_TRUE(syncLog.AnyLineContains("CSyncAccountTask::ctor"));
    EXPECT_FALSE(syncLog.AnyLineContains("CSyncAttachedNotesTask::ctor"));
    EXPECT_FALSE(syncLog.AnyLineContains("CSyncLinkedNotebooksTask::ctor"));
    EXPECT_NE(m_base.GetDate(m_base.GetBaseItemUid(), Aid(AttrDict::SYNC_LASTTIME)), 0.0);
}

TEST_F(SyncRunTest, ALimitedRunRunsOnlyTheAccountAndAttachedNotesPhases)
{
    EXPECT_EQ(RunSync(qbsync::SyncRunLimited | qbsync::SyncRunShortcuts)->GetState(), SyncTaskState::Completed);
    EXPECT_TRUE(syncLog.AnyLineContains("CSyncAccountTask::ctor"));
    EXPECT_TRUE(syncLog.AnyLineContains("CSyncAttachedNotesTask::ctor"));
    for (const char* skipped : {"CSyncBusinessTask::ctor", "CSyncLinkedNotebooksTask::ctor",
                                "CSyncItemStylesTask::ctor", "CSyncShortcutsTask::ctor", "CSyncMessagingTask::ctor"})
        EXPECT_FALSE(syncLog.AnyLineContains(skipped)) << skipped;
}

TEST_F(SyncRunTest, APassWithPreferencesStoresThemWithItsStateAndDropsTheCache)
{
    const std::string notebook = service.PutNotebook(kUserId, Notebook("Inbox"));
    service.PutPreference(kUserId, "shortcuts", {"a"});
    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);
    EXPECT_NE(UidOf(notebook), 0u) << "the containers are written";
    quillbox::orbis::Preferences stored;
    ASSERT_TRUE(qbsync::LoadStoredPreferences(m_base, stored));
    EXPECT_EQ(stored.preferences["shortcuts"], std::vector<std::string>{"a"});
    EXPECT_EQ(StoredState().updateCount, service.SyncStateOf(kUserId).updateCount);
    EXPECT_FALSE(storetest::FileExists(CachePath()));
}

TEST_F(SyncRunTest, TheMessagingPhaseRunsWhileTheServiceHasMessageEventsNotReceived)
{
    service.SetUserMaxMessageEventId(kUserId, 9);
    ASSERT_TRUE(m_base.SetLong(m_base.GetBaseItemUid(), Aid(AttrDict::LASTMESSAGEEVENTID), 8));
    EXPECT_EQ(RunSync(qbsync::SyncRunMessaging)->GetState(), SyncTaskState::Completed);
    EXPECT_TRUE(syncLog.AnyLineContains("CSyncMessagingTask::ctor"));

    // All received and nothing to send: no messaging phase.
    ASSERT_TRUE(m_base.SetLong(m_base.GetBaseItemUid(), Aid(AttrDict::LASTMESSAGEEVENTID), 9));
    syncLog.Clear();
    EXPECT_EQ(RunSync(qbsync::SyncRunMessaging)->GetState(), SyncTaskState::Completed);
    EXPECT_FALSE(syncLog.AnyLineContains("CSyncMessagingTask::ctor"));
}

}  // namespace
