#pragma once
// The sync-now progress window's logic: commands that must not go on before
// a run has finished wait in it. It mirrors the run's progress (also on the
// main window's taskbar button), ends by itself with IDOK when the run
// finishes, and ends with IDCANCEL only after the user confirmed the
// cancellation and the run stopped. Its window comes with the toolkit's
// dialogs (ISyncControllerHooks::RunSyncNowDialog); this class holds what
// the window does, so it runs the same without one.

#include "qbclient/sync/controller/SyncNotifications.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <optional>

class CSyncController;

// The taskbar progress states of the main window's button.
enum TaskbarProgressState : int {
    TaskbarNoProgress = 0,
    TaskbarNormal = 2,
    TaskbarPaused = 8,
};

class CSyncNowDlg : public ISyncNotificationListener {
public:
    static constexpr UINT kTemplateId = 6101;
    static constexpr UINT kProgressControl = 1000;
    static constexpr UINT kIdleTimer = 1;
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    explicit CSyncNowDlg(CSyncController& controller);
    ~CSyncNowDlg();
    CSyncNowDlg(const CSyncNowDlg&) = delete;
    CSyncNowDlg& operator=(const CSyncNowDlg&) = delete;

    // ---- what the window does ----
    // Title, taskbar state, listening to the run.
    void OnInitDialog();
    // Timer 1 runs the pending idle calls: the modal loop does not, and the
    // run's notifications (and its prompts) must still arrive.
    void OnTimer(UINT id);
    // IDOK or IDCANCEL; true when the dialog ends with it.
    bool OnCloseCommand(int commandId);
    // Asks "ProgressReportConfirmCancelProcess"; true for "Yes".
    bool ConfirmCancel();
    void OnDestroy();

    // ---- ISyncNotificationListener ----
    void OnSyncFinished(DWORD flags, const SyncRunSummary* summary) override;
    void OnSyncProgress(unsigned done, unsigned total) override;

    const CString& Title() const { return m_title; }
    unsigned ShownDone() const { return m_shownDone; }
    unsigned ShownTotal() const { return m_shownTotal; }
    // The command posted to the window and not handled yet (the run
    // finished: IDOK).
    std::optional<int> TakePostedCommand();
    // The command the dialog ended with, once it ended.
    std::optional<int> EndedWith() const { return m_endedWith; }

private:
    CSyncController& m_controller;
    CString m_title = u"Progress Report";
    unsigned m_shownDone = 0;
    unsigned m_shownTotal = 0;
    bool m_listening = false;
    std::optional<int> m_posted;
    std::optional<int> m_endedWith;
};
