// The one-time repairs of notebook data against the stand-in service and a
// real note database: skipped with their bits set on a new database, run
// once on an opened one (the account's notebook records, the linked
// notebooks' records and restriction masks), never again after.

#include "qbclient/sync/linked/tests/LinkedNotebooksFixture.h"

#include "qbclient/api/wire/BufferSerializers.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/notebooks/NotebookDataRepairs.h"

namespace {

using namespace linkedtest;
using namespace qbsync;

constexpr const char* kLinkedGuid = "11111111-0000-4000-8000-000000000001";

class NotebookDataRepairsTest : public CLinkedNotebooksTest {
protected:
    bool RunRepairs()
    {
        CQBBaseNoteDatabase database(m_base);
        CNoteStoreClient client;
        EXPECT_TRUE(client.ConnectToAccountShard(&database));
        return OrbisNotebookDataFix(m_base, client).Run(OrbisNotebookDataFix::kAccountFlag) &&
               LinkedNotebookFix(m_base, client).Run();
    }
    size_t ListCalls()
    {
        return service.CallsOf("listNotebooks").size() + service.CallsOf("listLinkedNotebooks").size();
    }
};

TEST_F(NotebookDataRepairsTest, ANewDatabaseSetsTheBitsWithoutAskingTheService)
{
    EXPECT_TRUE(RunRepairs());
    EXPECT_EQ(m_base.GetBaseLocalFlags() & 0x1001u, 0x1001u);
    EXPECT_EQ(ListCalls(), 0u);
}

TEST_F(NotebookDataRepairsTest, AnOpenedDatabaseGetsTheRecordsOnceAndARerunAsksNothing)
{
    Reopen();
    quillbox::orbis::Notebook work;
    work.__set_name("Work");
    const std::string workGuid = service.PutNotebook(accountsynctest::kUserId, work);
    const GUID id = ParseGuid(workGuid);
    const UINT local = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Work", &id); });

    // Bob's notebook now forbids new notes; alice's linked notebook of it
    // has an older name and no restrictions.
    quillbox::orbis::Notebook recipes;
    recipes.__set_guid(recipesGuid);
    recipes.__set_name("Recipes");
    recipes.restrictions.__set_noCreateNotes(true);
    recipes.__isset.restrictions = true;
    service.PutNotebook(kBobId, recipes);
    const UINT linked = LinkedNotebook(u"Old name", u"bob", kLinkedGuid, CString(kShareKey));
    Commit([&](CTran& tran) {
        const GUID shared = ParseGuid(recipesGuid);
        tran.GetItem(linked)->SetGuidAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &shared);
    });
    quillbox::orbis::LinkedNotebook record;
    record.__set_guid(kLinkedGuid);
    record.__set_shareName("Recipes");
    record.__set_username("bob");
    record.__set_shardId("s2");
    record.__set_sharedNotebookGlobalId(kShareKey);
    record.__set_updateSequenceNum(9);
    service.PutLinkedNotebook(accountsynctest::kUserId, record);

    EXPECT_TRUE(RunRepairs());
    quillbox::orbis::Notebook stored;
    ASSERT_TRUE(LoadNotebookStruct(m_base, local, stored));
    EXPECT_EQ(stored.name, "Work");
    EXPECT_EQ(m_base.GetItemNameString(linked, false), u"Recipes");
    EXPECT_EQ(ItemUInt(linked, AttrDict::NOTEBOOK_RESTRICTIONS), 0x2u);  // noCreateNotes
    ASSERT_FALSE(service.CallsOf("getNotebook").empty());
    EXPECT_EQ(service.CallsOf("getNotebook").back().shardId, "s2");
    EXPECT_EQ(m_base.GetBaseLocalFlags() & 0x1001u, 0x1001u);

    const size_t calls = ListCalls();
    EXPECT_EQ(calls, 2u);
    EXPECT_TRUE(RunRepairs());
    EXPECT_EQ(ListCalls(), calls);
}

TEST_F(NotebookDataRepairsTest, AStopDuringTheLinkedPassLeavesItsBitClear)
{
    Reopen();
    quillbox::orbis::LinkedNotebook record;
    record.__set_guid(kLinkedGuid);
    record.__set_shareName("Recipes");
    record.__set_username("bob");
    record.__set_shardId("s2");
    record.__set_sharedNotebookGlobalId(kShareKey);
    service.PutLinkedNotebook(accountsynctest::kUserId, record);
    LinkedNotebook(u"Recipes", u"bob", kLinkedGuid, CString(kShareKey));
    CQBBaseNoteDatabase database(m_base);
    CNoteStoreClient client;
    ASSERT_TRUE(client.ConnectToAccountShard(&database));
    SyncContext().m_stop = true;
    EXPECT_FALSE(LinkedNotebookFix(m_base, client).Run());
    SyncContext().m_stop = false;
    EXPECT_EQ(service.CallsOf("listLinkedNotebooks").size(), 1u);
    EXPECT_EQ(m_base.GetBaseLocalFlags() & 0x1000u, 0u);
}

}  // namespace
