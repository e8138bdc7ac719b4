// The signed-in user's mirror in the note database's base item: only
// differing values are written, the photo-changed flag, the reminder
// setting and the business rows.

#include "AccountTestFixture.h"

#include "qbclient/api/values/StoredUser.h"
#include "qbclient/api/values/StoredValueConversions.h"

#include "qbclient/store/items/Tran.h"

using namespace accounttest;
using namespace qbsync;
using quillbox::orbis::User;

namespace {

class AccountMirrorTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        provider->BindDatabase(&base);
        user.__set_id(7);
        user.__set_username("alice");
        user.__set_email("alice@example.com");
        user.__set_name("Alice Liddell");
        user.__set_shardId("s1");
        user.__set_photoUrl("/photo/7");
        quillbox::orbis::UserAttributes attributes;
        attributes.__set_reminderEmailConfig(2);
        user.__set_attributes(attributes);
        quillbox::orbis::AccountLimits limits;
        limits.__set_noteSizeMax(200 * 1024 * 1024);
        limits.__set_userNotebookCountMax(250);
        user.__set_accountLimits(limits);
    }

    bool Write()
    {
        CTran tran(&base);
        const bool any = provider->WriteUserAttributes(&base, tran, user);
        EXPECT_TRUE(tran.Commit());
        return any;
    }

    UINT BaseUInt(AttrDict attribute, UINT index = 0)
    {
        return base.GetUInt(base.GetBaseItemUid(), base.Aid(attribute), index);
    }
    CString BaseText(AttrDict attribute) { return base.GetText(base.GetBaseItemUid(), base.Aid(attribute)); }
    bool PhotoChanged() { return (base.GetFlags(base.GetBaseItemUid(), base.Aid(AttrDict::LOCAL_FLAGS)) & 0x40) != 0; }
    void ClearPhotoChanged()
    {
        ASSERT_TRUE(base.ModifyFlags(base.GetBaseItemUid(), base.Aid(AttrDict::LOCAL_FLAGS), 0x40, 0));
    }

    User user;
};

TEST_F(AccountMirrorTest, WritesTheFieldsOnceAndNothingWhenUnchanged)
{
    EXPECT_TRUE(Write());
    EXPECT_EQ(BaseUInt(AttrDict::SYNC_USERID), 7u);
    EXPECT_EQ(BaseText(AttrDict::USER_EMAILADDRESS), CString(u"alice@example.com"));
    EXPECT_EQ(BaseText(AttrDict::USER_FULLNAME), CString(u"Alice Liddell"));
    EXPECT_EQ(BaseUInt(AttrDict::REMINDER_EMAILCONFIG), 2u);
    EXPECT_EQ(base.GetLong(base.GetBaseItemUid(), base.Aid(AttrDict::NOTESIZEMAX)), 200 * 1024 * 1024);
    EXPECT_EQ(BaseUInt(AttrDict::USERNOTEBOOKCOUNTMAX), 250u);
    EXPECT_FALSE(Write());

    // The provider's own user, saved in a transaction of its own.
    ASSERT_TRUE(provider->StoreUserRecord(&base, user));
    EXPECT_FALSE(provider->SaveUser(&base));
}

TEST_F(AccountMirrorTest, TheStoredUserRecordCarriesItsFieldsIntoTheirAttributes)
{
    ASSERT_TRUE(SaveStoredUser(&base, user));
    EXPECT_EQ(BaseUInt(AttrDict::SYNC_USERID), 7u);
    EXPECT_EQ(BaseText(AttrDict::USER_FULLNAME), CString(u"Alice Liddell"));
}

TEST_F(AccountMirrorTest, ANewPhotoMarksThePhotoChangedOnce)
{
    EXPECT_TRUE(Write());
    EXPECT_TRUE(PhotoChanged());
    ClearPhotoChanged();
    EXPECT_FALSE(Write());
    EXPECT_FALSE(PhotoChanged());
    user.__set_photoUrl("/photo/7?v=2");
    EXPECT_TRUE(Write());
    EXPECT_TRUE(PhotoChanged());
}

TEST_F(AccountMirrorTest, TheReminderSettingFollowsTheServiceUnlessChangedHere)
{
    user.attributes.__set_reminderEmailConfig(3);
    Write();
    EXPECT_EQ(BaseUInt(AttrDict::REMINDER_EMAILCONFIG), 0u);
    // A second value: the user changed it here and it waits to be sent.
    ASSERT_TRUE(base.SetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::REMINDER_EMAILCONFIG), 1, 1));
    user.attributes.__set_reminderEmailConfig(2);
    Write();
    EXPECT_EQ(BaseUInt(AttrDict::REMINDER_EMAILCONFIG), 0u);
}

TEST_F(AccountMirrorTest, AUserWithoutABusinessEmptiesTheBusinessRows)
{
    quillbox::orbis::BusinessUserInfo info;
    info.__set_businessId(5);
    info.__set_businessName("Acme");
    info.__set_role(1);
    info.__set_email("alice@acme.example");
    user.__set_businessUserInfo(info);
    SyncContext().m_businessAuthenticated.store(true);
    Write();
    EXPECT_EQ(BaseUInt(AttrDict::BUSINESS_ID, 0), 5u);
    EXPECT_EQ(BaseUInt(AttrDict::BUSINESS_ID, 1), 5u);
    EXPECT_EQ(BaseText(AttrDict::BUSINESS_NAME), CString(u"Acme"));
    UINT role = 0;
    BusinessUserRoleToLocal(1, role);
    EXPECT_EQ(BaseUInt(AttrDict::BUSINESS_USERROLE), role);

    user.__isset.businessUserInfo = false;
    EXPECT_TRUE(Write());
    EXPECT_EQ(BaseUInt(AttrDict::BUSINESS_ID, 1), 0u);
    EXPECT_TRUE(BaseText(AttrDict::BUSINESS_NAME).IsEmpty());
    EXPECT_TRUE(BaseText(AttrDict::BUSINESS_USEREMAIL).IsEmpty());
    EXPECT_EQ(BaseUInt(AttrDict::BUSINESS_USERROLE), 0u);
}

TEST_F(AccountMirrorTest, AForeignDatabaseIsNeverWritten)
{
    provider->UnbindDatabase();
    CQBBase other;
    ASSERT_TRUE(other.Open(CString(storetest::FilePath("other.lnb").c_str()), QBBASE_OPEN_CREATE));
    provider->BindDatabase(&other);
    EXPECT_FALSE(Write());
    EXPECT_EQ(BaseUInt(AttrDict::SYNC_USERID), 0u);
    EXPECT_FALSE(provider->StoreUserRecord(&base, user));
    EXPECT_FALSE(provider->SaveUserUrls(&base, quillbox::orbis::UserUrls()));
    provider->UnbindDatabase();
    other.Close();
}

TEST_F(AccountMirrorTest, RefreshReplacesTheUserAndKeepsTheToken)
{
    ASSERT_TRUE(SignInAlice());
    const int updates = callback.userUpdates;
    ASSERT_TRUE(provider->RefreshAccountInfo(&base));
    EXPECT_GT(callback.userUpdates, updates);
    EXPECT_EQ(provider->GetAccountAuthToken(), standin_test::kAccountToken);
    EXPECT_TRUE(log.HasLine(SYNC_LOG_INFO, "[Auth] Updating user \"alice\""));
    EXPECT_EQ(service.CallsOf("getCrossPromotionInfo").size(), 1u);
    quillbox::orbis::User stored;
    EXPECT_TRUE(provider->LoadUserRecord(&base, stored));
    EXPECT_EQ(stored.username, "alice");
}

}  // namespace

namespace {

TEST_F(AccountMirrorTest, ARefusedBusinessAuthenticationEndsTheRefreshAndKeepsTheUser)
{
    ASSERT_TRUE(SignInAlice());
    const int updates = callback.userUpdates;
    service.InjectException("authenticateToBusiness", [] {
        quillbox::orbis::OrbisUserException failure;
        failure.__set_errorCode(3);
        failure.__set_parameter("Business.status");
        throw failure;
    });
    EXPECT_FALSE(provider->RefreshAccountInfo(&base));
    EXPECT_EQ(callback.userUpdates, updates);
    EXPECT_EQ(provider->GetBusinessAuthToken(), standin_test::kBusinessToken);
    EXPECT_FALSE(provider->NeedsAuthentication());
}

}  // namespace
