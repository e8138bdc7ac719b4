#include "qbclient/sync/download/ContainerNameMaps.h"

#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include <vector>

namespace qbsync {

namespace {

template <class Include>
bool FillFromList(CQBBase& base, CTran& tran, CNameMap& map, AttrDict list, Include&& include)
{
    CSharedLockGuard hold(&base.GetLock());
    std::vector<UINT> members;
    base.GetListMembersInTran(tran, members, base.Aid(list));
    for (UINT uid : members) {
        if (!include(uid))
            continue;
        CString name;
        if (base.GetItemNameInTran(tran, uid, name, false) && !name.IsEmpty())
            map[name] = uid;
    }
    return !map.empty();
}

}  // namespace

bool FillSavedSearchNameMap(CQBBase& base, CTran& tran, CNameMap& map)
{
    return FillFromList(base, tran, map, AttrDict::SAVED_SEARCHES, [](UINT) { return true; });
}

bool FillAccountNotebookNameMap(CQBBase& base, CTran& tran, CNameMap& map)
{
    return FillFromList(base, tran, map, AttrDict::NOTEBOOKS,
                        [&](UINT uid) { return base.GetNotebookGroupspaceInTran(tran, uid, false) == 0; });
}

bool FillTagNameMap(CQBBase& base, CTran& tran, CNameMap& map, int scope)
{
    if (scope == kAccountTagScope)
        return FillFromList(base, tran, map, AttrDict::CATEGORIES, [](UINT) { return true; });
    const UINT linkedTags = base.Aid(AttrDict::LINKEDNOTEBOOK_TAGS);
    if (scope == kBusinessTagScope) {
        return FillFromList(base, tran, map, AttrDict::LINKED_TAGS,
                            [&](UINT uid) { return base.GetLinkCount(uid, linkedTags, 0xE0) == 0; });
    }
    const UINT notebook = static_cast<UINT>(scope);
    if (base.GetForwardLinkCount(notebook, linkedTags) == 0)
        return !map.empty();
    return FillFromList(base, tran, map, AttrDict::LINKED_TAGS, [](UINT) { return true; });
}

void RemoveNameMapEntry(CNameMap& map, UINT uid)
{
    std::erase_if(map, [uid](const auto& entry) { return entry.second == uid; });
}

}  // namespace qbsync
