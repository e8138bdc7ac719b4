// Joining a notebook shared in a message, against the stand-in service
// where bob (shard s2) shares "Recipes": one linked notebook on the service
// and in alice's database, authenticate-only, and an authentication that
// names no owner.

#include "qbclient/sync/linked/tests/LinkedNotebooksFixture.h"

#include "qbclient/sync/linked/AttachedNotebookJoin.h"

namespace {

using namespace linkedtest;
using namespace qbsync;

quillbox::orbis::MessageAttachment Attachment(const std::string& shareKey)
{
    quillbox::orbis::MessageAttachment attachment;
    attachment.__set_guid(shareKey);
    attachment.__set_shardId("s2");
    attachment.__set_title("Recipes");
    attachment.__set_type(2);
    return attachment;
}

TEST_F(CLinkedNotebooksTest, JoiningFromAMessageCreatesOneLinkedNotebookMarkedAsReceivedThere)
{
    const JoinResult result = JoinAttachedNotebook(&m_base, Attachment(kShareKey), false);
    ASSERT_TRUE(result.joined);
    ASSERT_NE(result.notebookUid, 0u);

    const auto created = service.CreatedLinkedNotebooks(accountsynctest::kUserId);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].username, "bob");
    EXPECT_EQ(created[0].shardId, "s2");
    EXPECT_EQ(created[0].sharedNotebookGlobalId, kShareKey);
    EXPECT_EQ(service.CallsOf("authenticateToSharedNotebook").at(0).shardId, "s2");
    EXPECT_EQ(service.CallsOf("createLinkedNotebook").at(0).shardId, "s1");

    EXPECT_EQ(ItemUInt(result.notebookUid, AttrDict::SHAREDVIAMESSAGING), 1u);
    EXPECT_EQ(m_base.GetItemNameString(result.notebookUid, false), u"Recipes");
    GUID shared = GUID_NULL;
    ASSERT_TRUE(m_base.GetGuidAttr(result.notebookUid, Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared));
    EXPECT_EQ(GuidToStdString(shared), recipesGuid);
    EXPECT_EQ(Sql("SELECT count(*) FROM items WHERE uid=" + std::to_string(result.notebookUid) + ";"), "1\n");
}

TEST_F(CLinkedNotebooksTest, AuthenticateOnlyCreatesNothing)
{
    const JoinResult result = JoinAttachedNotebook(&m_base, Attachment(kShareKey), true);
    EXPECT_TRUE(result.joined);
    EXPECT_EQ(result.notebookUid, 0u);
    EXPECT_TRUE(service.CallsOf("getSharedNotebookByAuth").empty());
    EXPECT_TRUE(service.CallsOf("createLinkedNotebook").empty());
}

TEST_F(CLinkedNotebooksTest, AnAuthenticationWithoutTheOwnerCreatesNothing)
{
    service.AddSharedNotebook({"share-without-owner", "s2", "S=s2:token-without-owner", 5, 0, {}});
    const JoinResult result = JoinAttachedNotebook(&m_base, Attachment("share-without-owner"), false);
    EXPECT_FALSE(result.joined);
    EXPECT_TRUE(syncLog.AnyLineContains(
        "Error creating linked notebook \"Recipes\". Authentication did not return required user information."));
    EXPECT_TRUE(service.CallsOf("createLinkedNotebook").empty());
}

}  // namespace
