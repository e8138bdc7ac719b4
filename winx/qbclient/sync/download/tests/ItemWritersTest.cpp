// The linked notebook, joined notebook, preferences and workspace writers
// and their savers on a real note database.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/download/ItemWriters.h"
#include "qbclient/sync/download/LinkedNotebookSaver.h"
#include "qbclient/sync/download/RestrictionMasks.h"
#include "qbclient/sync/download/StoredPreferences.h"

namespace {

using namespace accountsynctest;
using namespace qbsync;
using quillbox::orbis::GetWorkspaceResponse;
using quillbox::orbis::LinkedNotebook;
using quillbox::orbis::Preferences;

constexpr const char* kWorkspaceA = "bbbbbbbb-0000-4000-8000-000000000001";
constexpr const char* kWorkspaceB = "bbbbbbbb-0000-4000-8000-000000000002";
constexpr const char* kShared = "bbbbbbbb-0000-4000-8000-0000000000aa";

class ItemWritersTest : public CAccountSyncTest {
protected:
    GetWorkspaceResponse Workspace(const char* guid, const std::string& name, bool member,
                                   const std::string& backing = {})
    {
        GetWorkspaceResponse response;
        response.workspace.__set_guid(guid);
        response.workspace.__set_name(name);
        response.workspace.__set_backingNotebookGuid(backing);
        response.__isset.workspace = true;
        response.__set_member(member);
        return response;
    }
    bool WriteWorkspaces(std::vector<GetWorkspaceResponse> responses, std::map<std::string, UINT>* backing = nullptr)
    {
        CSyncWorkspaceWriterTask task(&m_base, nullptr, std::move(responses), 7);
        const bool written = task.Execute();
        if (backing)
            *backing = task.GetBackingNotebookMap();
        return written;
    }
    bool WritePreferences(int32_t usn, std::map<std::string, std::vector<std::string>> values)
    {
        Preferences preferences;
        preferences.__set_updateSequenceNum(usn);
        preferences.__set_preferences(std::move(values));
        CSyncPreferencesWriterTask task(&m_base, nullptr, preferences);
        return task.Execute();
    }
    UINT ItemOf(const char* guid)
    {
        UINT uid = 0;
        m_base.GetItemUid(ParseGuid(guid), uid);
        return uid;
    }
};

TEST_F(ItemWritersTest, PreferencesAreStoredRemovedOnlyByUsnZeroAndKeptForAnEmptyRecord)
{
    ASSERT_TRUE(WritePreferences(4, {{"quillbox.business.notebook", {"g1"}}}));
    Preferences stored;
    ASSERT_TRUE(LoadStoredPreferences(m_base, stored));
    EXPECT_EQ(stored.updateSequenceNum, 4);

    ASSERT_TRUE(WritePreferences(0, {}));
    EXPECT_TRUE(LoadStoredPreferences(m_base, stored)) << "a record without keys changes nothing";

    ASSERT_TRUE(WritePreferences(0, {{"other", {"x"}}}));
    EXPECT_FALSE(LoadStoredPreferences(m_base, stored));
}

TEST_F(ItemWritersTest, AWorkspaceBatchWithAnInvalidResponseStoresNothing)
{
    EXPECT_FALSE(WriteWorkspaces({Workspace(kWorkspaceA, "Design", true), Workspace(kWorkspaceB, "", true)}));
    EXPECT_EQ(ItemOf(kWorkspaceA), 0u);
    EXPECT_TRUE(syncLog.AnyLineContains("Received invalid workspace from service. Workspace name or GUID is not set."));

    std::map<std::string, UINT> backing;
    ASSERT_TRUE(WriteWorkspaces({Workspace(kWorkspaceA, "Design", true, kShared), Workspace(kWorkspaceB, "Lab", false)},
                                &backing));
    EXPECT_EQ(backing.size(), 2u);
    EXPECT_EQ(backing[kShared], ItemOf(kWorkspaceA));
    EXPECT_EQ(backing[""], ItemOf(kWorkspaceB)) << "an empty backing notebook GUID is a key too";
    EXPECT_EQ(m_base.GetUInt(ItemOf(kWorkspaceA), Aid(AttrDict::WORKSPACE_BUSINESSID)), 7u);
}

TEST_F(ItemWritersTest, AWorkspaceJoinedLaterIsMadeAgainAsAJoinedWorkspace)
{
    ASSERT_TRUE(WriteWorkspaces({Workspace(kWorkspaceA, "Design", false)}));
    const UINT discoverable = ItemOf(kWorkspaceA);
    EXPECT_TRUE(m_base.IsInList(discoverable, Aid(AttrDict::DISCOVERABLEWORKSPACES)));

    ASSERT_TRUE(WriteWorkspaces({Workspace(kWorkspaceA, "design", true)}));
    const UINT joined = ItemOf(kWorkspaceA);
    EXPECT_NE(joined, discoverable);
    EXPECT_TRUE(m_base.IsInList(joined, Aid(AttrDict::WORKSPACES)));
    ASSERT_TRUE(WriteWorkspaces({Workspace(kWorkspaceA, "Design", true)}));
    EXPECT_EQ(ItemOf(kWorkspaceA), joined);
    EXPECT_TRUE(syncLog.AnyLineContains("Renaming local workspace \"design\" to \"Design\""));
}

TEST_F(ItemWritersTest, AnUnchangedSharingCounterLeavesTheMembershipsAlone)
{
    auto response = Workspace(kWorkspaceA, "Design", true);
    response.workspace.__set_sharingUpdateCounter(3);
    quillbox::orbis::WorkspaceMembership membership;
    membership.common.__set_guid("bbbbbbbb-0000-4000-8000-0000000000f1");
    membership.__isset.common = true;
    response.__set_memberships({membership});
    ASSERT_TRUE(WriteWorkspaces({response}));
    const std::string memberships = "SELECT count(*) FROM workspacemembership_attr";
    ASSERT_EQ(Sql(memberships), "1\n");

    // The same counter: a list without the membership does not remove it.
    response.__set_memberships({});
    ASSERT_TRUE(WriteWorkspaces({response}));
    EXPECT_EQ(Sql(memberships), "1\n");
    response.workspace.__set_sharingUpdateCounter(4);
    ASSERT_TRUE(WriteWorkspaces({response}));
    EXPECT_EQ(Sql(memberships), "0\n");
}

TEST_F(ItemWritersTest, AJoinedNotebookUpdatesOnlyItsPersonalLinkedNotebooksRestrictions)
{
    const GUID own = ParseGuid("bbbbbbbb-0000-4000-8000-0000000000c1");
    const UINT linked = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"From bob", &own); },
                               [&](CTran&, CItem& item) {
                                   ASSERT_TRUE(m_base.SetItemGuidAttr(
                                       &item, Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), ParseGuid(kShared)));
                                   ASSERT_TRUE(SetItemUIntAttr(&item, Aid(AttrDict::NOTEBOOK_RESTRICTIONS), 0x3));
                               });
    quillbox::orbis::Notebook unknown = Notebook("Elsewhere");
    unknown.__set_guid("bbbbbbbb-0000-4000-8000-0000000000d1");
    quillbox::orbis::Notebook joined = Notebook("From bob");
    joined.__set_guid(kShared);
    syncLog.Clear();
    CSyncJoinedNotebookWriterTask task(&m_base, nullptr, {unknown, joined});
    ASSERT_TRUE(task.Execute());
    EXPECT_FALSE(syncLog.AnyLineContains("Elsewhere")) << "skipped without a line";
    EXPECT_EQ(m_base.GetUInt(linked, Aid(AttrDict::NOTEBOOK_RESTRICTIONS)), 0u) << "an unset record clears the mask";
}

TEST_F(ItemWritersTest, LinkedNotebooksAreMatchedByGlobalIdAndTheAccountsOwnBusinessNotebooksAreLeftAlone)
{
    ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::BUSINESS_ID), 7));
    const UINT unsynced = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"Recipes"); },
                                 [&](CTran&, CItem& item) {
                                     ASSERT_TRUE(SetItemTextAttr(
                                         &item, Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID), u"global-1"));
                                 });
    LinkedNotebook personal;
    personal.__set_guid("bbbbbbbb-0000-4000-8000-0000000000e1");
    personal.__set_shareName("Bob's recipes");
    personal.__set_username("bob");
    personal.__set_sharedNotebookGlobalId("global-1");
    LinkedNotebook business = personal;
    business.__set_guid("bbbbbbbb-0000-4000-8000-0000000000e2");
    business.__set_shareName("Team");
    business.__set_businessId(7);
    business.__set_updateSequenceNum(12);
    business.__set_sharedNotebookGlobalId("global-2");
    CSyncLinkedNotebookWriterTask task(&m_base, nullptr, {personal});
    ASSERT_TRUE(task.Execute());
    EXPECT_EQ(ItemOf("bbbbbbbb-0000-4000-8000-0000000000e1"), unsynced);
    EXPECT_EQ(m_base.GetItemNameString(unsynced, false), u"Bob's recipes");
    EXPECT_NE(m_base.FindUserByName(u"bob"), 0u);

    // Linked once, then received again through the account's link: only the USN.
    const GUID teamGuid = ParseGuid(business.guid);
    const UINT team = Create([&](CTran& t) { return m_base.CreateBusinessNotebookItem(t, u"Team", &teamGuid); });
    business.__set_stack("Ignored");
    CSyncLinkedNotebookWriterTask again(&m_base, nullptr, {business});
    ASSERT_TRUE(again.Execute());
    EXPECT_EQ(m_base.GetUInt(team, Aid(AttrDict::USN)), 12u);
    EXPECT_TRUE(m_base.GetText(team, Aid(AttrDict::NOTEBOOK_STACK)).IsEmpty());
    EXPECT_FALSE(again.m_writtenUids.GetUids().size() != 0) << "not counted as stored";
}

TEST(RestrictionMasksTest, MasksHoldTheSetAndTrueFieldsOnly)
{
    quillbox::orbis::NotebookRestrictions notebook;
    notebook.__set_noReadNotes(false);
    EXPECT_EQ(NotebookRestrictionsToMask(notebook), 0u);
    quillbox::orbis::WorkspaceRestrictions workspace;
    workspace.__set_noManageShares(true);
    EXPECT_EQ(WorkspaceRestrictionsToMask(workspace), 0x4u);
}

}  // namespace
