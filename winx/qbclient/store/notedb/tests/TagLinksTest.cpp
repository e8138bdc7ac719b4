// Tags, queues and bookkeeping on a real note database: tag kinds, notes
// in the trash, parent cycles, the reindex queues that never count as
// changes, and the once-only reset of accessible notebooks.

#include "qbclient/store/tests/AttrTablesFixture.h"

namespace {

using attrtest::CAttrTablesTest;

class TagLinksTest : public CAttrTablesTest {
protected:
    UINT Tag(const char16_t* name) { return Create([&](CTran& t) { return m_base.CreateTagItem(t, name); }); }
    UINT Note(UINT listKind = 0)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, listKind); });
    }
    std::vector<UINT> Tags(UINT note, UINT kind)
    {
        std::vector<UINT> tags;
        m_base.GetNoteCategories(note, tags, kind);
        return tags;
    }
};

TEST_F(TagLinksTest, KindTwoOverridesKindOneAndTheTrashTakesNoTags)
{
    const UINT a = Tag(u"a");
    const UINT b = Tag(u"b");
    const UINT note = Note();
    ASSERT_TRUE(m_base.AddTagsToNoteNow(note, {b}, 2));
    ASSERT_TRUE(m_base.AddTagsToNoteNow(note, {a, b}, 1));
    EXPECT_EQ(Tags(note, 1), std::vector<UINT>{a});
    EXPECT_EQ(Tags(note, 2), std::vector<UINT>{b});

    const UINT trashed = Note(1);
    EXPECT_FALSE(m_base.AddTagsToNoteNow(trashed, {a}, 0));
    EXPECT_TRUE(Tags(trashed, 0).empty());
}

TEST_F(TagLinksTest, ACycleOfParentsEndsTheWalk)
{
    const UINT parent = Tag(u"parent");
    const UINT child = Tag(u"child");
    const UINT other = Tag(u"other");
    ASSERT_TRUE(m_base.SetTagParent(child, parent));
    EXPECT_TRUE(m_base.IsTagUnder(child, parent));
    EXPECT_TRUE(m_base.IsTagUnder(child, child));
    EXPECT_FALSE(m_base.IsTagUnder(parent, child));
    EXPECT_FALSE(m_base.IsTagUnder(0, 0));
    // A stored cycle (as a broken sync could leave one).
    Change(parent, [&](CTran& t, CItem& item) {
        ASSERT_NE(t.AddLink(&item, Aid(AttrDict::SUBCATEGORY), 0xA0, child), nullptr);
    });
    EXPECT_FALSE(m_base.IsTagUnder(child, other));
}

TEST_F(TagLinksTest, QueuesAreNoChangesAndBookkeepingClearsOnce)
{
    UINT note = 0;
    Commit([&](CTran& t) { note = m_base.CreateNote(t, u"synced", nullptr, 0)->GetUid(); });
    // As the sync leaves it: nothing to send.
    ASSERT_TRUE(m_base.ResetUsns());
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        tran.GetItem(note)->SetTextAttr(0, u"synced");
        ASSERT_TRUE(tran.Commit(TRAN_COMMIT_NO_CSN));
    }
    Rows("UPDATE attrs SET csn = 0");
    EXPECT_FALSE(m_base.IsNoteModified(note));
    EXPECT_FALSE(m_base.QueueForTasReindex({}));
    ASSERT_TRUE(m_base.QueueForTasReindex({note}));
    ASSERT_TRUE(m_base.QueueForReindex({note}));
    EXPECT_FALSE(m_base.IsNoteModified(note));
    EXPECT_TRUE(m_base.DequeueReindex(note));
    EXPECT_FALSE(m_base.DequeueReindex(note));
    EXPECT_TRUE(m_base.DequeueTasReindex({note}));
    EXPECT_FALSE(m_base.IsNoteModified(note));

    EXPECT_FALSE(m_base.ClearSyncErrorInfo(note));

    UINT accessible = 0;
    Commit([&](CTran& t) {
        accessible = m_base.CreateItem(t, u"abn", 5)->GetUid();
        ASSERT_NE(t.AddLink(t.GetItem(accessible), Aid(AttrDict::ACCESSIBLE_NOTEBOOKS), 0xA0,
                            Aid(AttrDict::ACCESSIBLE_NOTEBOOKS)),
                  nullptr);
    });
    // The reset ran when the database was first opened: never again.
    EXPECT_TRUE(m_base.GetBaseLocalFlags() & 0x100);
    bool ran = true;
    Commit([&](CTran& t) { ran = m_base.ResetAccessibleNotebooksOnce(t); });
    EXPECT_FALSE(ran);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM items WHERE uid = " + std::to_string(accessible)), "1");
}

}  // namespace
