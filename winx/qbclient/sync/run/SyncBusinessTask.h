#pragma once
// The business phase, the second of a sync run for a member of a business:
// it creates on the service the business workspaces and notebooks made
// here, repairs business notebook data, brings the business's changes
// down, sends the local business changes up, and brings the changes down
// again when the upload changed anything on the service. An expired
// business token makes it wait and try again, at most ten times.
//
// Its work runs in CSyncBusinessDelegate on the note store connection of
// the business shard.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/run/SyncPhaseTask.h"

#include <cstdint>

class CQBBase;

namespace qbsync {

class CSyncBusinessTask : public CSyncPhaseTask {
public:
    CSyncBusinessTask(CQBBase* base, void* context);

protected:
    bool RunPhase() override;
};

class CSyncBusinessDelegate : public CNoteStoreClientDelegate {
public:
    static constexpr unsigned kMaxAttempts = 10;
    static constexpr unsigned kRetryPauseSeconds = 30;

    CSyncBusinessDelegate(CQBBase* base, void* context);
    ~CSyncBusinessDelegate() override;

    bool Execute(CNoteStoreClient& client) override;
    // The attempt loop.
    bool SyncBusiness();

    // The business phase starts no side task; the task waits for them all
    // the same.
    CSyncTaskList m_sideTasks;
    CUidVector m_receivedUids;
    CUidVector m_sentUids;
    // Business workspaces the last upload left.
    UINT m_leftWorkspaceCount = 0;
    std::uint64_t m_bytesReceived = 0;
    std::uint64_t m_bytesSent = 0;

private:
    bool RunSteps();
    bool Receive();
    bool Send();

    CQBBase* const m_pBase;
    void* const m_pContext;
    CNoteStoreClient* m_pClient = nullptr;
};

}  // namespace qbsync
