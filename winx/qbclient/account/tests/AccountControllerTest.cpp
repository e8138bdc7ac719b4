// The account controller: commits that change the account's values on the
// base item reach the listeners once per idle pass, as change flags.

#include "AccountTestFixture.h"

#include "qbclient/account/AccountController.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "testing/RecordingLogger.h"

#include "platform/Window.h"

using namespace accounttest;

namespace {

class CFlagsListener final : public IAccountNotificationListener {
public:
    void OnAccountInfoChanged(DWORD flags) override { calls.push_back(flags); }
    std::vector<DWORD> calls;
};

class AccountControllerTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        controller.emplace(&base);
        controller->AddListener(&listener);
    }
    void TearDown() override
    {
        controller->RemoveListener(&listener);
        controller.reset();
        AccountTest::TearDown();
    }

    UINT BaseItem() { return base.GetBaseItemUid(); }
    UINT Aid(AttrDict attribute) { return base.Aid(attribute); }
    // One idle pass of the thread's loop.
    void Idle() { loop.OnIdle(0); }

    coralink::testing::CRecordingLogger appLog;
    CMessageLoop loop;
    std::optional<CAccountController> controller;
    CFlagsListener listener;
};

TEST_F(AccountControllerTest, OneCommitOfTwoValuesGivesOneCallAtTheNextIdlePass)
{
    ASSERT_TRUE(base.InOwnTran([&](CTran& tran) {
        CItem* item = tran.GetItem(BaseItem());
        return item && item->SetTextAttr(Aid(AttrDict::USER_FULLNAME), u"Alice Liddell") &&
               item->SetTextAttr(Aid(AttrDict::BUSINESS_NAME), u"Acme");
    }));
    EXPECT_TRUE(listener.calls.empty());

    Idle();
    EXPECT_EQ(listener.calls, std::vector<DWORD>{0x201});
    EXPECT_EQ(AccountInfoFlagsToString(0x201), u"userFullNameChanged businessNameChanged");
    EXPECT_TRUE(appLog.Contains("CAccountController::OnIdle: flags=00000201"));
    Idle();
    EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(AccountControllerTest, CommitsBeforeAnIdlePassAreReportedTogether)
{
    ASSERT_TRUE(base.SetUInt(BaseItem(), Aid(AttrDict::USER_PRIVILEGELEVEL), 3));
    const BYTE photo[] = {1, 2, 3};
    ASSERT_TRUE(base.SetBlob(BaseItem(), Aid(AttrDict::USER_PHOTOIMAGEDATA), photo, sizeof photo));
    Idle();
    EXPECT_EQ(listener.calls, std::vector<DWORD>{0x1002});

    // Removing a value is a change too.
    ASSERT_TRUE(base.InOwnTran([&](CTran& tran) {
        CItem* item = tran.GetItem(BaseItem());
        return item && item->DeleteAttrs(Aid(AttrDict::USER_PRIVILEGELEVEL));
    }));
    Idle();
    EXPECT_EQ(listener.calls, (std::vector<DWORD>{0x1002, 0x2}));
}

TEST_F(AccountControllerTest, OtherValuesAndOtherItemsAreNotReported)
{
    ASSERT_TRUE(base.SetText(BaseItem(), Aid(AttrDict::USER_EMAILADDRESS), u"alice@example.com"));
    ASSERT_TRUE(base.InOwnTran([&](CTran& tran) {
        CItem* other = base.CreateItem(tran, u"another item", 0);
        return other && other->SetTextAttr(Aid(AttrDict::USER_FULLNAME), u"not the account");
    }));
    appLog.Clear();
    Idle();
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_FALSE(appLog.Contains("CAccountController::OnIdle"));
}

TEST_F(AccountControllerTest, ChangesOfAClosingDatabaseAreDropped)
{
    ASSERT_TRUE(base.SetText(BaseItem(), Aid(AttrDict::USER_FULLNAME), u"Alice"));
    ASSERT_TRUE(base.Close());
    Idle();
    EXPECT_TRUE(listener.calls.empty());
}

TEST(AccountInfoFlagsTest, NamesTheSetFlagsAndTheRest)
{
    const std::pair<DWORD, const char16_t*> cases[] = {
        {0, u"none"},
        {0x8000, u"0x8000"},
        {0x8001, u"userFullNameChanged 0x8000"},
        {0x101, u"userFullNameChanged businessIdChanged"},
        {0x1402, u"userPrivilegeLevelChanged businessUserRoleChanged userPhotoImageChanged"},
    };
    for (const auto& [flags, text] : cases)
        EXPECT_EQ(AccountInfoFlagsToString(flags), text) << flags;
}

}  // namespace
