#pragma once
// The two steps of the business phase that other parts of the sync engine
// bring: the upload's business pass and the details of a linked notebook.
// Until they are merged each does nothing and answers true; the phase and
// the receiver call them only through here.

#include "platform/Types.h"

class CQBBase;

namespace qbsync {

class CLinkedNotebookDetails;
class CSyncSendChanges;

// CSyncSendChanges::SendBusinessChanges, with the count of workspaces the
// pass left.
bool SendBusinessChanges(CSyncSendChanges& sender, UINT& leftWorkspaceCount);
// CLinkedNotebookDetails::SetLinkedNotebookDetails.
bool SetLinkedNotebookDetails(CLinkedNotebookDetails& details, UINT notebook);

}  // namespace qbsync
