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

#include "platform/Com.h"
#include "platform/Types.h"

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

private:
    // The writes of the two operations above, in the caller's transaction.
    bool WriteSharedNotebookInfoFromNotebook(CTran& tran, UINT uid, const GUID& own,
                                             const quillbox::orbis::Notebook& notebook,
                                             const quillbox::orbis::User& user);
    bool WriteSharedNotebookInfo(CTran& tran, UINT uid, const quillbox::orbis::SharedNotebook& sharedNotebook,
                                 const quillbox::orbis::User& user);

    CQBBase* const m_pBase;
    CNoteStoreClient* const m_pClient;
};

}  // namespace qbsync
