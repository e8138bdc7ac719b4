#pragma once
// What opening, closing, finalizing and moving the note database ask of the
// layers above the store.
//
// The sync engine, the embedded browser, the account context, the web clip
// program, the auto-update, the command-line handler, the index controllers,
// analytics, alerts and the progress windows all sit above the store. Each
// registers its answers with the database controller when it is built
// (CBaseController::SetSyncHooks, SetAppHooks). Until then the controller
// does without: nothing needs quiescing, nothing is shown and no event is
// sent, and the unsynced-notes notebook is found or made by its name.

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <functional>

class CItem;
class CQBBase;
class CTran;

// The sync engine (and its log).
class IBaseSyncHooks {
public:
    // The three waits of a close run on the user-interface thread: each
    // gives up after a bounded time with a log line of its own (the store's
    // close still waits for the connections after that).
    // Stops the running sync and waits until no sync task remains.
    virtual void StopAndWait() {}
    // Stops the sync thread pool and waits for its threads.
    virtual void StopThreadPool() {}
    // Waits for every queued task of the database-writer thread.
    virtual void WaitForWriters() {}
    // The large-resource threshold in bytes of the sync context.
    virtual void SetLargeResourceThreshold(ULONGLONG /*bytes*/) {}
    // The sync engine's one-time conversions of an opened database.
    virtual void RunOpenConversions(CQBBase& /*base*/) {}
    // The notebook that takes notes which failed to sync; 0 when none can be
    // had. The default finds the notebook "Unsynced Notes" by name or
    // creates it in the transaction.
    virtual UINT GetUnsyncedNotesNotebook(CQBBase& base, CTran& tran);
    // Stores the shared notebooks of a business notebook (from its stored
    // service notebook) as items of their own. The default has nothing to
    // decode them with and stores nothing.
    virtual bool StoreSharedNotebooks(CQBBase& /*base*/, CTran& /*tran*/, CItem& /*notebook*/) { return true; }
    // The per-account cache after the database closed.
    virtual void ResetAccountCache() {}
    // The account's database is gone: account state and transports reset.
    virtual void OnDatabaseClosed() {}
    // A debug line of the sync log. The default writes it to the process log.
    virtual void LogDebug(const CString& line);

protected:
    ~IBaseSyncHooks() = default;
};

// The rest of the application.
class IBaseAppHooks {
public:
    // Runs the task on the embedded browser's resource thread; false when
    // there is no such thread (the task is then dropped).
    virtual bool PostBrowserResourceTask(std::function<void()> /*task*/) { return false; }
    // The account context: loaded after the opening steps agreed, saved and
    // emptied after the database closed.
    virtual void LoadAccountContext() {}
    virtual void ReleaseAccountContext() {}
    // The web clip program around a move of the data folder.
    virtual void CloseClipper() {}
    virtual void StartClipper() {}
    // The auto-update's suspended flag (set also clears its cached updates).
    virtual void SuspendAutoUpdate(bool /*suspended*/) {}
    // The command-line tasks that waited for the database.
    virtual void QueueCommandLineTasks() {}
    // The full-text and type-ahead index maintenance of an opened database.
    virtual void StartIndexMaintenance(CQBBase& /*base*/) {}
    // An analytics event (CGeneralAnalyticsBasicEvent at rate 100).
    virtual void QueueAnalyticsEvent(const char16_t* /*category*/, const char16_t* /*action*/,
                                     const char16_t* /*label*/, LONGLONG /*value*/)
    {
    }
    // Alerts of the alert controller.
    virtual void ShowNoteSizeAlert(UINT /*itemUid*/) {}
    virtual void ShowResourceSizeAlert(UINT /*itemUid*/) {}
    virtual void ShowAlert(const char16_t* /*name*/) {}
    // The file controller's report of a file that could not be deleted.
    virtual void ReportDeleteFileError(const CString& /*path*/, DWORD /*error*/) {}
    // Opens a folder in the desktop's file manager.
    virtual void OpenFolder(const CString& /*folder*/) {}
    // Asks the main frame to renew its title (QBM_UPDATEAPPTITLE).
    virtual void UpdateAppTitle() {}
    // A progress window for `owner` (null: the active window) that shows
    // only when the work lasts longer than `delayMs`, disabling its owner
    // while it runs; texts may change until it stops.
    virtual void StartProgress(HWND /*owner*/, const CString& /*text*/, DWORD /*delayMs*/) {}
    virtual void SetProgressText(const CString& /*text*/) {}
    virtual void StopProgress() {}

protected:
    ~IBaseAppHooks() = default;
};
