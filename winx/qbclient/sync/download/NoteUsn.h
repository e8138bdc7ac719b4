#pragma once
// Whether the service holds a newer version of a note: its update sequence
// number on the service (through the shard the note lives on) and the one
// the client holds.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"

#include "platform/Types.h"

#include <cstdint>

class CQBBase;

namespace qbsync {

class CGetRemoteNoteUsnDelegate : public CNoteStoreClientDelegate {
public:
    CGetRemoteNoteUsnDelegate(CQBBase& base, UINT noteUid) : m_pBase(&base), m_database(base), m_noteUid(noteUid) {}

    // Fetches the note's number through the note's shard; false for a note
    // the service does not know yet or whose shard cannot be reached.
    bool Execute(CNoteStoreClient& client) override;
    int32_t GetUsn() const { return m_usn; }

private:
    CQBBase* m_pBase;
    CQBBaseNoteDatabase m_database;
    UINT m_noteUid;
    int32_t m_usn = 0;
};

// The note's number on the service; 0 when it could not be fetched.
int32_t GetRemoteNoteUsn(CQBBase& base, UINT noteUid);
// The note's USN; when 0, the update count of the stored sync state of the
// note's container (the business, the linked notebook or the account); 0
// when the note has no notebook or the state cannot be read.
int32_t GetLocalNoteUsn(CQBBase& base, UINT noteUid);

}  // namespace qbsync
