#pragma once
// The linked notebooks phase of a sync run: every linked notebook that is
// due (business ones are the business phase's) is downloaded, its local
// changes sent, and downloaded again once anything was sent, each with up
// to ten attempts. A share the service revoked removes the local notebook;
// a quota refusal of the owner fails the phase with error 21 after the
// other notebooks were still synced.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/run/SyncPhaseTask.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>

class CQBBase;

namespace qbsync {

class CSyncLinkedNotebooksTask : public CSyncPhaseTask {
public:
    CSyncLinkedNotebooksTask(CQBBase* base, void* context);

protected:
    bool RunPhase() override;
};

class CSyncNotebookDelegate : public CNoteStoreClientDelegate {
public:
    static constexpr unsigned kMaxAttempts = 10;
    static constexpr unsigned kRetryPauseSeconds = 30;
    // The phase's error code after a quota refusal.
    static constexpr int kQuotaReachedError = 21;
    // SYNC_PERIOD of a notebook synced in every run.
    static constexpr UINT kAlwaysSyncPeriod = 0xFFFFFFFF;

    CSyncNotebookDelegate(CQBBase* base, void* context, DWORD flags);
    ~CSyncNotebookDelegate() override;

    bool Execute(CNoteStoreClient& client) override;
    // Every due linked notebook, ordered by owner name; true when none hit
    // the owner's quota.
    bool SyncLinkedNotebooks();
    bool IsLinkedNotebookDue(UINT uid);
    bool SyncLinkedNotebook(UINT uid);

    CSyncTaskList m_sideTasks;
    CUidVector m_receivedUids;
    CUidVector m_sentUids;
    CUidVector m_quotaReachedNotebookUids;
    std::uint64_t m_bytesReceived = 0;
    std::uint64_t m_bytesSent = 0;
    int m_errorCode = 0;

private:
    // One download pass; false when it failed.
    bool Receive(UINT uid);
    bool Send(UINT uid);
    // The steps of one attempt; exceptions pass out.
    bool RunAttempt(UINT uid);
    void RecordQuotaReached(UINT uid, const CString& label, const quillbox::orbis::OrbisUserException& failure);
    void WaitBeforeRetry();
    void StampLastSync(UINT uid);

    CQBBase* const m_pBase;
    void* const m_pContext;
    const DWORD m_flags;
    CNoteStoreClient* m_pClient = nullptr;
};

}  // namespace qbsync
