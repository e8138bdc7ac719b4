#pragma once
// The messaging phase: the account's messaging changes up to the service's
// message store, then the service's down, under the process-wide messaging
// lock. The sync run starts it as its sixth phase; the zodo zaza's own
// messaging sync starts it with its own flag word and callback.

#include "qbclient/api/clients/MessageStoreClient.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/run/SyncPhaseTask.h"

namespace qbsync {

// Bits of the messaging phase's flag word.
inline constexpr DWORD MessagingNoUpload = 0x1;
inline constexpr DWORD MessagingNoDownload = 0x2;

class CSyncMessagingTask : public CSyncPhaseTask {
public:
    // All messaging tasks share one sync-log record.
    static constexpr std::uintptr_t kThreadValue = 0xBEEF;

    CSyncMessagingTask(CQBBase* base, void* context);
    DWORD Run() override;

protected:
    bool RunPhase() override;
};

class CSyncMessagingDelegate : public CMessageStoreClientDelegate {
public:
    CSyncMessagingDelegate(CQBBase* base, void* context, DWORD flags);
    ~CSyncMessagingDelegate() override;
    bool Execute(CMessageStoreClient& client) override;

    CSyncTaskList m_sideTasks;
    CUidVector m_receivedUids;
    CUidVector m_sentUids;

private:
    // One upload and download; a CSyncException asks for a retry or a stop.
    bool Attempt();

    CQBBase* m_pBase;
    void* m_pContext;
    DWORD m_flags;
    CMessageStoreClient* m_pClient = nullptr;
};

}  // namespace qbsync
