#pragma once
// The common shape of the download's writer tasks that store a batch of
// items: the profile line, one transaction, the announcement, per item a
// progress step and its save, the commit.

#include "qbclient/store/items/Tran.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/String.h"

#include <vector>

namespace qbsync {

// `save` answers false to end the batch without a commit; after a
// successful commit the task's written uids take `savedUids`.
template <class Items, class Save>
bool StoreBatch(CSyncBaseWriterTask& task, const CString& profilePrefix, const Items& items,
                const CString& announcement, const char16_t* commitName, const std::vector<UINT>& savedUids,
                Save&& save)
{
    CBlockProfile profile(profilePrefix, u"\n");
    if (items.empty())
        return true;
    CTran tran(task.GetBase());
    SyncLogInfo(u"%s", announcement.GetString());
    for (const auto& item : items) {
        SyncProgressStep(1);
        if (!save(tran, item))
            return false;
    }
    if (!task.Commit(tran, commitName, 0))
        return false;
    task.m_writtenUids.InsertAll(savedUids);
    return true;
}

// `one` for a count of 1, else `many`.
inline CString Plural(UINT count, const char16_t* one, const char16_t* many)
{
    return CString(count == 1 ? one : many);
}

}  // namespace qbsync
