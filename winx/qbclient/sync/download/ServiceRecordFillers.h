#pragma once
// Service records filled from local items before they are sent: a
// business notebook's recipient settings
// and a new business workspace. Each fills only the fields the caller has
// not set (the recipient settings excepted), so that the caller's values
// win. Texts are trimmed of spaces; an empty text, a 0 number, a false flag
// or a 0 date leave their field unset.
//
// Each holds the database's lock for reading while it works.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

class CQBBase;

namespace qbsync {

// False (the record untouched) unless the notebook is in LINKED_NOTEBOOKS.
bool FillRecipientSettingsFromLocal(CQBBase& base, quillbox::orbis::NotebookRecipientSettings& settings, UINT uid);
// False when the item is no workspace.
bool FillWorkspaceFromLocal(CQBBase& base, quillbox::orbis::Workspace& workspace, UINT uid);

}  // namespace qbsync
