// The upkeep of the full-text and type-ahead indexes on a real note
// database: revisions, queues, workers, banner and progress, the Korean
// check, and batches interrupted by a sync.

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "qbclient/search/FtsIndexController.h"
#include "qbclient/search/IndexUpkeep.h"
#include "qbclient/search/IndexUpkeepHooks.h"
#include "qbclient/search/Search.h"
#include "qbclient/search/TasIndexController.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/store/search/QBFts3.h"
#include "qbclient/store/sql/SQLiteExtras.h"
#include "qbclient/store/values/UidVector.h"

#include "platform/Clock.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

class CRecordingHooks final : public IIndexUpkeepHooks {
public:
    bool IsSyncActive() override { return syncAfter >= 0 && syncChecks.fetch_add(1) >= syncAfter; }
    bool GetLastInputTick(DWORD& tick) override
    {
        if (!typing)
            return false;
        tick = GetTickCount();
        return true;
    }
    void ShowBanner(const std::shared_ptr<CFtsUpdateNotificationDelegate>&) override { ++banners; }
    void StartTASReindexProgressDialog() override { ++dialogs; }
    void SetProgress(UINT done, UINT total, const CString&) override { lastProgress = done * 100 + total; }
    void StopProgressReport() override { ++progressStops; }
    void ShowOpenProgressText(const char16_t* name, const char16_t*) override
    {
        std::lock_guard hold(lock);
        texts.push_back(CString(name).ToUtf8());
    }

    std::atomic<int> syncAfter{-1};
    std::atomic<int> syncChecks{0};
    std::atomic<bool> typing{false};
    std::atomic<int> banners{0};
    std::atomic<int> dialogs{0};
    std::atomic<UINT> lastProgress{0};
    std::atomic<int> progressStops{0};
    std::mutex lock;
    std::vector<std::string> texts;
};

// Records the worker's progress steps.
class CStepRecorder final : public IQBReindexProgress {
public:
    void OnReindexStarting() override {}
    void OnReindexStep(UINT done, UINT total) override
    {
        std::lock_guard hold(lock);
        steps.push_back(static_cast<UINT>(done * 100 / total));
    }
    void OnReindexFinished() override { finished = true; }

    std::mutex lock;
    std::vector<UINT> steps;
    std::atomic<bool> finished{false};
};

class IndexUpkeepTest : public attrtest::CAttrTablesTest {
protected:
    void SetUp() override
    {
        CAttrTablesTest::SetUp();
        SetIndexUpkeepHooks(&m_hooks);
    }
    void TearDown() override
    {
        CFtsIndexController::Instance()->OnBaseClosing();
        CTasIndexController::Instance()->OnBaseClosing();
        SetIndexUpkeepHooks(nullptr);
        CAttrTablesTest::TearDown();
    }

    UINT Note(const char16_t* text)
    {
        const CString qbml = CString(u"<qb-note><div>") + text + u"</div></qb-note>";
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, 0); },
                      [&](CTran&, CItem& note) { ASSERT_TRUE(m_base.SetNoteContent(&note, qbml.GetString())); });
    }
    std::vector<UINT> Queue(AttrDict list)
    {
        std::vector<UINT> uids;
        m_base.GetLinks(Aid(list), Aid(list), 0x1050, uids);
        return uids;
    }
    UINT Revision(AttrDict attribute) { return m_base.GetUInt(m_base.GetBaseItemUid(), Aid(attribute)); }
    void SetRevision(AttrDict attribute, UINT value)
    {
        ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(attribute), value));
    }
    std::vector<UINT> Find(const char16_t* query)
    {
        CSearch search(&m_base);
        search.SetScopeKind(1);
        CUidVector found;
        search.ParseAndExecute(query, found, SEARCH_PARSE_KEEP);
        return found.GetUids();
    }
    // The notes that have rows in the type-ahead index.
    std::string TasIndexed() { return Rows("SELECT group_concat(uid) FROM (SELECT DISTINCT uid FROM tasfts_aux ORDER BY uid)"); }

    CRecordingHooks m_hooks;
};

TEST_F(IndexUpkeepTest, ANewDatabaseRecordsTheRevisionsAndQueuesNothing)
{
    CFtsIndexController::Instance()->OnDatabaseOpened(m_base);
    CTasIndexController::Instance()->OnDatabaseOpened(m_base);
    EXPECT_EQ(Revision(AttrDict::FTSTOKENIZERREV), QBFts3_GetTokenizerRevsion());
    EXPECT_EQ(Revision(AttrDict::TASFTSREV), kTasIndexRevision);
    EXPECT_EQ(m_base.GetBaseLocalFlags() & 0x84, 0x84u);
    EXPECT_TRUE(Queue(AttrDict::REINDEXQUEUE).empty());
    EXPECT_TRUE(Queue(AttrDict::TASREINDEXQUEUE).empty());
    EXPECT_EQ(m_hooks.banners, 0);
    EXPECT_EQ(m_hooks.dialogs, 0);
    EXPECT_FALSE(CFtsIndexController::Instance()->ReindexItems({}));
}

TEST_F(IndexUpkeepTest, AnotherTokenizerRevisionRebuildsTheIndex)
{
    const UINT cjk = Note(u"abc \u4e2d\u6587\u5b57");
    const UINT cafe = Note(u"CAF\u00c9 au lait");
    // As an older program left it: texts cut by SQLite's simple tokenizer.
    Rows("DROP TABLE fts");
    Rows("CREATE VIRTUAL TABLE fts USING fts4(text)");
    Rows("INSERT INTO fts (rowid, text) SELECT rowid, 'abc 中文字 CAFÉ au lait' FROM fts_aux");
    SetRevision(AttrDict::FTSTOKENIZERREV, 1);
    Reopen();
    CFtsIndexController* controller = CFtsIndexController::Instance();
    controller->OnDatabaseOpened(m_base);
    EXPECT_EQ(Revision(AttrDict::FTSTOKENIZERREV), QBFts3_GetTokenizerRevsion());
    EXPECT_EQ(m_hooks.banners, 1);
    controller->WaitForWorker();
    EXPECT_TRUE(Queue(AttrDict::REINDEXQUEUE).empty());
    EXPECT_EQ(controller->GetBanner()->GetPercent(), 100);
    EXPECT_TRUE(controller->GetBanner()->CanRemove());
    EXPECT_EQ(Find(u"\u4e2d\u6587"), std::vector<UINT>{cjk});
    EXPECT_EQ(Find(u"caf\u00e9"), std::vector<UINT>{cafe});
    {
        std::lock_guard hold(m_hooks.lock);
        EXPECT_NE(std::find(m_hooks.texts.begin(), m_hooks.texts.end(), "OpenDatabaseProgress_InitializingIndex"),
                  m_hooks.texts.end());
    }
    // The same revision and an empty queue: nothing more.
    controller->OnBaseClosing();
    Reopen();
    controller->OnDatabaseOpened(m_base);
    EXPECT_FALSE(controller->GetReindexThread().IsRunning());
    EXPECT_EQ(m_hooks.banners, 1);
}

TEST_F(IndexUpkeepTest, ReindexItemsWritesTheItemsTextsAgainAtOnce)
{
    const UINT note = Note(u"gardening tips");
    const UINT other = Note(u"gardening too");
    Rows("DELETE FROM fts WHERE rowid IN (SELECT rowid FROM fts_aux WHERE uid IN (" + std::to_string(note) + ", " +
         std::to_string(other) + "))");
    Rows("DELETE FROM fts_aux WHERE uid IN (" + std::to_string(note) + ", " + std::to_string(other) + ")");
    EXPECT_TRUE(Find(u"gardening").empty());
    StartIndexUpkeep(m_base);
    CFtsIndexController* controller = CFtsIndexController::Instance();
    ASSERT_TRUE(controller->ReindexItems({note}));
    EXPECT_EQ(Find(u"gardening"), std::vector<UINT>{note});
    EXPECT_EQ(m_hooks.lastProgress, 101u);
    EXPECT_EQ(m_hooks.progressStops, 1);
    // The queue is not used.
    EXPECT_TRUE(Queue(AttrDict::REINDEXQUEUE).empty());
}

TEST_F(IndexUpkeepTest, ALeftQueueResumesInUidOrderAndEveryTriedItemLeavesIt)
{
    const UINT a = Note(u"first");
    const UINT b = Note(u"second");
    const UINT notebook = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"nb"); });
    ASSERT_TRUE(m_base.QueueForReindex({b, notebook, a}));
    CStepRecorder recorder;
    std::shared_ptr<IQBReindexProgress> progress(&recorder, [](IQBReindexProgress*) {});
    CReindexThread& worker = CFtsIndexController::Instance()->GetReindexThread();
    ASSERT_TRUE(worker.Start(&m_base, progress));
    while (worker.IsRunning())
        Sleep(10);
    EXPECT_TRUE(Queue(AttrDict::REINDEXQUEUE).empty());
    EXPECT_EQ(recorder.steps, (std::vector<UINT>{33, 66, 100}));
    EXPECT_TRUE(recorder.finished);
}

TEST_F(IndexUpkeepTest, ATypingUserHoldsTheWorkerAndAStopLeavesTheQueue)
{
    const UINT a = Note(u"first");
    ASSERT_TRUE(m_base.QueueForReindex({a}));
    m_hooks.typing = true;
    CFtsIndexController* controller = CFtsIndexController::Instance();
    controller->OnBaseClosing();
    Reopen();
    SetRevision(AttrDict::FTSTOKENIZERREV, QBFts3_GetTokenizerRevsion());
    controller->OnDatabaseOpened(m_base);
    ASSERT_TRUE(controller->GetReindexThread().IsRunning());
    Sleep(300);
    controller->OnBaseClosing();
    EXPECT_EQ(Queue(AttrDict::REINDEXQUEUE), std::vector<UINT>{a});
}

TEST_F(IndexUpkeepTest, AKoreanLocaleQueuesEverythingOnce)
{
    Note(u"plain");
    ASSERT_TRUE(m_base.ModifyBaseLocalFlags(0x84, 0));
    Reopen();
    SetRevision(AttrDict::FTSTOKENIZERREV, QBFts3_GetTokenizerRevsion());
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    CFtsIndexController* controller = CFtsIndexController::Instance();
    controller->OnDatabaseOpened(m_base);
    EXPECT_EQ(m_hooks.banners, 1);
    controller->WaitForWorker();
    EXPECT_EQ(m_base.GetBaseLocalFlags() & 0x84, 0x84u);
    controller->OnBaseClosing();
    Reopen();
    controller->OnDatabaseOpened(m_base);
    EXPECT_EQ(m_hooks.banners, 1);
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(IndexUpkeepTest, KoreanNotesAnswerFromTheirShareOfAllNotes)
{
    for (int i = 0; i < 9; ++i)
        Note(u"english words only");
    Note(u"\uD55C\uAD6D\uC5B4 \uC774\uB984");
    ASSERT_TRUE(m_base.ModifyBaseLocalFlags(0x4, 0));
    Reopen();
    CFtsIndexController* controller = CFtsIndexController::Instance();
    controller->OnDatabaseOpened(m_base);
    controller->WaitForWorker();
    ASSERT_TRUE(m_base.ModifyBaseLocalFlags(0x4, 0));
    // One note in ten holds a common syllable: 10 % is enough.
    EXPECT_TRUE(controller->IsKoreanUser());
    EXPECT_FALSE(controller->IsKoreanUser());
    Note(u"one more english note");
    ASSERT_TRUE(m_base.ModifyBaseLocalFlags(0x4, 0));
    EXPECT_FALSE(controller->IsKoreanUser());
}

TEST_F(IndexUpkeepTest, TypeAheadRebuildOpensTheDialogForMoreThanTwentyFiveNotes)
{
    for (int i = 0; i < 26; ++i)
        Note(u"type ahead words");
    SetRevision(AttrDict::TASFTSREV, 1);
    Reopen();
    CTasIndexController* controller = CTasIndexController::Instance();
    controller->OnDatabaseOpened(m_base);
    controller->WaitForWorker();
    EXPECT_EQ(Revision(AttrDict::TASFTSREV), kTasIndexRevision);
    EXPECT_TRUE(Queue(AttrDict::TASREINDEXQUEUE).empty());
    EXPECT_EQ(m_hooks.dialogs, 1);
    EXPECT_EQ(controller->GetProgressPercent(), 100u);

    ASSERT_TRUE(m_base.QueueForTasReindex({Note(u"one")}));
    SetRevision(AttrDict::TASFTSREV, 1);
    controller->OnBaseClosing();
    Reopen();
    controller->OnDatabaseOpened(m_base);
    controller->WaitForWorker();
    // 27 notes again, but the dialog shows once per rebuild it was asked for.
    EXPECT_EQ(m_hooks.dialogs, 2);
}

TEST_F(IndexUpkeepTest, TypeAheadProgressIsRoundedHalfDown)
{
    CTasIndexController* controller = CTasIndexController::Instance();
    controller->OnReindexStarting(23);
    controller->OnReindexStep(10);
    EXPECT_EQ(controller->GetProgressPercent(), 43u);
    controller->OnReindexStep(10);
    EXPECT_EQ(controller->GetProgressPercent(), 87u);
    controller->OnReindexStep(3);
    EXPECT_EQ(controller->GetProgressPercent(), 100u);
    controller->OnReindexStarting(0);
    EXPECT_EQ(controller->GetProgressPercent(), 100u);
}

TEST_F(IndexUpkeepTest, ASyncInTheMiddleOfABatchLeavesEveryNoteIndexedOrQueued)
{
    std::vector<UINT> notes;
    for (int i = 0; i < 12; ++i)
        notes.push_back(Note(u"batch words"));
    Rows("DELETE FROM tasfts_aux");
    ASSERT_TRUE(m_base.QueueForTasReindex(notes));
    SetRevision(AttrDict::TASFTSREV, kTasIndexRevision);
    // The worker's first check passes; the sync starts after four notes.
    m_hooks.syncAfter = 5;
    CTasReindexThread& worker = CTasIndexController::Instance()->GetThread();
    ASSERT_TRUE(worker.Start(&m_base));
    Sleep(400);
    CTasIndexController::Instance()->OnBaseClosing();
    const std::vector<UINT> queued = Queue(AttrDict::TASREINDEXQUEUE);
    const std::string indexed = TasIndexed();
    EXPECT_FALSE(queued.empty());
    EXPECT_FALSE(indexed.empty());
    for (const UINT note : notes) {
        const bool isQueued = std::find(queued.begin(), queued.end(), note) != queued.end();
        const bool isIndexed = ("," + indexed + ",").find("," + std::to_string(note) + ",") != std::string::npos;
        EXPECT_NE(isQueued, isIndexed) << note;
    }
}

TEST_F(IndexUpkeepTest, TypeAheadOptionOffDoesNothing)
{
    const DWORD saved = Global::Instance().TASOptions.Get();
    Global::Instance().TASOptions = 2;
    Note(u"words");
    SetRevision(AttrDict::TASFTSREV, 1);
    Reopen();
    CTasIndexController* controller = CTasIndexController::Instance();
    controller->OnDatabaseOpened(m_base);
    EXPECT_FALSE(controller->ReindexAll());
    EXPECT_EQ(Revision(AttrDict::TASFTSREV), 1u);
    EXPECT_TRUE(Queue(AttrDict::TASREINDEXQUEUE).empty());
    Global::Instance().TASOptions = saved;
}

}  // namespace
