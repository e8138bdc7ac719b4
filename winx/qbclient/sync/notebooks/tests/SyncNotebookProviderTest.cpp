// The sync notebook provider on a real note database: notebooks found or
// made by name, the committed conflict and unsynced notebooks, the notebook
// for new notes, and the one-time repairs of business owner names and
// shared notes, guarded by the base item's local flags.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/api/wire/BufferSerializers.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/notebooks/SyncNotebookProvider.h"

namespace {

using namespace accountsynctest;
using namespace qbsync;

class SyncNotebookProviderTest : public CAccountSyncTest {
protected:
    CSyncNotebookProvider& Provider() { return *CSyncNotebookProvider::Instance(); }

    void SetBusiness(UINT id)
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        m_base.LoadBaseItem(tran)->SetUIntAttr(Aid(AttrDict::BUSINESS_ID), id);
        ASSERT_TRUE(CommitSyncTransaction(tran, u"business", 0));
    }
    UINT Notebook(const char16_t* name, UINT flags = 0)
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, name); },
                      [&](CTran&, CItem& item) {
                          if (flags)
                              item.SetUIntAttr(Aid(AttrDict::FLAGS), flags);
                      });
    }
    UINT Flags(UINT uid)
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        return GetItemUIntAttr(tran.GetItem(uid), Aid(AttrDict::FLAGS));
    }
    CString Text(UINT uid, AttrDict aid)
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        return GetItemTextAttr(tran.GetItem(uid), Aid(aid));
    }
    UINT UInt(UINT uid, AttrDict aid)
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        return GetItemUIntAttr(tran.GetItem(uid), Aid(aid));
    }
};

TEST_F(SyncNotebookProviderTest, FindOrCreateFindsByNameOrMakesALocalNotebook)
{
    const UINT existing = Notebook(u"Travel");
    CSharedLockGuard hold(m_base.GetLock());
    CTran tran(&m_base);
    EXPECT_EQ(Provider().FindOrCreateNotebook(m_base, tran, u"Travel", false), existing);
    EXPECT_EQ(Provider().FindOrCreateNotebook(m_base, tran, u"", false), 0u);
    const UINT created = Provider().FindOrCreateNotebook(m_base, tran, u"Unsynced Notes", true);
    ASSERT_NE(created, 0u);
    ASSERT_TRUE(CommitSyncTransaction(tran, u"test", 0));
    // Without a business the business request makes a local notebook.
    EXPECT_EQ(Flags(created) & CSyncNotebookProvider::kLocalNotebookFlag, CSyncNotebookProvider::kLocalNotebookFlag);
    EXPECT_EQ(Sql("SELECT count(*) FROM items WHERE uid=" + std::to_string(created) + ";"), "1\n");
}

TEST_F(SyncNotebookProviderTest, InABusinessTheRequestMakesABusinessNotebook)
{
    SetBusiness(77);
    CSharedLockGuard hold(m_base.GetLock());
    CTran tran(&m_base);
    const UINT created = Provider().FindOrCreateNotebook(m_base, tran, u"Team", true);
    ASSERT_TRUE(CommitSyncTransaction(tran, u"test", 0));
    EXPECT_TRUE(m_base.IsBusinessNotebook(created));
}

TEST_F(SyncNotebookProviderTest, TheConflictNotebookIsMadeOnceAndCommitted)
{
    const UINT first = Provider().GetConflictNotebook(m_base);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(Provider().GetConflictNotebookCommitted(m_base), first);
    EXPECT_EQ(m_base.FindNotebookByName(u"Conflicting Changes"), first);
    const UINT unsynced = Provider().GetUnsyncedNotebookCommitted(m_base);
    EXPECT_EQ(m_base.FindNotebookByName(u"Unsynced Notes"), unsynced);
    EXPECT_NE(unsynced, first);
}

TEST_F(SyncNotebookProviderTest, NewNotesGoToTheDefaultThenThePreferredThenAnUnrestrictedNotebook)
{
    const UINT plain = Notebook(u"Plain");
    EXPECT_EQ(Provider().GetNotebookForNewNotes(m_base, false), 0u);  // no default flag
    EXPECT_EQ(Provider().GetFallbackNotebook(m_base, true), plain);
    const UINT preferred = Notebook(u"Preferred", 0x1000000);
    EXPECT_EQ(Provider().GetFallbackNotebook(m_base, true), preferred);
    const UINT byDefault = Notebook(u"Default", 0x1);
    EXPECT_EQ(Provider().GetFallbackNotebook(m_base, true), byDefault);
    EXPECT_EQ(Provider().GetNotebookForNewNotes(m_base, false), byDefault);
}

TEST_F(SyncNotebookProviderTest, RepairsFillOwnerNamesAndSharedNoteShardsOnce)
{
    SetBusiness(77);
    UINT business = 0;
    UINT shared = 0;
    UINT complete = 0;
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        business = m_base.CreateBusinessNotebookItem(tran, u"Team")->GetUid();
        quillbox::orbis::Notebook stored;
        stored.__isset.contact = true;
        stored.contact.__set_name("");
        stored.contact.__set_username("bob");
        ASSERT_TRUE(StoreNotebookStruct(m_base, tran, business, stored));

        const GUID sharedGuid = ParseGuid("bbbbbbbb-0000-4000-8000-000000000001");
        CItem* note = m_base.CreateNote(tran, u"shared", &sharedGuid, 4);
        note->SetTextAttr(Aid(AttrDict::SHAREDNOTE_SHARDID), u"s2");  // user id still missing
        shared = note->GetUid();
        // Two attachments of that note: the user in one, the shard in the other.
        CItem* first = m_base.CreateAttachmentItem(tran, u"a1");
        first->SetGuidAttr(Aid(AttrDict::ATTACHMENT_GUID), &sharedGuid);
        first->SetUIntAttr(Aid(AttrDict::ATTACHMENT_USERID), 42);
        CItem* second = m_base.CreateAttachmentItem(tran, u"a2");
        second->SetGuidAttr(Aid(AttrDict::ATTACHMENT_GUID), &sharedGuid);
        second->SetTextAttr(Aid(AttrDict::ATTACHMENT_SHARDID), u"s9");

        const GUID completeGuid = ParseGuid("bbbbbbbb-0000-4000-8000-000000000002");
        CItem* done = m_base.CreateNote(tran, u"complete", &completeGuid, 4);
        done->SetTextAttr(Aid(AttrDict::SHAREDNOTE_SHARDID), u"s1");
        done->SetUIntAttr(Aid(AttrDict::SHAREDNOTE_USERID), 5);
        complete = done->GetUid();
        ASSERT_TRUE(CommitSyncTransaction(tran, u"fixture", 0));
    }
    ASSERT_FALSE(m_base.GetBaseLocalFlags() & (CSyncNotebookProvider::kOwnerNamesRepaired |
                                                CSyncNotebookProvider::kSharedNotesRepaired));

    EXPECT_TRUE(Provider().RepairNotebookData(m_base));
    EXPECT_EQ(Text(business, AttrDict::BUSINESSNOTEBOOK_OWNERDISPLAYNAME), u"bob");
    EXPECT_EQ(Text(shared, AttrDict::SHAREDNOTE_SHARDID), u"s9");
    EXPECT_EQ(UInt(shared, AttrDict::SHAREDNOTE_USERID), 42u);
    EXPECT_EQ(Text(complete, AttrDict::SHAREDNOTE_SHARDID), u"s1");
    const UINT flags = m_base.GetBaseLocalFlags();
    EXPECT_EQ(flags & 0x4400u, 0x4400u);

    // Done once: a later change is not repaired again.
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        tran.GetItem(business)->SetTextAttr(Aid(AttrDict::BUSINESSNOTEBOOK_OWNERDISPLAYNAME), u"");
        ASSERT_TRUE(CommitSyncTransaction(tran, u"fixture", 0));
    }
    EXPECT_TRUE(Provider().RepairNotebookData(m_base));
    EXPECT_EQ(Text(business, AttrDict::BUSINESSNOTEBOOK_OWNERDISPLAYNAME), u"");
}

}  // namespace
