#pragma once
// CContactResolver: turns an address (a contact id and a contact type) into
// the contact item that stands for it, finding a contact, a service user or
// an external user that matches, and creating an external user and a
// contact when nothing does, so that every recipient of a chat message, a
// share or a workspace invitation ends up as a contact item.
//
// Two modes: outside a transaction it searches the attribute tables and
// commits what it creates in transactions of its own; inside the caller's
// transaction (the InTran forms) it searches the list members loaded there,
// so that items created earlier in the same uncommitted transaction are
// found, and leaves the commit to the caller.
//
// Built on the caller's stack around the note database; callable on any
// thread (the chat and sharing code on the user-interface thread, the sync
// engine inside its transaction). Uids are 0 for none; uid vectors are
// appended to.

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CQBBase;
class CTran;

// The contact types the resolution tells apart.
inline constexpr int CONTACT_TYPE_USER = 1;    // the id is a service user id in decimal
inline constexpr int CONTACT_TYPE_EMAIL = 4;   // the id is an e-mail address
inline constexpr int CONTACT_TYPE_OTHER = 7;   // resolvable as well; no source name

class CContactResolver {
public:
    explicit CContactResolver(CQBBase* base) : m_base(base) {}

    // The contact of the address, found or created; 0 for an empty id, a
    // type other than e-mail (4) or 7, a closed database or a failure.
    UINT ResolveRecipient(const CString& id, int type);
    // The same in the caller's transaction, for e-mail addresses only.
    UINT ResolveRecipientInTran(CTran& tran, const CString& id, int type);
    // The contact whose CONTACT_USER is the user or external user, created
    // when there is none.
    UINT GetContactForUser(UINT uid);

    // Contacts of the address; else, for an e-mail address, the contacts of
    // the service users with that address (type becomes 1) or those users;
    // else the external users with that id or comment.
    bool FindRecipientItems(const CString& id, int& type, std::vector<UINT>& uids);
    bool FindRecipientItemsInTran(CTran& tran, const CString& id, int& type, std::vector<UINT>& uids);

    bool FindContacts(const CString& id, int type, std::vector<UINT>& uids);
    bool FindContactsInTran(CTran& tran, const CString& id, int type, std::vector<UINT>& uids);
    bool FindExtUsers(const CString& id, std::vector<UINT>& uids);
    bool FindExtUsersByIdOrComment(const CString& id, std::vector<UINT>& uids);
    bool FindExtUsersInTran(CTran& tran, const CString& id, std::vector<UINT>& uids);
    bool FindUsersByEmailInTran(CTran& tran, const CString& email, std::vector<UINT>& uids);

    UINT CreateContactForItem(UINT uid);
    UINT CreateContactForItemInTran(CTran& tran, UINT uid);
    UINT CreateExtUser(const CString& id, int type);
    UINT CreateExtUserInTran(CTran& tran, const CString& id, int type);

private:
    // Runs `create` in a transaction of its own and commits it; 0 when the
    // creation or the commit fails (nothing is stored then).
    template <class Create>
    UINT CreateCommitted(Create create);
    // The members of a list as loaded in the transaction that `matches`.
    template <class Matches>
    bool FindMembersInTran(CTran& tran, UINT list, std::vector<UINT>& uids, Matches matches);

    CQBBase* m_base;
};
