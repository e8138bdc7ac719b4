// CSyncSendChanges: the passes of the business account and of one linked
// notebook.

#include "qbclient/sync/upload/SyncSendChanges.h"

namespace qbsync {

bool CSyncSendChanges::SendBusinessChanges()
{
    return true;
}

bool CSyncSendChanges::SendLinkedNotebookChanges(UINT)
{
    return true;
}

}  // namespace qbsync
