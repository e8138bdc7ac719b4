#pragma once
// The last known sync state of each container (the account, its business,
// a linked notebook, a workspace or a group space), kept in the note
// database as a fixed 144-byte little-endian record: the field layout the
// stored files have always had (offsets below). Bytes 0-3 and 80-83 are
// reserved (written 0, ignored when read) and padding is written 0.
//
//    8 currentTime          16 fullSyncBefore       24 updateCount (i32)
//   32 uploaded             40 userLastUpdated      48 userMaxMessageEventId
//   56 businessSummaryUpdated                       64 communicationEngineUpdateId (i32)
//   68 currentDevicesUsed (i32)                     72 showChoiceScreen (1 byte)
//   88, 96, 104 the three values of clientSyncRateConfig, 112-114 their set-flags
//  120 businessUsersUpdateCount
//  128-136 set-flags of uploaded ... currentDevicesUsed, showChoiceScreen,
//          clientSyncRateConfig, businessUsersUpdateCount
//
// A shorter record fills the fields that end within it; the rest stay
// cleared.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

#include <array>
#include <cstddef>
#include <vector>

class CQBBase;

namespace qbsync {

inline constexpr size_t kSyncStateRecordSize = 144;

// Which container's state: the account, the business, or an item uid (a
// linked notebook, a workspace or a group space).
inline constexpr UINT kAccountSyncState = 0;
inline constexpr UINT kBusinessSyncState = 0xFFFFFFFF;

class CSyncState : public quillbox::orbis::SyncState {
public:
    // Stores the state on every linked notebook of the account's business.
    // A query that cannot run (no notebook table yet) changes nothing and
    // answers true.
    bool SaveToNotebooks(CQBBase& base) const;
    // Stores the state on every workspace of the business that the user is
    // a member of; as SaveToNotebooks.
    bool SaveToWorkspaces(CQBBase& base) const;
    // Stores the state on each listed item, in one transaction.
    bool SaveToNotebooks(CQBBase& base, const std::vector<UINT>& items) const;
};

std::array<BYTE, kSyncStateRecordSize> EncodeSyncStateRecord(const quillbox::orbis::SyncState& state);
// Clears `state`, then fills the fields the record's first `size` bytes
// cover (at most 144 are read).
void DecodeSyncStateRecord(const BYTE* record, size_t size, quillbox::orbis::SyncState& state);

// The stored state of `container`. False (the state cleared) when there is
// no database or no record; true with the cleared state for an item in
// none of the container lists.
bool LoadSyncState(CQBBase* base, CSyncState& state, UINT container);
// Writes the record in a transaction of its own; true without writing for
// an item in none of the container lists.
bool SaveSyncState(CQBBase* base, const CSyncState& state, UINT container);

}  // namespace qbsync
