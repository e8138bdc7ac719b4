// CommitNotification: one change set on its way to the listeners.

#include "qbclient/store/items/CommitNotification.h"

#include "qbclient/store/notedb/BaseController.h"

CommitNotification::CommitNotification(DWORD commitFlags) : COnIdleDPC(u"CommitNotification"), m_commitFlags(commitFlags)
{
}

bool CommitNotification::Add(size_t kind, Change change, UINT uid)
{
    return m_uids[kind][change].Insert(uid);
}

DWORD CommitNotification::ComputeChangedKinds() const
{
    DWORD mask = 0;
    for (size_t kind = 0; kind < kBaseNotificationKindCount; ++kind) {
        const auto& vectors = m_uids[kind];
        if (!vectors[Created].IsEmpty() || !vectors[Updated].IsEmpty() || !vectors[Deleted].IsEmpty())
            mask |= DWORD{1} << kBaseNotificationKinds[kind].changedBit;
    }
    return mask;
}

void CommitNotification::Execute()
{
    m_changedKinds = ComputeChangedKinds();
    if (m_changedKinds == 0)
        return;
    if (CBaseController* controller = CBaseController::Peek())
        controller->DeliverCommitNotification(*this);
}
