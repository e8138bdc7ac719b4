#include "qbclient/sync/business/SiblingEntryPoints.h"

namespace qbsync {

bool SendBusinessChanges(CSyncSendChanges&, UINT& leftWorkspaceCount)
{
    leftWorkspaceCount = 0;
    return true;
}

bool SetLinkedNotebookDetails(CLinkedNotebookDetails&, UINT)
{
    return true;
}

}  // namespace qbsync
