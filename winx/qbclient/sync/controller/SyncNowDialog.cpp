#include "qbclient/sync/controller/SyncNowDialog.h"

#include "qbclient/sync/controller/SyncController.h"
#include "qbclient/sync/controller/SyncErrorBoxes.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/threads/OnIdleHandler.h"

#include <utility>

CSyncNowDlg::CSyncNowDlg(CSyncController& controller) : m_controller(controller) {}

CSyncNowDlg::~CSyncNowDlg()
{
    if (m_listening)
        m_controller.RemoveListener(this);
}

void CSyncNowDlg::OnInitDialog()
{
    qb::ProcessLogger().LogDebug(u"CSyncNowDlg::OnInitDialog: hwnd=%08x\n", qb::AddressText(this));
    m_title = u"Synchronizing notes...";
    m_controller.Hooks().SetTaskbarProgressState(TaskbarNormal);
    m_controller.AddListener(this);
    m_listening = true;
}

void CSyncNowDlg::OnTimer(UINT id)
{
    if (id == kIdleTimer)
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
}

void CSyncNowDlg::OnSyncProgress(unsigned done, unsigned total)
{
    qb::ProcessLogger().LogDebug(u"CSyncNowDlg::OnSyncProgress: %u/%u\n", done, total);
    if (done == m_shownDone && total == m_shownTotal)
        return;
    m_shownTotal = total;
    m_shownDone = done;
    m_controller.Hooks().SetTaskbarProgressValue(done, total);
}

void CSyncNowDlg::OnSyncFinished(DWORD /*flags*/, const SyncRunSummary* /*summary*/) { m_posted = kIdOk; }

std::optional<int> CSyncNowDlg::TakePostedCommand() { return std::exchange(m_posted, std::nullopt); }

bool CSyncNowDlg::ConfirmCancel()
{
    ISyncControllerHooks& hooks = m_controller.Hooks();
    hooks.SetTaskbarProgressState(TaskbarPaused);
    const CString answer = AskMessageBox(u"ProgressReportConfirmCancelProcess", {{u"Process", m_title}},
                                         {u"Yes", u"No"}, u"No");
    hooks.SetTaskbarProgressState(TaskbarNormal);
    return answer == u"Yes";
}

bool CSyncNowDlg::OnCloseCommand(int commandId)
{
    if (commandId == kIdCancel) {
        if (!ConfirmCancel())
            return false;
        m_controller.StopSyncAndWait();
    }
    m_endedWith = commandId;
    return true;
}

void CSyncNowDlg::OnDestroy()
{
    qb::ProcessLogger().LogDebug(u"CSyncNowDlg::OnDestroy: hwnd=%08x\n", qb::AddressText(this));
    if (m_listening) {
        m_controller.RemoveListener(this);
        m_listening = false;
    }
    m_controller.Hooks().SetTaskbarProgressState(TaskbarNoProgress);
}
