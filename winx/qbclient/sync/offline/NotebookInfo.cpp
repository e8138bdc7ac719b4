#include "qbclient/sync/offline/NotebookInfo.h"

#include "qbclient/sync/offline/OfflineCacheHooks.h"
#include "qbclient/sync/offline/OfflineTexts.h"

#include "qbclient/core/text/TextFormat.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/NotebookLoader.h"
#include "qbclient/store/values/UidVector.h"

namespace qbsync {

CString NotebookInfoSizeText(ULONGLONG size)
{
    return size == kSizeUnknown ? OfflineText(u"Option_Sync_Calclating") : FormatByteSizeText(size);
}

bool LoadNotebookGroups(CQBBase& base, UINT loaderOptions, bool removeDuplicates, NotebookInfoGroups& groups,
                        std::vector<UINT>* fullSync)
{
    groups.clear();
    std::vector<UINT> linked;
    const UINT listAid = base.Aid(AttrDict::LINKED_NOTEBOOKS);
    if (!base.GetForwardLinks(linked, listAid, listAid))
        return false;
    CUidVector uids;
    uids.Assign(linked);
    CNotebookLoader loader(&base);
    CNotebookLoader::NotebookVector notebooks;
    if (!loader.LoadNotebooksByUids(uids, notebooks, loaderOptions))
        return false;
    if (removeDuplicates)
        loader.RemoveDuplicateBusinessNotebooks(notebooks, 0);
    IOfflineCacheHooks& hooks = OfflineCacheHooks();
    const UINT fullSyncAid = base.Aid(AttrDict::NOTEBOOK_FULLSYNC);
    for (const auto& notebook : notebooks) {
        const bool team = hooks.IsTeamSpaceNotebook(notebook->uid) || hooks.IsTeamSharedNotebook(notebook->uid);
        const int kind = team ? kGroupTeamNotebooks : kGroupMyNotebooks;
        auto [found, created] = groups.try_emplace(kind);
        NotebookInfoGroup& group = found->second;
        if (created) {
            group.name = OfflineText(team ? u"Option_Sync_TeamShared" : u"Option_Sync_MyWork");
            group.kind = kind;
            group.expanded = true;
        }
        auto entry = std::make_unique<NotebookInfoEntry>();
        entry->name = notebook->name;
        entry->notebookUid = notebook->uid;
        entry->groupKind = kind;
        group.children.push_back(std::move(entry));
        if (fullSync && base.GetUInt(notebook->uid, fullSyncAid) != 0)
            fullSync->push_back(notebook->uid);
    }
    return true;
}

ULONGLONG SumGroupSizes(NotebookInfoGroups& groups)
{
    ULONGLONG total = 0;
    for (auto& [kind, group] : groups) {
        group.totalSize = 0;
        for (const auto& entry : group.children)
            group.totalSize += entry->size == kSizeUnknown ? 0 : entry->size;
        total += group.totalSize;
    }
    return total;
}

void FillNotebookTree(NotebookInfoGroups& groups, CNotebookInfoTreeRows& rows)
{
    const int top = rows.GetTopIndex();
    rows.Clear();
    for (auto& [kind, group] : groups) {
        group.treeIndex = rows.AddGroupItem(&group);
        if (!group.expanded)
            continue;
        for (auto& entry : group.children) {
            entry->level = 1;
            entry->treeIndex = rows.AddNotebookItem(entry.get());
        }
    }
    rows.Finish();
    rows.SetTopIndex(top);
}

NotebookInfoGroup* FindGroupOfRow(NotebookInfoGroups& groups, const NotebookInfoRow& row)
{
    for (auto& [kind, group] : groups) {
        if (&group == row.userData)
            return &group;
    }
    return nullptr;
}

NotebookInfoEntry* FindEntryOfRow(NotebookInfoGroups& groups, const NotebookInfoRow& row)
{
    for (auto& [kind, group] : groups) {
        for (auto& entry : group.children) {
            if (entry.get() == row.userData)
                return entry.get();
        }
    }
    return nullptr;
}

void CNotebookInfoTreeRows::Clear()
{
    m_rows.clear();
    m_shown = 0;
}

int CNotebookInfoTreeRows::AddGroupItem(const NotebookInfoGroup* group)
{
    if (!group)
        return 0;
    m_rows.push_back({NotebookInfoRow::Group, kIndentPerLevel * group->level, group->name,
                      NotebookInfoSizeText(group->totalSize), group->checkState, group->expanded, group});
    return static_cast<int>(m_rows.size() - 1);
}

int CNotebookInfoTreeRows::AddNotebookItem(const NotebookInfoEntry* entry)
{
    if (!entry)
        return 0;
    m_rows.push_back({NotebookInfoRow::Item, kIndentPerLevel * entry->level, entry->name,
                      NotebookInfoSizeText(entry->size), entry->checkState, false, entry});
    return static_cast<int>(m_rows.size() - 1);
}

int CNotebookInfoTreeRows::AddItem(const CString& name, UINT size, int checkState, const void* userData)
{
    m_rows.push_back({NotebookInfoRow::Item, kPlainIndent, name, FormatByteSizeText(size), checkState, false, userData});
    return static_cast<int>(m_rows.size() - 1);
}

}  // namespace qbsync
