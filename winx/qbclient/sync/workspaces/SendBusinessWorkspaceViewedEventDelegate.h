#pragma once
// Tells the service that the user opened a business workspace for the first
// time: one call on the utility store, on the business shard with the
// business token. The workspace feature queues it on the utility store
// client's thread without waiting; the upload of changed workspaces runs it
// at once and treats a failure as a failure of that workspace.

#include "qbclient/api/clients/UtilityStoreClient.h"

#include "platform/Com.h"

class CQBBase;

namespace qbsync {

class CSendBusinessWorkspaceViewedEventDelegate : public CUtilityStoreClientDelegate {
public:
    // The database is not owned and must outlive the run.
    CSendBusinessWorkspaceViewedEventDelegate(CQBBase* database, const GUID& workspaceGuid);
    ~CSendBusinessWorkspaceViewedEventDelegate() override;

    bool RequiresAuthentication() override { return true; }
    // False when the business shard cannot be reached; a refused
    // authentication token is logged and counts as done; any other failure
    // leaves the call.
    bool Execute(CUtilityStoreClient& client) override;

private:
    CQBBase* m_pDatabase;
    const GUID m_workspaceGuid;
    CUtilityStoreClient* m_pClient = nullptr;
};

// A groupspace view has no service call: the delegate only answers false.
class CSendBusinessGroupspaceViewedEventDelegate : public CUtilityStoreClientDelegate {
public:
    CSendBusinessGroupspaceViewedEventDelegate(CQBBase* database, const GUID& groupspaceGuid)
        : m_pDatabase(database), m_groupspaceGuid(groupspaceGuid)
    {
    }
    bool Execute(CUtilityStoreClient&) override { return false; }

private:
    [[maybe_unused]] CQBBase* m_pDatabase;
    [[maybe_unused]] const GUID m_groupspaceGuid;
};

}  // namespace qbsync
