#include "qbclient/sync/business/Placeholders.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncLog.h"

namespace qbsync {

void ForEachPlaceholder(CQBBase& base, const std::vector<UINT>& candidates, const std::function<void(UINT)>& create)
{
    std::vector<UINT> placeholders;
    for (UINT uid : candidates) {
        GUID guid = GUID_NULL;
        if (!base.GetItemGuid(uid, guid) || guid == GUID_NULL)
            placeholders.push_back(uid);
    }
    if (placeholders.empty())
        return;
    CSyncLog& log = *GetSyncLog();
    log.AddProgressTotal(static_cast<unsigned>(placeholders.size()));
    for (UINT uid : placeholders) {
        create(uid);
        log.AddProgressDone(1);
    }
}

}  // namespace qbsync
