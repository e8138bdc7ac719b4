#pragma once
// The account phase, the first of every sync run: it brings the account's
// own changes down, sends the local changes up, brings the changes down
// again when the upload sent anything, records the service's upload and
// device counters, and pushes the locally changed account settings (time
// zone, reminder e-mails). Around that it starts the side tasks (the
// user's photo, queued note e-mails) and runs the repairs that must
// precede any download.
//
// Its work runs in CSyncAccountDelegate on an authenticated note store
// connection; the attempt loop retries the steps when a step asks for it
// (CSyncException), at most ten times.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/run/SyncPhaseTask.h"
#include "qbclient/store/values/UidVector.h"
#include "platform/String.h"

#include <cstdint>

class CQBBase;

namespace qbsync {

class CSyncAccountTask : public CSyncPhaseTask {
public:
    CSyncAccountTask(CQBBase* base, void* context);

protected:
    bool RunPhase() override;
};

class CSyncAccountDelegate : public CNoteStoreClientDelegate {
public:
    static constexpr unsigned kMaxAttempts = 10;
    // The pause before a retry: this many sleeps of a second, each after a
    // test of the stop flag.
    static constexpr unsigned kRetryPauseSeconds = 30;

    CSyncAccountDelegate(CQBBase* base, void* context);
    ~CSyncAccountDelegate() override;

    bool Execute(CNoteStoreClient& client) override;
    // The attempt loop.
    bool SyncAccount();
    void StartGetPhotoTask();
    void StartMailNotesTask();
    // Records the service's upload and device counters on the base item.
    bool SaveSyncUploaded();
    // The locally changed account settings, pushed to the service.
    bool UpdateTimeZone();
    bool UpdateReminderEmailConfig();

    // The side tasks started by the phase; the task waits for them.
    CSyncTaskList m_sideTasks;
    CUidVector m_receivedUids;
    CUidVector m_sentUids;
    std::uint64_t m_bytesReceived = 0;
    std::uint64_t m_bytesSent = 0;

private:
    // One attempt's steps; false when a step failed.
    bool RunSteps(bool result);
    // One download pass, its results merged whatever it answered.
    bool Receive();
    bool Send();

    CQBBase* const m_pBase;
    void* const m_pContext;
    CNoteStoreClient* m_pClient = nullptr;
};

// ---- the steps and side tasks other parts of the engine bring ----
// Until they are there, each does nothing and sets no done bit.

bool RepairServiceNotebookData(CQBBase* base, CNoteStoreClient* client);
bool RepairLinkedNotebooks(CQBBase* base, CNoteStoreClient* client);
// The search text of the scope's resources that have none (ResourceRecoDataWriterTask.h).
void RetrieveMissingSearchText(CQBBase* base, void* context, CNoteStoreClient* client, int scope);



}  // namespace qbsync
