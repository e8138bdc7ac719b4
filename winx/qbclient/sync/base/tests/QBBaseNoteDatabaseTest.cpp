// The service connections' reads of the note database, over a real one.

#include "qbclient/sync/base/QBBaseNoteDatabase.h"

#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/items/Tran.h"

#include <gtest/gtest.h>

namespace {

class QBBaseNoteDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), QBBASE_OPEN_CREATE)); }
    void TearDown() override { m_base.Close(); }

    UINT Aid(AttrDict number) const { return m_base.Aid(number); }

    // A linked notebook of the given business.
    UINT LinkedNotebook(UINT business, const char16_t* owner)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* notebook = tran.CreateItem(GUID_NULL, 3);
        EXPECT_TRUE(notebook->AddTextAttr(0, u"Team notes"));
        EXPECT_TRUE(tran.AddLink(notebook, Aid(AttrDict::LINKED_NOTEBOOKS), 0xA0, Aid(AttrDict::LINKED_NOTEBOOKS)));
        EXPECT_TRUE(notebook->AddTextAttr(Aid(AttrDict::LINKEDNOTEBOOK_USERNAME), owner));
        EXPECT_TRUE(notebook->AddTextAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHARDID), u"s7"));
        if (business) {
            EXPECT_TRUE(SetItemUIntAttr(notebook, Aid(AttrDict::BUSINESS_ID), business));
        }
        const UINT uid = notebook->GetUid();
        EXPECT_TRUE(tran.Commit());
        return uid;
    }

    CQBBase m_base;
};

TEST_F(QBBaseNoteDatabaseTest, ReadsTheBusinessAndLinkedNotebooksOfTheAccount)
{
    qbsync::CQBBaseNoteDatabase database(m_base);
    EXPECT_EQ(database.GetBusinessId(), 0u);
    EXPECT_TRUE(database.GetBusinessName().IsEmpty());
    const UINT business = LinkedNotebook(41, u"carol");
    EXPECT_FALSE(database.IsBusinessNotebook(business));  // the account has no business yet

    ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::BUSINESS_ID), 41));
    ASSERT_TRUE(m_base.SetText(m_base.GetBaseItemUid(), Aid(AttrDict::BUSINESS_NAME), u"Acme"));
    const UINT shared = LinkedNotebook(0, u"bob");
    EXPECT_EQ(database.GetBusinessId(), 41u);
    EXPECT_EQ(database.GetBusinessName(), CString(u"Acme"));
    EXPECT_TRUE(database.IsBusinessNotebook(business));
    EXPECT_FALSE(database.IsBusinessNotebook(shared));
    EXPECT_EQ(database.GetLinkedNotebookUserName(shared), CString(u"bob"));
    EXPECT_EQ(database.GetLinkedNotebookShardId(shared), CString(u"s7"));
    EXPECT_EQ(database.GetItemNameString(shared, false), CString(u"Team notes"));

    // No attachment table yet: no shard, no failure.
    CString shard(u"left");
    EXPECT_FALSE(database.GetAttachmentShardId(GUID_NULL, shard));
    EXPECT_TRUE(shard.IsEmpty());
}

TEST_F(QBBaseNoteDatabaseTest, AQueryOfUidsFailsCleanlyOnAMissingTable)
{
    std::vector<UINT> uids{9};
    EXPECT_FALSE(qbsync::QueryUids(m_base, u"SELECT uid FROM no_such_attr WHERE business_id == ?", {1}, uids));
    EXPECT_TRUE(uids.empty());
    EXPECT_TRUE(qbsync::QueryUids(m_base, u"SELECT uid FROM items WHERE uid == ?", {m_base.GetBaseItemUid()}, uids));
    EXPECT_EQ(uids, std::vector<UINT>{m_base.GetBaseItemUid()});
}

}  // namespace
