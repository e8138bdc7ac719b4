// Authentication to notebooks other accounts share: the key it uses, the
// cache and its one-minute rule, the own business's notebooks and the
// owner's user id.

#include "AccountTestFixture.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/core/threads/Lock.h"

#include "platform/Clock.h"

using namespace accounttest;
using namespace qbsync;
using standin_test::kShareKey;
using standin_test::kSharedToken;

namespace {

class SharedNotebookAuthTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        service.AddSharedNotebook({kShareKey, "s2", kSharedToken, 42, 0, {}});
        ASSERT_TRUE(SignInAlice());
    }

    struct LinkedNotebook {
        const char16_t* shareKey = nullptr;
        const char16_t* globalId = nullptr;
        const char16_t* uri = nullptr;
        const char16_t* shard = u"s2";
        UINT business = 0;
    };

    UINT AddLinkedNotebook(const LinkedNotebook& fields)
    {
        const auto aid = [&](AttrDict number) { return base.Aid(number); };
        CTran tran(&base);
        CSharedLockGuard hold(base.GetLock());
        CItem* notebook = tran.CreateItem(GUID_NULL, 3);
        EXPECT_TRUE(notebook->AddTextAttr(0, u"Recipes"));
        EXPECT_TRUE(tran.AddLink(notebook, aid(AttrDict::LINKED_NOTEBOOKS), 0xA0, aid(AttrDict::LINKED_NOTEBOOKS)));
        EXPECT_TRUE(notebook->AddTextAttr(aid(AttrDict::LINKEDNOTEBOOK_USERNAME), u"bob"));
        if (fields.shard) {
            EXPECT_TRUE(notebook->AddTextAttr(aid(AttrDict::LINKEDNOTEBOOK_SHARDID), fields.shard));
        }
        if (fields.shareKey) {
            EXPECT_TRUE(notebook->AddTextAttr(aid(AttrDict::LINKEDNOTEBOOK_SHAREKEY), fields.shareKey));
        }
        if (fields.globalId) {
            EXPECT_TRUE(notebook->AddTextAttr(aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID), fields.globalId));
        }
        if (fields.uri) {
            EXPECT_TRUE(notebook->AddTextAttr(aid(AttrDict::LINKEDNOTEBOOK_URI), fields.uri));
        }
        if (fields.business) {
            EXPECT_TRUE(SetItemUIntAttr(notebook, aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID), fields.business));
        }
        const UINT uid = notebook->GetUid();
        EXPECT_TRUE(tran.Commit());
        return uid;
    }

    size_t Calls() const { return service.CallsOf("authenticateToSharedNotebook").size(); }
};

TEST_F(SharedNotebookAuthTest, ACachedResultServesWhileItHasMoreThanAMinuteLeft)
{
    const UINT notebook = AddLinkedNotebook({.shareKey = u"share-key-of-the-notebook"});
    quillbox::orbis::AuthenticationResult result;
    ASSERT_TRUE(provider->AuthenticateToSharedNotebook(&base, notebook, result, nullptr));
    EXPECT_EQ(result.authenticationToken, kSharedToken);
    EXPECT_EQ(Calls(), 1u);
    EXPECT_TRUE(log.HasLine(SYNC_LOG_INFO, "[Auth] Authenticating shared notebook \"Recipes\" shared by bob"));

    winx::CManualClock at61(1000, result.expiration - 61000);
    {
        winx::CClockOverride scope(at61);
        quillbox::orbis::AuthenticationResult again;
        ASSERT_TRUE(provider->AuthenticateToSharedNotebook(&base, notebook, again, nullptr));
        EXPECT_EQ(again.authenticationToken, kSharedToken);
        EXPECT_EQ(Calls(), 1u);
    }
    winx::CManualClock at60(1000, result.expiration - 60000);
    {
        winx::CClockOverride scope(at60);
        quillbox::orbis::AuthenticationResult renewed;
        ASSERT_TRUE(provider->AuthenticateToSharedNotebook(&base, notebook, renewed, nullptr));
        EXPECT_EQ(Calls(), 2u);
    }
    EXPECT_TRUE(provider->GetSharedNotebookAuthResult(notebook, result));
    EXPECT_TRUE(provider->ForgetSharedNotebookAuth(notebook));
    EXPECT_FALSE(provider->GetSharedNotebookAuthResult(notebook, result));
    EXPECT_FALSE(log.AnyLineContains(kSharedToken));
}

TEST_F(SharedNotebookAuthTest, TheKeyIsTheShareKeyElseTheGlobalId)
{
    const UINT byGlobalId = AddLinkedNotebook({.globalId = u"share-key-of-the-notebook"});
    quillbox::orbis::AuthenticationResult result;
    ASSERT_TRUE(provider->AuthenticateToSharedNotebook(&base, byGlobalId, result));
    EXPECT_EQ(result.authenticationToken, kSharedToken);

    // A public notebook needs none, and the caller's record stays as it was.
    const UINT published = AddLinkedNotebook({.uri = u"recipes-of-bob"});
    quillbox::orbis::AuthenticationResult untouched;
    untouched.__set_authenticationToken("left");
    EXPECT_TRUE(provider->AuthenticateToSharedNotebook(&base, published, untouched, nullptr));
    EXPECT_EQ(untouched.authenticationToken, "left");

    const UINT keyless = AddLinkedNotebook({});
    EXPECT_FALSE(provider->AuthenticateToSharedNotebook(&base, keyless, result, nullptr));
    EXPECT_TRUE(log.HasLine(SYNC_LOG_ERROR, "[Auth] Missing share key or global id for notebook \"Recipes\" shared by bob"));

    const UINT shardless = AddLinkedNotebook({.shareKey = u"share-key-of-the-notebook", .shard = nullptr});
    EXPECT_FALSE(provider->AuthenticateToSharedNotebook(&base, shardless, result, nullptr));
    EXPECT_TRUE(log.HasLine(SYNC_LOG_ERROR, "Missing shard id for linked notebook \"Recipes\" shared by bob"));
    EXPECT_EQ(Calls(), 1u);
}

TEST_F(SharedNotebookAuthTest, TheOwnBusinessNotebookIsRefusedByTheFirstFormOnly)
{
    ASSERT_TRUE(base.SetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::BUSINESS_ID), 0, 0));
    ASSERT_TRUE(base.SetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::BUSINESS_ID), 5, 1));
    const UINT notebook = AddLinkedNotebook({.shareKey = u"share-key-of-the-notebook", .business = 5});
    quillbox::orbis::AuthenticationResult result;
    EXPECT_FALSE(provider->AuthenticateToSharedNotebook(&base, notebook, result, nullptr));
    EXPECT_EQ(Calls(), 0u);
    EXPECT_TRUE(provider->AuthenticateToSharedNotebook(&base, notebook, result));
    EXPECT_EQ(Calls(), 1u);
    // Not a linked notebook at all.
    EXPECT_FALSE(provider->AuthenticateToSharedNotebook(&base, base.GetBaseItemUid(), result));
}

}  // namespace
