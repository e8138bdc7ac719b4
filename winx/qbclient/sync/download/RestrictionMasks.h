#pragma once
// The restriction records of notebooks and workspaces as the one 32-bit
// mask the note database keeps of each: a bit is set only for a field that
// is set and true.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

namespace qbsync {

// 0x1 noReadNotes ... 0x2000000 noCanMoveNote, in the record's field order;
// the shared-notebook counters and the container restrictions stay out.
UINT NotebookRestrictionsToMask(const quillbox::orbis::NotebookRestrictions& restrictions);
// 0x1 noUpdateName, 0x2 noCreateNotebooks, 0x4 noManageShares,
// 0x8 noCanMoveNotebook, 0x10 noUpdateType, 0x20 noUpdateDescription.
UINT WorkspaceRestrictionsToMask(const quillbox::orbis::WorkspaceRestrictions& restrictions);

}  // namespace qbsync
