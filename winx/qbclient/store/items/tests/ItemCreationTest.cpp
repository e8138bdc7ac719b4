// Creating items: type, list membership and creation time of each kind,
// the resource with its data, digest and name, the linked and business
// kinds, and the recent searches.

#include "qbclient/store/tests/AttrTablesFixture.h"

namespace {

using attrtest::CAttrTablesTest;

class ItemCreationTest : public CAttrTablesTest {
protected:
    std::string Items() { return Rows("SELECT COUNT(*) FROM items"); }
    bool IsMember(UINT uid, AttrDict list) { return m_base.IsInList(uid, Aid(list)); }
};

using Creator = CItem* (CQBBase::*)(CTran&, const char16_t*, const GUID*);

struct CreatorCase {
    const char* name;
    Creator create;
    UINT type;
    AttrDict list;
};

TEST_F(ItemCreationTest, EachCreatorGivesItsTypeListAndCreationTime)
{
    const CreatorCase cases[] = {
        {"tag", &CQBBase::CreateTagItem, 2, AttrDict::CATEGORIES},
        {"notebook", &CQBBase::CreateNotebookItem, 5, AttrDict::NOTEBOOKS},
        {"resource", &CQBBase::CreateResourceItem, 4, AttrDict::RESOURCES},
        {"saved search", &CQBBase::CreateSavedSearchItem, 6, AttrDict::SAVED_SEARCHES},
        {"shortcut stack", &CQBBase::CreateShortcutStackItem, 9, AttrDict::SHORTCUT_STACKS},
        {"user", &CQBBase::CreateUserItem, 13, AttrDict::USERS},
        {"external user", &CQBBase::CreateExtUserItem, 15, AttrDict::EXTUSERS},
        {"workspace", &CQBBase::CreateWorkspaceItem, 16, AttrDict::WORKSPACES},
        {"workspace invitation", &CQBBase::CreateWorkspaceInvitationItem, 17, AttrDict::WORKSPACEINVITATIONS},
        {"workspace membership", &CQBBase::CreateWorkspaceMembershipItem, 18, AttrDict::WORKSPACEMEMBERSHIPS},
        {"discoverable workspace", &CQBBase::CreateDiscoverableWorkspaceItem, 20, AttrDict::DISCOVERABLEWORKSPACES},
        {"material", &CQBBase::CreateMaterialItem, 21, AttrDict::MATERIALS},
        {"groupspace", &CQBBase::CreateGroupspaceItem, 26, AttrDict::GROUPSPACES},
        {"groupspace membership", &CQBBase::CreateGroupspaceMembershipItem, 28, AttrDict::GROUPSPACEMEMBERSHIPS},
        {"message", &CQBBase::CreateMessageItem, 50, AttrDict::MESSAGES},
        {"attachment", &CQBBase::CreateAttachmentItem, 51, AttrDict::ATTACHMENTS},
        {"identity", &CQBBase::CreateIdentityItem, 53, AttrDict::IDENTITIES},
        {"contact", &CQBBase::CreateContactItem, 54, AttrDict::CONTACTS},
        {"thread change", &CQBBase::CreateThreadChangeItem, 55, AttrDict::THREAD_CHANGES},
        {"linked notebook", &CQBBase::CreateLinkedNotebookItem, 5, AttrDict::LINKED_NOTEBOOKS},
    };
    const GUID guid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const CreatorCase& c : cases) {
        UINT uid = 0;
        Commit([&](CTran& t) {
            CItem* item = (m_base.*c.create)(t, u"Named", nullptr);
            ASSERT_NE(item, nullptr) << c.name;
            uid = item->GetUid();
            EXPECT_EQ(item->GetType(), c.type) << c.name;
            EXPECT_TRUE(item->HasNullGuid()) << c.name;
        });
        EXPECT_TRUE(IsMember(uid, c.list)) << c.name;
        EXPECT_EQ(m_base.GetItemNameString(uid, false), CString(u"Named")) << c.name;
        EXPECT_GT(m_base.GetDate(uid, Aid(AttrDict::DATE_CREATED)), 738000.0) << c.name;
    }
    const UINT withGuid = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"", &guid); });
    GUID stored;
    ASSERT_TRUE(m_base.GetItemGuid(withGuid, stored));
    EXPECT_EQ(stored, guid);
    EXPECT_EQ(m_base.GetItemNameString(withGuid, false), CString());
}

TEST_F(ItemCreationTest, NotesAndThreadsTakeTheirListByKindAndRefuseOtherKinds)
{
    const AttrDict noteLists[] = {AttrDict::ACTIVE_NOTES, AttrDict::DELETED_NOTES, AttrDict::LINKED_NOTES,
                                  AttrDict::DELETED_LINKED_NOTES, AttrDict::SHARED_NOTES};
    for (UINT kind = 0; kind < 5; ++kind) {
        const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, kind); });
        EXPECT_TRUE(IsMember(note, noteLists[kind])) << kind;
    }
    const UINT thread = Create([&](CTran& t) { return m_base.CreateThreadItem(t, u"chat", nullptr, 1); });
    EXPECT_TRUE(IsMember(thread, AttrDict::DELETED_THREADS));

    const std::string before = Items();
    Commit([&](CTran& t) {
        EXPECT_EQ(m_base.CreateNote(t, u"n", nullptr, 5), nullptr);
        EXPECT_EQ(m_base.CreateThreadItem(t, u"t", nullptr, 2), nullptr);
        t.SetForce();
    });
    EXPECT_EQ(Items(), before);
}

TEST_F(ItemCreationTest, AResourceWithDataIsNamedByItsDigest)
{
    const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, 0); });
    const UINT resource = Create([&](CTran& t) { return m_base.CreateResourceForNote(t, note, u"", "abc", 3); });
    EXPECT_EQ(m_base.GetItemNameString(resource, false), CString(u"900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(m_base.GetUInt(resource, Aid(AttrDict::RESOURCE_DATA_SIZE)), 3u);
    EXPECT_EQ(m_base.GetResourceNote(resource), note);
    EXPECT_EQ(Rows("SELECT hex(data) FROM attrs WHERE uid = " + std::to_string(resource) +
                   " AND aid = " + std::to_string(Aid(AttrDict::RESOURCE_DATA_MD5))),
              "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Column("resource_attr", "hash", resource), "'900150983cd24fb0d6963f7d28e17f72'");
    EXPECT_EQ(m_base.GetNoteSize(note), 0u);  // no content: no size, whatever its resources

    // Without data: the size given, but no data, no digest and no name (the
    // digest of empty data would be every such resource's hash).
    const UINT empty = Create([&](CTran& t) { return m_base.CreateResourceForNote(t, note, u"", nullptr, 1024); });
    EXPECT_EQ(m_base.GetUInt(empty, Aid(AttrDict::RESOURCE_DATA_SIZE)), 1024u);
    EXPECT_FALSE(m_base.HasAttr(empty, Aid(AttrDict::RESOURCE_DATA)));
    EXPECT_FALSE(m_base.HasAttr(empty, Aid(AttrDict::RESOURCE_DATA_MD5)));
    EXPECT_EQ(m_base.GetItemNameString(empty, false), CString());
    EXPECT_EQ(Rows("SELECT quote(hash), partial_sync, size FROM resource_attr WHERE uid = " + std::to_string(empty)),
              "NULL|1|1024");

    const UINT alternative = Create([&](CTran& t) {
        return m_base.CreateAltResource(t, t.GetItem(note), u"", "abc", 3);
    });
    EXPECT_EQ(m_base.GetItemNameString(alternative, false), CString());
    EXPECT_EQ(m_base.GetFirstLink(alternative, Aid(AttrDict::ALT_RESOURCE), 0xA0), note);
}

TEST_F(ItemCreationTest, LinkedTagsAreTiedToPersonalLinkedNotebooksOnly)
{
    Commit([&](CTran& t) { EXPECT_EQ(m_base.CreateBusinessNotebookItem(t, u"None", nullptr), nullptr); });
    Commit([&](CTran& t) { ASSERT_TRUE(SetItemUIntAttr(m_base.LoadBaseItem(t), Aid(AttrDict::BUSINESS_ID), 5)); });
    const UINT business = Create([&](CTran& t) { return m_base.CreateBusinessNotebookItem(t, u"Team"); });
    const UINT personal = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"Friend"); });
    EXPECT_TRUE(m_base.IsBusinessNotebook(business));
    EXPECT_FALSE(m_base.IsBusinessNotebook(personal));
    EXPECT_EQ(m_base.GetUInt(business, Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID)), 5u);
    EXPECT_EQ(m_base.GetUInt(personal, Aid(AttrDict::FLAGS)), 8u);

    const UINT businessTag = Create([&](CTran& t) { return m_base.CreateLinkedTagItem(t, u"b", business); });
    const UINT personalTag = Create([&](CTran& t) { return m_base.CreateLinkedTagItem(t, u"p", personal); });
    EXPECT_TRUE(IsMember(businessTag, AttrDict::LINKED_TAGS));
    EXPECT_EQ(m_base.GetLinkCount(businessTag, Aid(AttrDict::LINKEDNOTEBOOK_TAGS), 0xE0), 0u);
    EXPECT_EQ(m_base.GetFirstLink(personalTag, Aid(AttrDict::LINKEDNOTEBOOK_TAGS), 0xE0), personal);
    // tag_attr tells the business's tags by the account's business id.
    EXPECT_EQ(Rows("SELECT uid, business_id FROM tag_attr WHERE is_linked = 1 ORDER BY uid"),
              std::to_string(businessTag) + "|5\n" + std::to_string(personalTag) + "|NULL");
}

TEST_F(ItemCreationTest, RecentSearchesAreRefreshedOrAddedAndTrimmed)
{
    const UINT first = m_base.AddRecentSearch(u"tag:work");
    ASSERT_NE(first, 0u);
    const double created = m_base.GetDate(first, Aid(AttrDict::DATE_CREATED));
    ASSERT_TRUE(m_base.SetDate(first, Aid(AttrDict::DATE_CREATED), created - 1));
    EXPECT_EQ(m_base.AddRecentSearch(u"TAG:work"), first);
    EXPECT_GT(m_base.GetDate(first, Aid(AttrDict::DATE_CREATED)), created - 1);

    const UINT list = Aid(AttrDict::RECENT_SEARCHES);
    std::vector<UINT> searches;
    for (int i = 0; i < 11; ++i) {
        searches.push_back(m_base.AddRecentSearch(CString(std::to_string(i).c_str()).GetString()));
        ASSERT_TRUE(m_base.SetDate(searches.back(), Aid(AttrDict::DATE_CREATED), 738000.0 + i));
    }
    ASSERT_TRUE(m_base.SetDate(first, Aid(AttrDict::DATE_CREATED), 737000.0));
    Commit([&](CTran& t) { EXPECT_TRUE(m_base.TrimRecentSearchesInTran(t, 10)); });
    EXPECT_EQ(m_base.GetForwardLinkCount(list, list), 10u);
    EXPECT_FALSE(IsMember(first, AttrDict::RECENT_SEARCHES));
    EXPECT_FALSE(IsMember(searches[0], AttrDict::RECENT_SEARCHES));
    EXPECT_TRUE(IsMember(searches[1], AttrDict::RECENT_SEARCHES));
    Commit([&](CTran& t) {
        EXPECT_FALSE(m_base.TrimRecentSearchesInTran(t, 10));
        t.SetForce();
    });

    const UINT stack = m_base.CreateShortcutStack(u"Stack");
    EXPECT_TRUE(IsMember(stack, AttrDict::SHORTCUT_STACKS));
}

// A notebook listed twice is mirrored once, and the next open leaves the
// table alone instead of rebuilding it at every open.
TEST_F(ItemCreationTest, AnItemInTwoListsIsMirroredOnceAndNotRebuiltAgain)
{
    const UINT notebook = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Twice"); },
                                 [&](CTran& t, CItem& nb) {
                                     const UINT linked = Aid(AttrDict::LINKED_NOTEBOOKS);
                                     ASSERT_TRUE(t.AddLink(&nb, linked, 0xA0, linked));
                                 });
    ASSERT_TRUE(m_base.RecreateAttrTables());
    EXPECT_EQ(Rows("SELECT uid FROM notebook_attr"), std::to_string(notebook));
    CloseDatabase();
    Open(0);
    EXPECT_EQ(m_base.GetState() & 0x80000, 0u);
}

}  // namespace
