#include "qbclient/store/readers/NoteLoader.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/values/UidVector.h"

#include <gtest/gtest.h>

using namespace readertest;

namespace {

class NoteLoaderTest : public CReaderTest {
protected:
    // A note_attr row of its own (uid, title, has_todo, partial_sync, notebook).
    void Row(UINT uid, const std::string& title, const std::string& hasTodo = "NULL",
             const std::string& partialSync = "NULL", UINT notebook = 0)
    {
        Exec("INSERT OR REPLACE INTO note_attr (uid, title, has_todo, partial_sync, notebook_uid, is_deleted) VALUES (" +
             std::to_string(uid) + ", " + title + ", " + hasTodo + ", " + partialSync + ", " +
             std::to_string(notebook) + ", 2)");
    }
    void ResourceRow(UINT uid, UINT note, int partialSync)
    {
        Exec("INSERT OR REPLACE INTO resource_attr (uid, note, partial_sync) VALUES (" + std::to_string(uid) + ", " +
             std::to_string(note) + ", " + std::to_string(partialSync) + ")");
    }

    CNoteLoader m_loader{&m_base};
};

TEST_F(NoteLoaderTest, LoadNoteMapsTheRowAndKeepsHasTodoAsStored)
{
    Row(9001, "'Groceries'", "2");
    Exec("UPDATE note_attr SET latitude = 1.5, tags = NULL, size = NULL WHERE uid = 9001");
    CNoteLoader::NoteInfo note(9001);
    ASSERT_TRUE(m_loader.LoadNote(note, false));
    EXPECT_EQ(LastSql("note_attr"), "SELECT * FROM note_attr WHERE uid = ?");
    EXPECT_EQ(Utf8(note.title), "Groceries");
    EXPECT_EQ(note.hasTodo, 2);
    EXPECT_TRUE(note.isDeleted);  // any value but 0 is true for the other flags
    EXPECT_DOUBLE_EQ(note.latitude, 1.5);
    EXPECT_TRUE(note.tags.IsEmpty());
    EXPECT_EQ(note.size, 0);
    EXPECT_TRUE(note.content.IsEmpty());
}

TEST_F(NoteLoaderTest, LoadNoteOfAMissingRowLeavesOnlyTheUid)
{
    CNoteLoader::NoteInfo note(424242);
    note.title = u"stale";
    note.size = 7;
    EXPECT_FALSE(m_loader.LoadNote(note, true));
    EXPECT_EQ(note.uid, 424242u);
    EXPECT_TRUE(note.title.IsEmpty());
    EXPECT_EQ(note.size, 0);
}

TEST_F(NoteLoaderTest, ContentComesOnlyWhenAsked)
{
    const UINT uid = Create([&](CTran& t) { return m_base.CreateNote(t, u"with content", nullptr, 0); },
                            [&](CTran&, CItem& note) { ASSERT_TRUE(m_base.SetNoteContent(&note, u"<qbml>x</qbml>")); });
    CNoteLoader::NoteInfo plain(uid);
    ASSERT_TRUE(m_loader.LoadNote(plain, false));
    EXPECT_TRUE(plain.content.IsEmpty());
    CNoteLoader::NoteInfo full(uid);
    ASSERT_TRUE(m_loader.LoadNote(full, true));
    EXPECT_EQ(Utf8(full.content), "<qbml>x</qbml>");
    EXPECT_EQ(Utf8(full.title), "with content");
}

TEST_F(NoteLoaderTest, LoadNotesFillsEachUidOnceAndOneRecordActsAsLoadNote)
{
    Row(9001, "'a'");
    Row(9002, "'b'");
    std::vector<CNoteLoader::NoteInfo> notes{CNoteLoader::NoteInfo(9002), CNoteLoader::NoteInfo(9001),
                                             CNoteLoader::NoteInfo(9002), CNoteLoader::NoteInfo(9999)};
    EXPECT_TRUE(m_loader.LoadNotes(notes, false));
    EXPECT_EQ(LastSql("note_attr"), "SELECT * FROM note_attr WHERE UIDIN(uid, ?)");
    EXPECT_EQ(Utf8(notes[0].title), "b");
    EXPECT_EQ(Utf8(notes[1].title), "a");
    EXPECT_TRUE(notes[2].title.IsEmpty());  // the repeated uid stays unfilled
    EXPECT_TRUE(notes[3].title.IsEmpty());

    std::vector<CNoteLoader::NoteInfo> none;
    EXPECT_FALSE(m_loader.LoadNotes(none, false));
    std::vector<CNoteLoader::NoteInfo> missing{CNoteLoader::NoteInfo(9999)};
    EXPECT_FALSE(m_loader.LoadNotes(missing, false));
}

TEST_F(NoteLoaderTest, LoadNotesByUidsMakesOneRecordPerRow)
{
    Row(9001, "'a'");
    Row(9003, "'c'");
    CUidVector uids;
    ASSERT_TRUE(uids.Assign({9001, 9002, 9003}));
    CNoteLoader::NoteMap notes;
    EXPECT_TRUE(m_loader.LoadNotesByUids(uids, notes, false));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(Utf8(notes.at(9003)->title), "c");
    EXPECT_FALSE(m_loader.LoadNotesByUids(CUidVector(), notes, false));
}

TEST_F(NoteLoaderTest, PartialSyncQueriesAppendTheirUids)
{
    Row(9001, "'a'", "NULL", "1", 77);
    Row(9002, "'b'", "NULL", "0", 77);
    Row(9003, "'c'", "NULL", "1", 78);
    std::vector<UINT> uids;
    EXPECT_FALSE(m_loader.GetPartialSyncNotesOfNotebook(0, uids));
    EXPECT_TRUE(m_loader.GetPartialSyncNotesOfNotebook(77, uids));
    EXPECT_EQ(LastSql("partial_sync"), "SELECT * FROM note_attr WHERE notebook_uid = ? AND partial_sync = 1");
    EXPECT_EQ(uids, (std::vector<UINT>{9001}));

    EXPECT_TRUE(m_loader.GetPartialSyncNotes({9003, 9002, 9003}, uids));
    EXPECT_EQ(LastSql("partial_sync"), "SELECT * FROM note_attr WHERE UIDIN(uid, ?) AND partial_sync = 1");
    EXPECT_EQ(uids, (std::vector<UINT>{9001, 9003}));
    EXPECT_FALSE(m_loader.GetPartialSyncNotes({}, uids));
    // Appending: a non-empty output is true even when no row came.
    EXPECT_TRUE(m_loader.GetPartialSyncNotes({9002}, uids));
}

TEST_F(NoteLoaderTest, PartialSyncResourceNotesListsANoteOnceAndOnlyFromTheList)
{
    Row(9001, "'a'");
    Row(9002, "'b'");
    ResourceRow(8001, 9001, 1);
    ResourceRow(8002, 9001, 1);
    ResourceRow(8003, 9001, 0);
    ResourceRow(8004, 9002, 1);
    std::vector<UINT> uids;
    EXPECT_TRUE(m_loader.GetPartialSyncResourceNotes({9001, 9001, 9005}, uids));
    EXPECT_EQ(LastSql("UIDIN2"),
              "SELECT N.uid FROM note_attr AS N INNER JOIN resource_attr AS R ON R.note = N.uid AND R.partial_sync = 1 "
              "WHERE UIDIN2(N.uid, ?) GROUP BY N.uid");
    EXPECT_EQ(uids, (std::vector<UINT>{9001}));
    EXPECT_FALSE(m_loader.GetPartialSyncResourceNotes({}, uids = {}));
}

TEST_F(NoteLoaderTest, AStepFailureEndsTheRowsAndIsRecorded)
{
    Row(9001, "'a'");
    Row(9002, "'b'");
    // UIDIN2 refuses a plain integer: the second row fails to step.
    CReaderQuery query(m_base, u"SELECT uid, CASE WHEN uid = 9002 THEN UIDIN2(uid, 5) ELSE 0 END FROM note_attr "
                               u"WHERE uid IN (9001, 9002) ORDER BY uid");
    ASSERT_TRUE(query.Step());
    EXPECT_EQ(query.UInt(0), 9001u);
    EXPECT_FALSE(query.Step());
    EXPECT_NE(Utf8(query.GetStatement().GetErrorText()).find("UIDIN2"), std::string::npos);
}

TEST_F(NoteLoaderTest, ABindFailureThrowsWithTheParameterText)
{
    CReaderQuery query(m_base, u"SELECT * FROM note_attr WHERE uid = ?");
    try {
        query.BindUInt(2, 5, UidText(5));
        FAIL() << "no exception";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetKind(), static_cast<DWORD>(CDBException::CantBindParameter));
        EXPECT_EQ(Utf8(e.GetMessage()), "uid=5");
    }
    EXPECT_FALSE(query.GetStatement().GetErrorText().IsEmpty());
}

}  // namespace
