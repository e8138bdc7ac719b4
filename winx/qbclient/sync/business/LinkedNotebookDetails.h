#pragma once
// CLinkedNotebookDetails: binds the note database and the business phase's
// note store client (connected to the business shard) for the operations
// on the details of linked notebooks. Here: the business notebooks made
// locally (placeholders: business linked notebooks without a GUID of their
// own) are created on the service, the answer recorded on the local item,
// the user's recipient settings sent and the item marked as sent.
//
// Ownership: borrows both; they outlive it. Used on the business phase's
// sync pool thread.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

class CNoteStoreClient;

class CLinkedNotebookDetails {
public:
    CLinkedNotebookDetails(CQBBase* base, CNoteStoreClient* client) : m_pBase(base), m_pClient(client) {}

    // Creates every placeholder on the service; always true (service
    // exceptions other than the handled ones pass, LIMIT_REACHED on
    // "Notebook" as CSyncException 5).
    bool CreateMissingSharedNotebooks();
    bool CreateSharedNotebook(UINT uid);
    // The created notebook's GUID and USN, a new own GUID for the item.
    bool SetSharedNotebookInfoFromNotebook(UINT uid, const quillbox::orbis::Notebook& notebook);
    // The user's shared notebook's id, global id and GUID.
    bool SetSharedNotebookInfo(UINT uid, const quillbox::orbis::SharedNotebook& sharedNotebook);
    bool UpdateRecipientSettings(UINT uid);

    // ---- the linked notebooks the user joined ----
    // No share key, no shared-notebook global id, and a URI.
    bool IsPublicLinkedNotebook(UINT uid);
    // The shared notebook's own record from the owner's shard; false when
    // it cannot be had. A share the service no longer knows deletes the
    // linked notebook (as DeleteRevoked).
    bool GetLinkedNotebookNotebook(UINT uid, quillbox::orbis::Notebook& notebook);
    bool GetLinkedNotebookSharedNotebook(UINT uid, quillbox::orbis::SharedNotebook& sharedNotebook);
    bool GetLinkedPublicNotebookNotebook(UINT uid, quillbox::orbis::Notebook& notebook);
    // Fetches and stores the share's details (id and GUID, recipient
    // settings, members); sets FLAGS 0x10000 so the notebook is synced.
    bool SetLinkedNotebookDetails(UINT uid);
    bool SetLinkedPublicNotebookDetails(UINT uid);
    // Removes a linked notebook whose share was revoked or taken down, after
    // moving its unsent notes to "Unsynced Notes". When a note cannot be
    // moved, the notebook is kept and marked (FLAGS 0x80000) instead.
    bool DeleteRevokedLinkedNotebook(UINT uid);
    bool DeleteRevoked(UINT uid, const CString& label);
    // The owner or a member as a local user item tied to the notebook.
    UINT AssociateUserWithNotebook(const CString& name, UINT uid);
    UINT AssociateUser(CTran& tran, const CString& name, UINT uid);
    CItem* FindOrCreateUser(CTran& tran, int32_t userId, const CString& name, bool create);
    // The recipient settings of a service notebook applied to the linked
    // notebook, leaving values the user changed here and not sent yet.
    void ApplyNotebookRecipientSettings(CTran& tran, CItem& notebook, const quillbox::orbis::Notebook& serviceNotebook);

    // "\"name\" shared by owner".
    CString LinkedNotebookLabel(UINT uid);

private:
    // Moves the notes that have no GUID yet or unsent changes (also those in
    // the trash) to "Unsynced Notes"; false when one could not be moved.
    bool RescueNotes(CTran& tran, UINT uid);
    void SetMembers(CTran& tran, UINT uid, const quillbox::orbis::SharedNotebook& sharedNotebook);
    // Fills USER_ID and USER_SHARDID from the public user information.
    void FillUserIdentity(CItem& user, const CString& name);
    // The not-found identifiers that mean the share is gone.
    bool HandleNotebookFailure(UINT uid, const CString& label, const char16_t* unknownLine);

    CQBBase* const m_pBase;
    CNoteStoreClient* const m_pClient;
};

}  // namespace qbsync
