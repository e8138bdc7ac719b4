#include "qbclient/app/context/AccountContextController.h"
#include "qbclient/sync/offline/SelectiveSyncSettings.h"

#include "qbclient/store/tests/LifecycleFixture.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/files/Paths.h"

#include <gtest/gtest.h>

namespace {

// The database controller opens and closes the account context with the
// note database through the application's hooks.
class AccountContextHookTest : public lifecycletest::CLifecycleTest {
protected:
    void SetUp() override { controller.SetAppHooks(&appHooks); }

    CApplicationBaseHooks appHooks;
};

}  // namespace

TEST_F(AccountContextHookTest, TheContextFollowsTheNoteDatabase)
{
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    const CString file = Base().GetDatabasePath() + u".context";
    EXPECT_EQ(CAccountContextController::Instance()->GetPath(), file);
    qbsync::SetFullSyncEnabled(true);
    ASSERT_TRUE(qbsync::IsFullSyncEnabled());

    ASSERT_TRUE(controller.CloseBase());
    EXPECT_TRUE(FileExists(file.GetString()));
    // Without an open database the settings read their defaults.
    EXPECT_FALSE(qbsync::IsFullSyncEnabled());

    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    EXPECT_TRUE(qbsync::IsFullSyncEnabled());
}
