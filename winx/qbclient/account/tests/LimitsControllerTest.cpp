// The account limits: refreshed from the stand-in service when the stored
// ones are due, kept in the note database, and answered with the built-in
// limits wherever nothing usable is stored.

#include "AccountTestFixture.h"

#include "qbclient/account/LimitsController.h"

#include "qbclient/api/clients/StoreClientRequestThreads.h"
#include "qbclient/api/values/AccountLimits.h"

#include "qbclient/app/base/program/Global.h"

#include "qbclient/store/account/DefaultLimits.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "qbclient/core/dates/DateTime.h"

#include "testing/RecordingLogger.h"
#include "testing/Waits.h"

#include "platform/Clock.h"

#include <cmath>

using namespace accounttest;
using coralink::testing::WaitUntil;

namespace {

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

class LimitsControllerTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        Global::Instance().LimitsUpdateDays = 7;
        quillbox::orbis::AccountLimits limits;
        limits.__set_noteSizeMax(5 * kGiB);
        limits.__set_resourceSizeMax(1000);
        limits.__set_userLinkedNotebookMax(0);
        service.SetAccountLimits(limits);
    }
    void TearDown() override
    {
        databases.CloseBase();
        AccountTest::TearDown();
    }

    void Open() { ASSERT_TRUE(databases.OpenDatabase(CString(("alice#" + service.Host()).c_str()), 0)); }
    static CQBBase& Database() { return *CBaseController::GetOpenNoteDatabase(); }
    static double StoredDate()
    {
        CQBBase& database = Database();
        return database.GetDate(database.GetBaseItemUid(), database.Aid(AttrDict::ACCOUNTLIMITS_UPDATED));
    }
    size_t Refreshes() const { return service.CallsOf("getAccountLimitsV2").size(); }
    bool WaitForRefreshes(size_t count)
    {
        return WaitUntil([&] { return Refreshes() == count && appLog.Contains("have been updated"); });
    }

    coralink::testing::CRecordingLogger appLog;
    CBaseController& databases = *CBaseController::Instance();
    CLimitsController controller;
};

TEST_F(LimitsControllerTest, AFirstOpeningRefreshesAndStoresTheLimits)
{
    EXPECT_EQ(controller.GetMaxNotebooks(), defaultlimits::kUserNotebookCount);
    EXPECT_EQ(controller.GetMaxNoteSize(), defaultlimits::kNoteSize);

    Open();
    ASSERT_TRUE(WaitForRefreshes(1));
    ASSERT_TRUE(WaitUntil([&] { return StoredDate() != 0; }));
    EXPECT_EQ(StoredDate(), std::floor(GetCurrentUtcDate()));
    const auto requests = service.AccountLimitsRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].serviceLevel, 3);
    EXPECT_TRUE(requests[0].__isset.clAccount && requests[0].clAccount);
    EXPECT_TRUE(appLog.Contains("[Limits] Updating Premium account limits"));
    EXPECT_TRUE(appLog.Contains("[Limits] Professional account limits have been updated"));

    // 5 GiB does not fit 32 bits; a stored 0 gives the built-in count.
    EXPECT_EQ(controller.GetMaxNoteSize(), 0xFFFFFFFFu);
    EXPECT_EQ(controller.GetMaxResourceSize(), 1000u);
    EXPECT_EQ(controller.GetMaxNotebooks(), defaultlimits::kUserNotebookCount);

    ASSERT_TRUE(databases.CloseBase());
    EXPECT_EQ(controller.GetMaxNoteSize(), defaultlimits::kNoteSize);
}

TEST_F(LimitsControllerTest, TheRefreshFollowsTheStoredDateOnTheTestClock)
{
    Open();
    ASSERT_TRUE(WaitForRefreshes(1));
    ASSERT_TRUE(WaitUntil([&] { return StoredDate() != 0; }));
    const double stored = StoredDate();

    winx::CManualClock clock(winx::SystemClock().TickCount64(), winx::SystemClock().UnixTimeMs());
    winx::CClockOverride useClock(clock);
    clock.Advance(kDayMs);  // the next day
    EXPECT_FALSE(controller.QueueRefreshIfDue());
    clock.Advance(5 * kDayMs);  // six days on
    EXPECT_FALSE(controller.QueueRefreshIfDue());
    Global::Instance().LimitsUpdateDays = 0;
    EXPECT_TRUE(controller.QueueRefreshIfDue());
    Global::Instance().LimitsUpdateDays = 7;
    clock.Advance(kDayMs);  // seven days on
    EXPECT_TRUE(controller.QueueRefreshIfDue());

    // A date in the future counts by its distance too.
    const struct {
        double updated;
        double today;
        DWORD period;
        bool due;
    } cases[] = {
        {0, stored, 7, true},          {stored, stored + 1, 7, false}, {stored, stored + 7, 7, true},
        {stored, stored - 6, 7, false}, {stored, stored - 8, 7, true},  {stored, stored, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLimitsController::IsRefreshDue(c.updated, c.today, c.period), c.due) << c.today - c.updated;
}

TEST_F(LimitsControllerTest, ARefreshAfterTheDatabaseClosedStoresNothing)
{
    CRefCountPtr<CAccountLimitsUpdateDelegate> refresh(new CAccountLimitsUpdateDelegate());
    qbsync::CUserStoreClient client;
    EXPECT_FALSE(client.Connect(refresh.Get()));
    EXPECT_EQ(Refreshes(), 1u);
    EXPECT_FALSE(appLog.Contains("have been updated"));
}

TEST_F(LimitsControllerTest, AFailedRefreshKeepsTheOldLimits)
{
    service.InjectException("getAccountLimitsV2", [] {
        quillbox::orbis::OrbisUserException failure;
        failure.__set_errorCode(2);
        throw failure;
    });
    Open();
    ASSERT_TRUE(WaitUntil([&] { return Refreshes() == 1; }));
    coralink::testing::GiveOtherThreadsAChance();
    EXPECT_EQ(StoredDate(), 0);
    EXPECT_EQ(controller.GetMaxNoteSize(), defaultlimits::kNoteSize);
    EXPECT_FALSE(appLog.Contains("have been updated"));
}

}  // namespace
