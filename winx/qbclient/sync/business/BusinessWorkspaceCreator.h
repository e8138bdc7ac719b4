#pragma once
// CBusinessWorkspaceCreator: the business workspaces made locally (member
// workspaces of the business without a GUID of their own) are created on
// the service through the business's Utility service before each business
// download, and the answer (GUID, backing notebook's GUID, dates, owner,
// counter, description) is recorded on the local workspace and its backing
// notebook. A name the service reports as taken is tried again with " [2]",
// then " [3]" appended.
//
// Ownership: borrows the database and the phase's note store client; both
// outlive it. Used on the business phase's sync pool thread.

#include "qbclient/api/clients/UtilityStoreClient.h"
#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

class CQBBase;
class CTran;

namespace qbsync {

class CNoteStoreClient;

class CBusinessWorkspaceCreator {
public:
    CBusinessWorkspaceCreator(CQBBase* base, CNoteStoreClient* client) : m_pBase(base), m_pClient(client) {}

    // Always true; exceptions pass.
    bool CreateMissingWorkspaces();
    bool CreateWorkspace(UINT uid);
    bool SaveCreatedWorkspace(UINT uid, const quillbox::orbis::Workspace& workspace);

private:
    // The service's answer on the workspace item, in `tran`.
    bool WriteCreatedWorkspace(CTran& tran, UINT uid, const quillbox::orbis::Workspace& workspace);

    CQBBase* const m_pBase;
    [[maybe_unused]] CNoteStoreClient* const m_pClient;
};

// The one createWorkspace call of CreateWorkspace, on the business shard;
// the answer replaces the caller's workspace (borrowed; it outlives the
// delegate).
class CBusinessWorkspaceCreatorDelegate : public CUtilityStoreClientDelegate {
public:
    CBusinessWorkspaceCreatorDelegate(CQBBase* base, quillbox::orbis::Workspace* workspace);
    ~CBusinessWorkspaceCreatorDelegate() override;
    bool Execute(CUtilityStoreClient& client) override;

private:
    CQBBase* const m_pBase;
    quillbox::orbis::Workspace* const m_pWorkspace;
    CUtilityStoreClient* m_pClient = nullptr;
};

}  // namespace qbsync
