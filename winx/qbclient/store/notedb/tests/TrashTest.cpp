// Items leaving a real note database: a note goes to the trash with its
// tags and notebook kept aside, and a second trash deletes it; business
// notes in the trash; a thread's trash empties it; a notebook takes its
// notes (those in the trash too) with it.

#include "qbclient/store/tests/AttrTablesFixture.h"

namespace {

using attrtest::CAttrTablesTest;

constexpr UINT kBusiness = 77;
constexpr UINT kTagAfl = 0xD0;
const GUID kSyncedGuid = {0x5A5A5A5A, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

class TrashTest : public CAttrTablesTest {
protected:
    UINT Notebook()
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"nb"); });
    }
    UINT Note(UINT notebook, UINT listKind = 0, const GUID* guid = nullptr)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"n", guid, listKind); },
                      [&](CTran& t, CItem& note) {
                          const bool trashed = listKind == 1 || listKind == 3;
                          ASSERT_NE(t.AddLink(&note, Aid(trashed ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK), 0x90,
                                              notebook),
                                    nullptr);
                          if (trashed)
                              return;
                          const UINT tag = m_base.CreateTagItem(t, u"tag")->GetUid();
                          ASSERT_TRUE(m_base.SetNoteTagsInTran(t, &note, {tag}, 0));
                      });
    }
    bool Trash(UINT note, std::vector<UINT>* deleted = nullptr)
    {
        bool trashed = false;
        Commit([&](CTran& t) { trashed = m_base.TrashNote(t, note, deleted); });
        return trashed;
    }
    bool Exists(UINT uid) { return Rows("SELECT COUNT(*) FROM items WHERE uid = " + std::to_string(uid)) == "1"; }
};

TEST_F(TrashTest, ANoteGoesToTheTrashThenForGood)
{
    const UINT notebook = Notebook();
    const UINT note = Note(notebook);
    std::vector<UINT> tags;
    m_base.GetNoteCategories(note, tags, 0);
    ASSERT_EQ(tags.size(), 1u);
    Change(note, [&](CTran&, CItem& item) { item.SetDateAttr(Aid(AttrDict::DATE_RESTORED), 1.0); });

    const std::string typeAheadDocuments = "SELECT COUNT(*) FROM tasfts_aux WHERE uid = " + std::to_string(note);
    EXPECT_EQ(Rows(typeAheadDocuments), "1");
    ASSERT_TRUE(Trash(note));
    EXPECT_EQ(Rows(typeAheadDocuments), "0") << "a trashed note leaves the type-ahead index";
    EXPECT_TRUE(m_base.IsInList(note, Aid(AttrDict::DELETED_NOTES)));
    EXPECT_FALSE(m_base.IsInList(note, Aid(AttrDict::ACTIVE_NOTES)));
    EXPECT_EQ(m_base.GetLinkCount(note, Aid(AttrDict::CATEGORY), kTagAfl), 0u);
    EXPECT_EQ(m_base.GetFirstLink(note, Aid(AttrDict::CATEGORYOLD), kTagAfl), tags[0]);
    EXPECT_GT(m_base.GetDate(note, Aid(AttrDict::DATE_DELETED)), 0.0);
    EXPECT_EQ(m_base.GetDate(note, Aid(AttrDict::DATE_RESTORED)), 0.0);
    EXPECT_EQ(m_base.GetNoteNotebook(note), notebook) << "kept as NOTEBOOKOLD";

    std::vector<UINT> deleted;
    ASSERT_TRUE(Trash(note, &deleted));
    EXPECT_EQ(deleted, std::vector<UINT>{note});
    EXPECT_FALSE(Exists(note));
}

TEST_F(TrashTest, BusinessNotesInTheTrashGoForGoodOnlyWhenNeverSynced)
{
    Commit([&](CTran& t) { m_base.LoadBaseItem(t)->SetUIntAttr(Aid(AttrDict::BUSINESS_ID), kBusiness); });
    const UINT business = Create([&](CTran& t) { return m_base.CreateBusinessNotebookItem(t, u"biz"); });
    constexpr UINT kDeletedLinked = 3;
    const UINT local = Note(business, kDeletedLinked);
    const UINT synced = Note(business, kDeletedLinked, &kSyncedGuid);

    EXPECT_TRUE(Trash(local));
    EXPECT_FALSE(Exists(local));
    EXPECT_FALSE(Trash(synced));
    EXPECT_TRUE(Exists(synced));
}

TEST_F(TrashTest, ANotebookTakesItsNotesWithIt)
{
    const UINT notebook = Notebook();
    const UINT kept = Note(notebook);
    const UINT trashed = Note(notebook);
    ASSERT_TRUE(Trash(trashed));

    std::vector<UINT> deleted;
    Commit([&](CTran& t) { ASSERT_TRUE(m_base.DeleteNotebookWithNotesInTran(t, notebook, &deleted)); });
    ASSERT_EQ(deleted.size(), 3u);
    EXPECT_EQ(deleted[0], notebook) << "the notebook before its notes";
    EXPECT_FALSE(Exists(kept));
    EXPECT_FALSE(Exists(trashed));
    EXPECT_FALSE(m_base.DeleteNotebookWithNotes(notebook));
}

TEST_F(TrashTest, ATrashedThreadLosesItsMessagesAndIsReadToTheEnd)
{
    constexpr LONGLONG kMaxMessage = 4242;
    UINT message = 0;
    const UINT thread = Create([&](CTran& t) { return m_base.CreateThreadItem(t, u"chat", nullptr, 0); },
                               [&](CTran& t, CItem& item) {
                                   item.SetLongAttr(Aid(AttrDict::THREAD_MAXMESSAGEID), kMaxMessage);
                                   CItem* created = m_base.CreateMessageItem(t, u"hello");
                                   ASSERT_NE(created, nullptr);
                                   message = created->GetUid();
                                   ASSERT_NE(t.AddLink(created, Aid(AttrDict::MESSAGE_THREAD), 0x90, item.GetUid()),
                                             nullptr);
                               });
    std::vector<UINT> deleted;
    Commit([&](CTran& t) { ASSERT_TRUE(m_base.TrashThread(t, thread, &deleted)); });
    EXPECT_EQ(deleted, std::vector<UINT>{message});
    EXPECT_FALSE(Exists(message));
    EXPECT_TRUE(m_base.IsInList(thread, Aid(AttrDict::DELETED_THREADS)));
    EXPECT_EQ(m_base.GetLong(thread, Aid(AttrDict::THREAD_LASTREADMESSAGEID)), kMaxMessage);
    EXPECT_EQ(m_base.GetLong(thread, Aid(AttrDict::THREAD_MAXDELETEDMESSAGEID)), kMaxMessage);

    Commit([&](CTran& t) { ASSERT_TRUE(m_base.TrashThread(t, thread, nullptr)); });
    EXPECT_FALSE(Exists(thread));
}

}  // namespace
