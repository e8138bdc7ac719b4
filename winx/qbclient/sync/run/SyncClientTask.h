#pragma once
// qbsync::CSyncClientTask ("syncClientTask"): one sync run of the signed-in
// account. Its Run starts the phases one after another, each a task of its
// own on the sync thread pool (account, business, linked notebooks, item
// styles, shortcuts, messaging, attached notes), stops at the first that
// does not complete, waits for the database writer to store what they
// queued, stamps the account's last sync time and reports to its callback.

#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/run/SyncPhaseTask.h"
#include "qbclient/store/values/UidVector.h"
#include "platform/Types.h"

namespace qbsync {

class CSyncClientTask;

class ISyncClientTaskCallback {
public:
    // Both on the pool thread that runs the task.
    virtual void OnSyncClientTaskStarted(CSyncClientTask* task) = 0;
    virtual void OnSyncClientTaskStopped(CSyncClientTask* task) = 0;

protected:
    ~ISyncClientTaskCallback() = default;
};

class CSyncClientTask : public CSyncTask {
public:
    CSyncClientTask(CQBBase* base, void* context, DWORD flags, ISyncClientTaskCallback* callback);
    DWORD Run() override;

    // Each true when the phase completed or was skipped.
    bool SyncAccount();
    bool SyncBusiness();
    bool SyncLinkedNotebooks();
    bool SyncItemStyles();
    bool SyncShortcuts();
    bool SyncMessaging();
    bool SyncAttachedNotes();
    // The service has message events not received yet, or local message
    // changes wait to be sent.
    bool IsMessagingSyncNeeded();

    DWORD m_flags;
    ISyncClientTaskCallback* m_pCallback;
    CUidVector m_receivedUids;
    CUidVector m_sentUids;
    CUidVector m_quotaReachedNotebookUids;
    // As the last of the account, business and linked-notebooks phases
    // that ran left it; 21: a linked notebook's owner is over quota.
    int m_errorCode = 0;

private:
    // What a phase hands back to the run.
    enum class PhaseResults { UidsAndError, UidsErrorAndQuota, CountersOnly };

    template <class Phase>
    bool RunPhase(DWORD flags, PhaseResults results);
    bool RunPhases();
    void StampLastSyncTime();
};

}  // namespace qbsync
