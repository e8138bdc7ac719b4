// The sync-now progress window's logic against the stand-in service: it
// waits for the run it started, mirrors progress only when it changed, asks
// before cancelling, and leaving an account switches the application lock
// off unless it already is.

#include "qbclient/sync/controller/SyncController.h"
#include "qbclient/sync/controller/SyncNowDialog.h"
#include "qbclient/sync/controller/tests/RecordingDialogs.h"
#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/threads/OnIdleHandler.h"

#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class CTaskbarHooks : public ISyncControllerHooks {
public:
    void SetTaskbarProgressState(int state) override { states.push_back(state); }
    void SetTaskbarProgressValue(unsigned done, unsigned total) override { values.push_back({done, total}); }
    void SwitchAppLockOff() override
    {
        ++lockSwitchedOff;
        ISyncControllerHooks::SwitchAppLockOff();
    }
    std::vector<int> states;
    std::vector<std::pair<unsigned, unsigned>> values;
    int lockSwitchedOff = 0;
};

class SyncNowDialogTest : public accountsynctest::CAccountSyncTest {
protected:
    void TearDown() override
    {
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
        Global::Instance().DisablePINLock = 0;
        CAccountSyncTest::TearDown();
    }
    synccontrollertest::CRecordingDialogs dialogs;
    CTaskbarHooks hooks;
};

TEST_F(SyncNowDialogTest, TheDialogWaitsForTheRunItStarted)
{
    service.PutNotebook(accountsynctest::kUserId, Notebook("Inbox"));
    CSyncController controller(&m_base);
    controller.SetHooks(&hooks);
    EXPECT_FALSE(controller.ShowSyncProgress());  // no run to show
    EXPECT_TRUE(controller.SyncNowWithProgress(0));
    EXPECT_FALSE(controller.IsSyncRunning());
    EXPECT_EQ(controller.GetStatus(), SyncStatusCompleted);
    // The window's taskbar state: normal while open, none after.
    ASSERT_FALSE(hooks.states.empty());
    EXPECT_EQ(hooks.states.front(), TaskbarNormal);
    EXPECT_EQ(hooks.states.back(), TaskbarNoProgress);

    // While a run is active nothing is shown; the run in progress can be
    // waited for. (A single note being synced holds the run at its start.)
    controller.OnNoteSyncStarted();
    ASSERT_TRUE(controller.StartSync(0));
    const std::size_t statesBefore = hooks.states.size();
    EXPECT_FALSE(controller.SyncNowWithProgress(0));
    EXPECT_EQ(hooks.states.size(), statesBefore);
    std::thread release([&] {
        Sleep(200);
        controller.OnNoteSyncFinished();
    });
    EXPECT_TRUE(controller.ShowSyncProgress());
    release.join();
    EXPECT_FALSE(controller.IsSyncRunning());
}

TEST_F(SyncNowDialogTest, ProgressIsShownWhenItChangesAndCancelIsConfirmed)
{
    CSyncController controller(&m_base);
    controller.SetHooks(&hooks);
    CSyncNowDlg dialog(controller);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Title(), CString(u"Synchronizing notes..."));
    dialog.OnSyncProgress(3, 10);
    dialog.OnSyncProgress(3, 10);
    dialog.OnSyncProgress(3, 20);
    EXPECT_EQ(dialog.ShownDone(), 3u);
    EXPECT_EQ(dialog.ShownTotal(), 20u);
    EXPECT_EQ(hooks.values, (std::vector<std::pair<unsigned, unsigned>>{{3, 10}, {3, 20}}));

    // "No": the dialog stays open.
    hooks.states.clear();
    dialogs.answer = u"No";
    EXPECT_FALSE(dialog.OnCloseCommand(CSyncNowDlg::kIdCancel));
    EXPECT_FALSE(dialog.EndedWith());
    EXPECT_EQ(dialogs.shown,
              (std::vector<CString>{u"ProgressReportConfirmCancelProcess Process=Synchronizing notes..."}));
    EXPECT_EQ(hooks.states, (std::vector<int>{TaskbarPaused, TaskbarNormal}));
    // "Yes": the run is stopped and the dialog ends with IDCANCEL.
    dialogs.answer = u"Yes";
    EXPECT_TRUE(dialog.OnCloseCommand(CSyncNowDlg::kIdCancel));
    EXPECT_EQ(dialog.EndedWith(), CSyncNowDlg::kIdCancel);
    dialog.OnDestroy();
    EXPECT_EQ(hooks.states.back(), TaskbarNoProgress);

    // The end of a run is posted as IDOK.
    dialog.OnSyncFinished(0, nullptr);
    EXPECT_EQ(dialog.TakePostedCommand(), CSyncNowDlg::kIdOk);
    EXPECT_FALSE(dialog.TakePostedCommand());
}

TEST_F(SyncNowDialogTest, LeavingAnAccountSwitchesTheAppLockOffOnce)
{
    CSyncController controller(&m_base);
    controller.SetHooks(&hooks);
    Global::Instance().DisablePINLock = 0;
    controller.ReleaseAppLock();
    EXPECT_EQ(hooks.lockSwitchedOff, 1);
    EXPECT_EQ(Global::Instance().DisablePINLock.Get(), 1u);
    // Already off: left as it is.
    controller.ReleaseAppLock();
    EXPECT_EQ(hooks.lockSwitchedOff, 1);
}

}  // namespace
