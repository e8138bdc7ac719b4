#pragma once
// OrbisWorkspaceSaver: stores the workspaces the service answers as
// GetWorkspaceResponse records: one workspace item per workspace (joined,
// in WORKSPACES, or only discoverable, in DISCOVERABLEWORKSPACES), and the
// workspace's memberships and invitations kept equal to the lists of the
// response. The service always wins: every received value overwrites the
// stored one.
//
// Ownership: borrows the database, which outlives the saver. One saver
// serves one write of the workspace writer task, inside its transaction,
// on the database writer thread; each step holds the database's lock for
// reading.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/sync/messaging/IdentitySaver.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <string>
#include <vector>

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

class OrbisWorkspaceSaver {
public:
    // `businessId`: the business the workspaces belong to, 0 for the
    // account's own.
    OrbisWorkspaceSaver(CQBBase& base, UINT businessId) : m_base(base), m_businessId(businessId), m_identities(base) {}

    // The workspace item, or null when the response is invalid or a step
    // that must succeed failed (the caller then drops the transaction).
    CItem* SaveWorkspace(CTran& tran, const quillbox::orbis::GetWorkspaceResponse& response);

    bool SetWorkspaceAttributes(CTran& tran, CItem& workspace, const quillbox::orbis::GetWorkspaceResponse& response);
    bool SaveMemberships(CTran& tran, CItem& workspace, const quillbox::orbis::GetWorkspaceResponse& response);
    bool SaveMembership(CTran& tran, CItem& workspace, const quillbox::orbis::WorkspaceMembership& membership);
    bool SaveInvitations(CTran& tran, CItem& workspace, const quillbox::orbis::GetWorkspaceResponse& response);
    bool SaveInvitation(CTran& tran, CItem& workspace, const quillbox::orbis::WorkspaceInvitation& invitation,
                        UINT identity);
    bool SaveInvitationIdentities(CTran& tran, const std::map<std::string, quillbox::orbis::Identity>& identities,
                                  std::map<std::string, UINT>& uids);

    // Memberships, invitations and workspaces stored, in storing order.
    const std::vector<UINT>& GetSavedUids() const { return m_savedUids; }
    const std::vector<UINT>& GetSavedIdentityUids() const { return m_identities.GetSavedUids(); }

private:
    // The workspace's name for messages (40 characters at most).
    CString LogName(const CItem& workspace);
    // The item of `guid` when it is in `list` and (for a non-zero
    // `workspace`) linked to it by `link`; any other item of that GUID is
    // deleted. Null when there is none to reuse.
    CItem* FindReusable(CTran& tran, const GUID& guid, AttrDict list, AttrDict link, UINT workspace);
    bool SetContact(CTran& tran, CItem& invitation, const quillbox::orbis::WorkspaceInvitation& record,
                    const CString& workspaceName);

    CQBBase& m_base;
    std::vector<UINT> m_savedUids;
    const UINT m_businessId;
    CIdentitySaver m_identities;
};

// The contact item of an e-mail address (contact type 4), found among the
// CONTACTS or created; 0 for an empty address, another contact type, or
// when it cannot be made.
UINT FindOrCreateEmailContact(CQBBase& base, CTran& tran, const std::string& id, UINT type);

}  // namespace qbsync
