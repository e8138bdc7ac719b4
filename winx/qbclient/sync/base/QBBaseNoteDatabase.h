#pragma once
// The note database as the service connections read it: INoteDatabase over
// an open CQBBase. Every read is a store read of its own (under the store's
// read hold); a missing item or value reads as empty.

#include "qbclient/sync/base/NoteDatabase.h"

#include "platform/Com.h"

#include <cstdint>
#include <vector>

class CQBBase;

namespace qbsync {

class CQBBaseNoteDatabase : public INoteDatabase {
public:
    // Not owned; must outlive the adapter.
    explicit CQBBaseNoteDatabase(CQBBase& base) : m_base(base) {}

    // The note database behind the adapter.
    CQBBase& GetBase() const { return m_base; }

    CString GetBusinessName() override;
    UINT GetBusinessId() override;
    CString GetItemNameString(UINT uid, bool uidWhenEmpty) override;
    CString GetLinkedNotebookUserName(UINT notebookUid) override;
    CString GetLinkedNotebookShardId(UINT notebookUid) override;
    // A linked notebook whose BUSINESS_ID is the account's (not 0).
    bool IsBusinessNotebook(UINT notebookUid) override;
    bool GetAttachmentShardId(const GUID& itemGuid, CString& shardId) override;
    CString GetSyncUserName() override;

private:
    CQBBase& m_base;
};

// The linked notebook shared under that shared notebook GUID; 0 for none.
UINT FindLinkedNotebookByShare(CQBBase& base, const GUID& share);

// Runs a query of uids on the calling thread's connection of `base`, with
// the unsigned parameters bound in order. False, and no uids, when the
// query cannot run (a table that does not exist yet, a closed database).
bool QueryUids(CQBBase& base, const char16_t* sql, const std::vector<UINT>& parameters, std::vector<UINT>& uids);

}  // namespace qbsync
