// The user record and the account limits kept in the note database.

#include "qbclient/api/values/AccountLimits.h"
#include "qbclient/api/values/StoredUser.h"

#include "qbclient/core/buffers/Buffer.h"

#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include <gtest/gtest.h>

namespace {

using quillbox::orbis::AccountLimits;
using quillbox::orbis::User;

class StoredUserTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), QBBASE_OPEN_CREATE)); }
    void TearDown() override
    {
        qbsync::SetWriteUserAttributesHook(nullptr);
        m_base.Close();
    }

    static User Alice()
    {
        User user;
        user.__set_id(1001);
        user.__set_username("alice");
        user.__set_email("alice@example.com");
        quillbox::orbis::UserAttributes attributes;
        attributes.__set_salesforcePushEnabled(true);
        user.__set_attributes(attributes);
        quillbox::orbis::BusinessUserInfo business;
        business.__set_businessId(41);
        business.__set_businessName("Acme");
        user.__set_businessUserInfo(business);
        return user;
    }

    CQBBase m_base;
};

TEST_F(StoredUserTest, ADatabaseWithoutARecordReadsAsAnEmptyUser)
{
    User user = Alice();
    EXPECT_FALSE(qbsync::ReadStoredUser(&m_base, user));
    EXPECT_TRUE(user == User());
    std::int32_t business = 5;
    EXPECT_FALSE(qbsync::GetStoredUserBusinessId(&m_base, business));
    EXPECT_EQ(business, 5);
}

TEST_F(StoredUserTest, ASavedUserReadsBackWithEveryFieldAndItsAttributesWritten)
{
    int hookCalls = 0;
    qbsync::SetWriteUserAttributesHook([&](CQBBase& base, CTran& tran, const User& user) {
        ++hookCalls;
        return base.SetTextInTran(tran, base.GetBaseItemUid(), base.Aid(AttrDict::SYNC_USERNAME),
                                  CString(user.username.c_str()).GetString());
    });
    ASSERT_TRUE(qbsync::SaveStoredUser(&m_base, Alice()));
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(m_base.GetText(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::SYNC_USERNAME)), CString(u"alice"));

    User user;
    ASSERT_TRUE(qbsync::ReadStoredUser(&m_base, user));
    EXPECT_TRUE(user == Alice());
    std::int32_t business = 0;
    EXPECT_TRUE(qbsync::GetStoredUserBusinessId(&m_base, business));
    EXPECT_EQ(business, 41);
    bool push = false;
    EXPECT_TRUE(qbsync::GetStoredSalesforcePushEnabled(&m_base, push));
    EXPECT_TRUE(push);

    // A hook that fails fails the save and keeps the old record.
    qbsync::SetWriteUserAttributesHook([](CQBBase&, CTran&, const User&) { return false; });
    User bob = Alice();
    bob.__set_username("bob");
    EXPECT_FALSE(qbsync::SaveStoredUser(&m_base, bob));
    ASSERT_TRUE(qbsync::ReadStoredUser(&m_base, user));
    EXPECT_EQ(user.username, "alice");
}

TEST_F(StoredUserTest, ABusinessWithoutAnIdHasNoBusinessId)
{
    User user = Alice();
    user.businessUserInfo.__isset.businessId = false;
    user.attributes.__isset.salesforcePushEnabled = false;
    ASSERT_TRUE(qbsync::SaveStoredUser(&m_base, user));
    std::int32_t business = 0;
    EXPECT_FALSE(qbsync::GetStoredUserBusinessId(&m_base, business));
    bool push = false;
    EXPECT_FALSE(qbsync::GetStoredSalesforcePushEnabled(&m_base, push));

    m_base.Close();
    EXPECT_FALSE(qbsync::SaveStoredUser(&m_base, user));
    EXPECT_FALSE(qbsync::ReadStoredUser(&m_base, user));
}

TEST_F(StoredUserTest, StoredLimitsReadBackPerField)
{
    qbsync::CQBTier2AccountLimits limits(&m_base);
    AccountLimits stored;
    stored.__set_resourceSizeMax(26214400);
    stored.__set_userLinkedNotebookMax(250);
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        ASSERT_TRUE(limits.StoreLimits(tran, stored));
        ASSERT_TRUE(tran.Commit());
    }
    AccountLimits read;
    EXPECT_TRUE(limits.GetLimits(read));
    EXPECT_TRUE(read == stored);
    std::int64_t noteSize = -1;
    EXPECT_FALSE(limits.GetNoteSizeMax(noteSize));  // not in the stored blob
    EXPECT_EQ(noteSize, -1);
    std::int64_t resourceSize = 0;
    EXPECT_TRUE(limits.GetResourceSizeMax(resourceSize));
    EXPECT_EQ(resourceSize, 26214400);
    std::int32_t linked = 0;
    EXPECT_TRUE(limits.GetUserLinkedNotebookMax(linked));
    EXPECT_EQ(linked, 250);

    m_base.Close();
    resourceSize = 7;
    EXPECT_FALSE(limits.GetResourceSizeMax(resourceSize));
    EXPECT_EQ(resourceSize, 7);
    EXPECT_FALSE(limits.GetLimits(read));
}

}  // namespace
