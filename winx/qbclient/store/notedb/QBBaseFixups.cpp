// CQBBase: the repair passes that opening runs inside its transaction. Each
// decides by itself whether it has work and says whether it changed
// anything.
//
// The passes keep their data of other parts of the database in step (note
// content lengths, resource sizes, linked and business notebooks, shared
// notes, chat): each is written together with the part it repairs, and
// until then it finds nothing to do.

#include "qbclient/store/notedb/QBBase.h"

bool CQBBase::FixNoteContentLengthAttr(CTran&)
{
    return false;
}

bool CQBBase::FixResourceDataSizeAttr(CTran&)
{
    return false;
}

bool CQBBase::FixLinkedNotebookTagLink(CTran&)
{
    return false;
}

bool CQBBase::FixZappedNotebookFlags(CTran&)
{
    return false;
}

bool CQBBase::FixBusinessNotebookTagLink(CTran&)
{
    return false;
}

bool CQBBase::FixAccessibleNotebooksGuids(CTran&)
{
    return false;
}

bool CQBBase::FixSharedNoteDuplciateContainer(CTran&)
{
    return false;
}

bool CQBBase::ResetAccessibleNotebooks(CTran& tran)
{
    return ResetAccessibleNotebooksOnce(tran);
}

bool CQBBase::FixSharedViaMessagingNotes(CTran&)
{
    return false;
}

bool CQBBase::FixMessagingVersion(CTran&)
{
    return false;
}

bool CQBBase::ConvertNoteResourceLinks(CTran&)
{
    return false;
}
