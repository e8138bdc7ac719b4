#pragma once
// CommitNotification: the change set of one commit (or of a change report
// of another process), delivered to the database's listeners on the
// user-interface thread at idle time.
//
// It holds, for each notified kind (BaseNotificationListener.h), the sorted
// uids created, updated and deleted, and the commit flags. It is built on
// the committing thread and queued on the idle handler, which runs Execute
// and then lets it go.

#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/threads/OnIdleHandler.h"

#include "platform/Types.h"

#include <array>

class CommitNotification : public COnIdleDPC {
public:
    enum Change : int { Created = 0, Updated = 1, Deleted = 2 };

    explicit CommitNotification(DWORD commitFlags);

    // Inserts the uid into the vector of a kind (a row of
    // kBaseNotificationKinds); true when it was not there yet.
    bool Add(size_t kind, Change change, UINT uid);
    const CUidVector& GetUids(size_t kind, Change change) const { return m_uids[kind][change]; }
    DWORD GetCommitFlags() const { return m_commitFlags; }
    // The changed-kinds bit of every kind with a uid; computed by Execute.
    DWORD GetChangedKinds() const { return m_changedKinds; }
    DWORD ComputeChangedKinds() const;

    // Sets the changed-kinds mask and, when it is not 0, hands the change set
    // to the database controller for delivery.
    void Execute() override;

private:
    DWORD m_commitFlags;
    DWORD m_changedKinds = 0;
    std::array<std::array<CUidVector, 3>, kBaseNotificationKindCount> m_uids;
};
