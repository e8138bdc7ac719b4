// The optimizer's phases: which run for which flags, the rows the full-text
// rebuild writes (read back with the sqlite3 program), and the rescan of
// the notes' content flags.

#include "qbclient/store/notedb/BaseOptimizer.h"
#include "qbclient/store/notedb/NoteDetailsScanner.h"
#include "qbclient/store/search/QBFts3.h"
#include "qbclient/store/sql/SQLiteExtras.h"
#include "qbclient/store/tests/AttrTablesFixture.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using attrtest::CAttrTablesTest;

class CPhaseRecorder : public IBaseOptimizeCallback {
public:
    void OnStart(CBaseOptimizer&) override { calls.push_back("start"); }
    void OnProgress(CBaseOptimizer&, UINT phase, UINT index, UINT count) override
    {
        calls.push_back(std::to_string(phase) + ":" + std::to_string(index) + "/" + std::to_string(count));
    }
    void OnEnd(CBaseOptimizer&) override { calls.push_back("end"); }

    std::vector<std::string> calls;
};

// What the sqlite3 program prints for the query on the database file; it
// loads the store's SQL extras to read the fts index with its tokenizer.
std::string Sqlite3(const std::string& query)
{
    return storetest::RunSqliteTool(notedbtest::DatabaseFile(), query);
}

class BaseOptimizerTest : public CAttrTablesTest {
protected:
    void SetUp() override
    {
        CAttrTablesTest::SetUp();
        const UINT tag = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"travel"); });
        m_note = Create([&](CTran& t) { return m_base.CreateNote(t, u"Trip plan", nullptr, 0); },
                        [&](CTran& t, CItem& note) {
                            ASSERT_TRUE(m_base.AddTagsToLoadedNote(t, note, {tag}, 0));
                            CItem* resource = m_base.CreateResource(t, &note, u"map.png", "png", 3);
                            ASSERT_NE(resource, nullptr);
                            resource->SetTextAttr(Aid(AttrDict::FILE_NAME), u"map.png");
                            ASSERT_TRUE(m_base.SetItemAppData(&note, u"client.key", u"v"));
                            ASSERT_TRUE(m_base.SetNoteContent(&note, u"<qb-note><div>Pack boots</div></qb-note>"));
                        });
        m_thread = Create([&](CTran& t) { return m_base.CreateThreadItem(t, u"Lunch crew", nullptr, 0); },
                          [&](CTran& t, CItem& thread) {
                              CItem* message = m_base.CreateMessageItem(t, u"<msg>see you<br/>at noon</msg>");
                              ASSERT_NE(message, nullptr);
                              m_message = message->GetUid();
                              ASSERT_NE(t.AddLink(message, Aid(AttrDict::MESSAGE_THREAD), 0x90, thread.GetUid()),
                                        nullptr);
                          });
        m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::FTSTOKENIZERREV), 0);
    }

    std::string FtsRows()
    {
        return Sqlite3("SELECT a.uid, a.type, f.text FROM fts f JOIN fts_aux a ON a.rowid = f.rowid "
                       "ORDER BY a.uid, a.type");
    }
    std::string Row(UINT uid, UINT type, const std::string& text)
    {
        return std::to_string(uid) + "|" + std::to_string(type) + "|" + text + "\n";
    }

    UINT m_note = 0;
    UINT m_thread = 0;
    UINT m_message = 0;
};

TEST_F(BaseOptimizerTest, TheFullTextRebuildAloneWritesEveryKindOfText)
{
    m_base.GetFts().Rebuild();
    CPhaseRecorder recorder;
    EXPECT_TRUE(CBaseOptimizer(m_base, &recorder).Optimize(0xE1));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "1:0/1", "3:0/1", "2:0/1", "end"}));
    EXPECT_EQ(FtsRows(), Row(m_note, 1, "Pack boots ") + Row(m_note, 2, "Trip plan") + Row(m_note, 3, "travel") +
                             Row(m_note, 4, "map.png") + Row(m_note, 512, "client.key") +
                             Row(m_thread, 260, "Lunch crew") + Row(m_message, 257, "see you at noon"))
        << "an empty text (no attachments, no participants) adds no row";
    EXPECT_EQ(m_base.GetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::FTSTOKENIZERREV)), QBFts3_GetTokenizerRevsion());
}

TEST_F(BaseOptimizerTest, EverySkipBitSetRunsOnlyTheCallbacks)
{
    const std::string before = FtsRows();
    CPhaseRecorder recorder;
    EXPECT_TRUE(CBaseOptimizer(m_base, &recorder).Optimize(0xF1));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(FtsRows(), before);
    EXPECT_EQ(m_base.GetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::FTSTOKENIZERREV)), 0u);
}

TEST_F(BaseOptimizerTest, TheRescanSetsTheContentFlagsAndReindexItemsTakesNotesAndMessages)
{
    Change(m_note, [&](CTran&, CItem& note) {
        m_base.ModifyItemFlags(&note, Aid(AttrDict::FLAGS), NOTE_FLAG_ENCRYPTED, NOTE_FLAG_CHECKED_TODO);
    });
    CPhaseRecorder recorder;
    EXPECT_TRUE(CBaseOptimizer(m_base, &recorder).Optimize(0xF0));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "0:0/1", "end"}));
    EXPECT_EQ(m_base.GetUInt(m_note, Aid(AttrDict::FLAGS)) & (NOTE_FLAG_ENCRYPTED | NOTE_FLAG_CHECKED_TODO), 0u);

    CBaseOptimizer optimizer(m_base, nullptr);
    EXPECT_FALSE(optimizer.ReindexItems({}));
    EXPECT_TRUE(optimizer.ReindexItems({m_base.Aid(AttrDict::NOTEBOOKS)})) << "no note, no message: nothing to do";
    EXPECT_TRUE(optimizer.ReindexItems({m_message, m_note}));
    EXPECT_EQ(Sqlite3("SELECT count(*) FROM fts_aux WHERE uid = " + std::to_string(m_note) + " AND type = 2"),
              "1\n") << "the note's texts are replaced, not added twice";
}

TEST_F(BaseOptimizerTest, ATrashedNoteIsIndexedWithItsFormerTagsAndEachAppDataKeyOnce)
{
    const UINT former = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"archive"); });
    const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, u"Old trip", nullptr, 1); },
                             [&](CTran& t, CItem& item) {
                                 ASSERT_NE(t.AddLink(&item, Aid(AttrDict::CATEGORYOLD), 0xD0, former, true), nullptr);
                                 ASSERT_TRUE(m_base.SetItemAppData(&item, u"b.key", u"1"));
                                 ASSERT_TRUE(m_base.SetItemAppData(&item, u"a.key", u"2"));
                                 ASSERT_TRUE(m_base.SetItemAppData(&item, u"b.key", u"3"));
                             });
    ASSERT_TRUE(CBaseOptimizer(m_base, nullptr).ReindexNote(note, true));
    EXPECT_EQ(Sqlite3("SELECT a.type, f.text FROM fts f JOIN fts_aux a ON a.rowid = f.rowid WHERE a.uid = " +
                      std::to_string(note) + " AND a.type IN (3, 512) ORDER BY a.type"),
              "3|archive\n512|a.key \xCE\xBC\xCE\xBC\xCE\xBC b.key\n");
}

TEST_F(BaseOptimizerTest, AFailedIndexWriteFailsTheReindexAndAMissingItemDoesNot)
{
    CBaseOptimizer optimizer(m_base, nullptr);
    EXPECT_FALSE(optimizer.ReindexNote(m_thread, true)) << "not a note";
    EXPECT_FALSE(optimizer.ReindexMessage(m_note, true)) << "not a message";
    EXPECT_TRUE(optimizer.ReindexNotes({m_thread, m_note}, true)) << "a missing item is passed over";

    Sqlite3("CREATE TRIGGER refuse_fts BEFORE INSERT ON fts_aux BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(optimizer.ReindexNote(m_note, true));
    EXPECT_FALSE(optimizer.ReindexItems({m_note, m_message}));
    EXPECT_EQ(m_base.ReindexThreadFullText(m_thread, true), CQBBase::FullTextReindex::Failed);
}

}  // namespace
