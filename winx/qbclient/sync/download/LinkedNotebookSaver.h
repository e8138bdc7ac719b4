#pragma once
// CLinkedNotebookSaver: stores one downloaded LinkedNotebook as the local
// linked notebook item. It matches the record to a local item by GUID,
// else to a never-synced local linked notebook by its shared notebook's
// global id or GUID, renames, updates or creates the item, and leaves the
// account's own business notebooks (reached through an account link)
// alone apart from their USN.
//
// Ownership: borrows the database, which outlives the saver. One saver
// serves one batch inside the caller's transaction, on the database
// writer thread.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/store/values/UidVector.h"

#include "platform/Com.h"
#include "platform/Types.h"

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

class CLinkedNotebookSaver {
public:
    explicit CLinkedNotebookSaver(CQBBase& base) : m_base(base) {}

    // The local linked notebook item, loaded in `tran`; null when it could
    // not be created.
    CItem* Save(CTran& tran, const quillbox::orbis::LinkedNotebook& notebook);
    // The linked notebooks stored (business notebooks of the account
    // reached through an account link are not among them).
    const CUidVector& GetSavedUids() const { return m_savedUids; }

private:
    CItem* FindUnsyncedMatch(CTran& tran, const std::string& globalId);
    CItem* Create(CTran& tran, const quillbox::orbis::LinkedNotebook& notebook, const GUID& guid);
    void WriteAttributes(CTran& tran, CItem& item, const quillbox::orbis::LinkedNotebook& notebook);
    // A user item of that name exists afterwards.
    void EnsureLocalUser(CTran& tran, const std::string& username);

    CQBBase& m_base;
    CUidVector m_savedUids;
};

}  // namespace qbsync
