// What items are by their lists, business ids and flags, and the relations
// read from their links: notebooks, groupspaces, last used items, tags,
// shards and message attachments.

#include "qbclient/store/tests/AttrTablesFixture.h"

namespace {

using attrtest::CAttrTablesTest;

constexpr UINT kBusiness = 77;

class NoteListsAndLinksTest : public CAttrTablesTest {
protected:
    void SetBusinessIds(UINT first, UINT second)
    {
        Commit([&](CTran& t) {
            CItem* base = m_base.LoadBaseItem(t);
            ASSERT_NE(base, nullptr);
            base->SetUIntAttr(Aid(AttrDict::BUSINESS_ID), first, 0);
            base->SetUIntAttr(Aid(AttrDict::BUSINESS_ID), second, 1);
        });
    }
    UINT Notebook(UINT flags = 0)
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"nb"); },
                      [&](CTran&, CItem& item) { item.SetUIntAttr(Aid(AttrDict::FLAGS), flags); });
    }
    UINT LinkedNotebook(UINT business)
    {
        return Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"linked"); },
                      [&](CTran&, CItem& item) {
                          if (business)
                              item.SetUIntAttr(Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID), business);
                      });
    }
    UINT Note(UINT kind, UINT notebook)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, kind); },
                      [&](CTran& t, CItem& note) {
                          if (notebook) {
                              const bool trashed = kind == 1 || kind == 3;
                              t.AddLink(&note, Aid(trashed ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK), 0x90,
                                        notebook, true);
                          }
                      });
    }
    UINT Groupspace(bool discoverable, UINT owner)
    {
        return Create([&](CTran& t) { return m_base.CreateGroupspaceItem(t, u"space"); },
                      [&](CTran& t, CItem& item) {
                          item.SetUIntAttr(Aid(AttrDict::GROUPSPACE_USERID), owner);
                          if (discoverable) {
                              const UINT list = Aid(AttrDict::DISCOVERABLEGROUPSPACES);
                              t.AddLink(&item, list, 0xA0, list, true);
                          }
                      });
    }
    void PutInGroupspace(UINT notebook, UINT groupspace)
    {
        Change(notebook, [&](CTran& t, CItem& item) {
            ASSERT_TRUE(t.AddLink(&item, Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), 0xA0, groupspace, true));
        });
    }
};

TEST_F(NoteListsAndLinksTest, MembershipAndBusiness)
{
    SetBusinessIds(0, kBusiness);
    const UINT business = LinkedNotebook(kBusiness);
    const UINT shared = LinkedNotebook(0);
    const UINT personal = Notebook();
    const UINT sharedNote = Note(4, 0);
    EXPECT_FALSE(m_base.IsLinkedNote(sharedNote));
    EXPECT_TRUE(m_base.IsSharedNote(sharedNote));
    EXPECT_FALSE(m_base.IsBusinessNote(sharedNote));
    // Index 0 is 0: the index-1 id decides.
    EXPECT_TRUE(m_base.IsBusinessNotebook(business));
    EXPECT_TRUE(m_base.IsNonBusinessNotebook(shared));
    EXPECT_TRUE(m_base.IsNonBusinessNotebook(personal));
    EXPECT_FALSE(m_base.IsNonBusinessNotebook(business));
    EXPECT_TRUE(m_base.IsNotebook(business));
    const UINT businessNote = Note(2, business);
    EXPECT_TRUE(m_base.IsBusinessNote(businessNote));
    EXPECT_TRUE(m_base.IsLinkedNote(businessNote));
    EXPECT_FALSE(m_base.IsNonBusinessNote(businessNote));
    const UINT trashed = Note(3, business);
    EXPECT_TRUE(m_base.IsDeletedBusinessNote(trashed));
    EXPECT_EQ(m_base.GetNoteNotebook(trashed), business);
    std::vector<UINT> notebooks;
    EXPECT_TRUE(m_base.GetBusinessLinkedNotebooks(notebooks));
    EXPECT_EQ(notebooks, std::vector<UINT>{business});
    // Index 0 set and different: not business, whatever index 1 holds.
    SetBusinessIds(5, kBusiness);
    EXPECT_FALSE(m_base.IsBusinessNotebook(business));
    EXPECT_EQ(m_base.GetBusinessId(), 5u);
    EXPECT_TRUE(CQBBase::IsForeignNoteKind(2) && CQBBase::IsForeignNoteKind(4) && !CQBBase::IsForeignNoteKind(1));
}

TEST_F(NoteListsAndLinksTest, NotebookTypeReadOnlyAndSyncable)
{
    Commit([&](CTran& t) { m_base.LoadBaseItem(t)->SetUIntAttr(Aid(AttrDict::SYNC_USERID), 5); });
    const UINT joined = Groupspace(false, 6);
    const UINT discoverable = Groupspace(true, 5);
    const UINT localJoined = Notebook(0x2);
    const UINT localDiscoverable = Notebook(0x2);
    PutInGroupspace(localJoined, joined);
    PutInGroupspace(localDiscoverable, discoverable);
    EXPECT_EQ(m_base.GetNotebookTypeFlags(localJoined), 0u);
    EXPECT_EQ(m_base.GetNotebookTypeFlags(localDiscoverable), 0x2u);
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        EXPECT_EQ(m_base.GetNotebookTypeFlagsInTran(tran, localJoined), 0u);
        EXPECT_EQ(m_base.GetNotebookTypeFlagsInTran(tran, localDiscoverable), 0x2u);
    }
    const UINT inJoined = Note(0, localJoined);
    const UINT inLocal = Note(0, localDiscoverable);
    EXPECT_TRUE(m_base.IsSyncableNote(inJoined));
    EXPECT_FALSE(m_base.IsSyncableNote(inLocal));
    EXPECT_TRUE(m_base.IsNoteInJoinedGroupspace(inJoined));
    EXPECT_FALSE(m_base.IsNoteInJoinedGroupspace(inLocal));
    EXPECT_TRUE(m_base.IsNoteInOthersGroupspace(inJoined));  // owned by user 6
    EXPECT_EQ(m_base.GetNotebookGroupspace(localDiscoverable, false), 0u);
    EXPECT_EQ(m_base.GetNotebookGroupspace(localDiscoverable, true), discoverable);
    const UINT keptLocal = Note(0, Notebook());
    Change(keptLocal, [&](CTran&, CItem& item) { m_base.SetItemFlagsValue(&item, Aid(AttrDict::LOCAL_FLAGS), 0x4); });
    EXPECT_FALSE(m_base.IsSyncableNote(keptLocal));
    const UINT homeless = Note(0, 0);
    EXPECT_TRUE(m_base.IsSyncableNote(homeless));
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        EXPECT_FALSE(m_base.IsSyncableNoteInTran(tran, *tran.GetItem(homeless)));
        EXPECT_TRUE(m_base.IsNoteInOthersGroupspaceInTran(tran, *tran.GetItem(inJoined)));
    }
    const std::pair<UINT, bool> readOnly[] = {{0x60000, false}, {0x20000, true}, {0xA0000, true}, {0, false}};
    for (const auto& [flags, expected] : readOnly)
        EXPECT_EQ(m_base.IsReadOnlyNotebook(Notebook(flags)), expected) << std::hex << flags;
}

TEST_F(NoteListsAndLinksTest, TagsOfLinkedNotebooks)
{
    const UINT shared = LinkedNotebook(0);
    UINT orphan = 0;
    UINT tied = 0;
    Commit([&](CTran& t) {
        orphan = m_base.CreateLinkedTagItem(t, u"orphan", 0)->GetUid();
        tied = m_base.CreateLinkedTagItem(t, u"tied", shared)->GetUid();
    });
    EXPECT_TRUE(m_base.IsLinkedNotebookTag(tied));
    EXPECT_TRUE(m_base.IsTagOfLinkedNotebook(tied, shared));
    EXPECT_FALSE(m_base.IsLinkedNotebookTag(orphan));
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    EXPECT_TRUE(m_base.IsOrphanLinkedTagInTran(tran, orphan));
    EXPECT_FALSE(m_base.IsOrphanLinkedTagInTran(tran, tied));
    EXPECT_EQ(m_base.FindNotebookTagByNameInTran(tran, shared, u"TIED"), tied);
    EXPECT_EQ(m_base.FindNotebookTagByNameInTran(tran, shared, u"orphan"), 0u);
}

TEST_F(NoteListsAndLinksTest, OwnersLastItemsAndNames)
{
    SetBusinessIds(kBusiness, 0);
    const UINT personal = Notebook();
    const UINT business = LinkedNotebook(kBusiness);
    const UINT live = Note(0, personal);
    const UINT trashed = Note(1, personal);
    UINT resource = 0;
    UINT tag = 0;
    Commit([&](CTran& t) {
        resource = m_base.CreateResourceForNote(t, live, u"Scan.PDF", "x", 1)->GetUid();
        tag = m_base.CreateTagItem(t, u"t")->GetUid();
    });
    EXPECT_EQ(m_base.GetOwningNotebook(personal), personal);
    EXPECT_EQ(m_base.GetOwningNotebook(resource), personal);
    EXPECT_EQ(m_base.GetOwningNotebook(trashed), personal);
    EXPECT_EQ(m_base.GetOwningNotebook(tag), 0u);
    EXPECT_EQ(m_base.FindNoteResourceByName(live, u"scan.pdf"), resource);
    std::vector<UINT> uids = {1};
    EXPECT_TRUE(m_base.GetNotebookNotesAndResources(personal, uids));
    EXPECT_EQ(uids, (std::vector<UINT>{1, live, trashed, resource}));
    std::vector<UINT> kept = {9};
    EXPECT_TRUE(m_base.GetLinks(tag, Aid(AttrDict::CATEGORY), 0xE0, kept));  // empty link, earlier uids stay
    EXPECT_EQ(kept, std::vector<UINT>{9});
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        EXPECT_EQ(m_base.GetOwningNotebookInTran(tran, resource), personal);
    }
    EXPECT_TRUE(m_base.IsLastModeBusiness() == false);
    Commit([&](CTran& t) {
        CItem* base = m_base.LoadBaseItem(t);
        t.AddLink(base, Aid(AttrDict::LASTNOTEBOOK), 0x10, business, false);
        t.AddLink(base, Aid(AttrDict::LASTNOTEBOOK), 0x20010, business, false);
    });
    EXPECT_EQ(m_base.GetLastNotebook(0), 0u);
    EXPECT_EQ(m_base.GetLastNotebook(2), business);

    // Category names in the name comparison's order.
    Commit([&](CTran& t) {
        std::vector<UINT> tags;
        for (const char16_t* name : {u"b10", u"B2", u"a"})
            tags.push_back(m_base.CreateTagItem(t, name)->GetUid());
        ASSERT_TRUE(m_base.SetNoteTagsInTran(t, t.GetItem(live), tags, 0));
    });
    CString text;
    EXPECT_TRUE(m_base.GetNoteCategoriesText(live, text, u", "));
    EXPECT_EQ(text, CString(u"a, B2, b10"));
    EXPECT_EQ(m_base.FindTagByName(u"A"), m_base.FindTagByName(u"a"));
    EXPECT_NE(m_base.FindTagByName(u"a"), 0u);
}

TEST_F(NoteListsAndLinksTest, ShardsAndMessageAttachments)
{
    const UINT note = Note(0, 0);
    CString shard;
    UINT user = 0;
    EXPECT_FALSE(m_base.GetNoteShardAndUser(note, shard, user));
    Commit([&](CTran& t) {
        CItem* base = m_base.LoadBaseItem(t);
        base->SetTextAttr(Aid(AttrDict::SYNC_SHARDID), u"s1");
        base->SetUIntAttr(Aid(AttrDict::SYNC_USERID), 42);
        base->SetTextAttr(Aid(AttrDict::BUSINESS_SHARDID), u"s9");
        base->SetUIntAttr(Aid(AttrDict::BUSINESS_USERID), 9);
    });
    EXPECT_TRUE(m_base.GetNoteShardAndUser(note, shard, user));
    EXPECT_EQ(shard, CString(u"s1"));
    EXPECT_EQ(user, 42u);
    const UINT linkedNote = Note(2, LinkedNotebook(0));
    EXPECT_TRUE(m_base.GetNoteShardAndUser(linkedNote, shard, user));
    EXPECT_EQ(shard, CString(u"s9"));  // the linked notebook names none: the business's
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        EXPECT_TRUE(m_base.GetNoteShardAndUserInTran(tran, linkedNote, shard, user));
        EXPECT_EQ(user, 9u);
    }

    std::vector<UINT> targets;
    const UINT message = Create([&](CTran& t) { return m_base.CreateMessageItem(t, u"m"); },
                                [&](CTran& t, CItem& item) {
                                    for (UINT index = 0; index < 3; ++index) {
                                        CItem* attachment = m_base.CreateAttachmentItem(t, u"a");
                                        targets.push_back(attachment->GetUid());
                                        t.AddLink(&item, Aid(AttrDict::MESSAGE_ATTACHMENT), (index << 16) | 0x10,
                                                  attachment->GetUid(), false);
                                    }
                                });
    std::vector<UINT> attachments;
    EXPECT_TRUE(m_base.GetMessageAttachments(message, attachments));
    EXPECT_EQ(attachments, targets);
    EXPECT_EQ(m_base.GetMessageAttachmentCount(message), 3u);
}

}  // namespace
