#include "qbclient/sync/offline/ManualCleanCacheModel.h"

#include "qbclient/sync/offline/OfflineCacheHooks.h"
#include "qbclient/sync/offline/OfflineTexts.h"
#include "qbclient/sync/ondemand/DownloadProgress.h"
#include "qbclient/sync/ondemand/PurgeNoteResourcesTask.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/text/MessageText.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/store/notedb/BaseIOThread.h"
#include "qbclient/store/notedb/QBBase.h"

#include <algorithm>

namespace qbsync {

namespace {

// String 31293 of the program's string resources.
constexpr const char16_t* kOptimizingDatabaseText = u"Optimizing database...";
// The reports show only when the work takes longer.
constexpr DWORD kProgressDelayMs = 50;

// A marquee report over the active window while the scope lasts.
class CProgressScope {
public:
    explicit CProgressScope(const CString& text) : m_progress(CreateDownloadProgress())
    {
        DownloadProgressRequest request;
        request.showAfterMs = kProgressDelayMs;
        request.text = text;
        m_progress->Start(request);
    }
    ~CProgressScope() { m_progress->Stop(); }
    CProgressScope(const CProgressScope&) = delete;
    CProgressScope& operator=(const CProgressScope&) = delete;

private:
    std::unique_ptr<IDownloadProgress> m_progress;
};

int Toggle(int state)
{
    return state == kCheckChecked ? kCheckUnchecked : kCheckChecked;
}

}  // namespace

CString CManualCleanCacheModel::TypeName(int classKey)
{
    if (classKey == -1)
        return u"Others";
    static constexpr struct {
        UINT flag;
        const char16_t* name;
    } kNames[] = {{0x100, u"PDF"},   {0x20, u"Audio"},    {0x200, u"Video"},   {0x400, u"Word"},
                  {0x800, u"Excel"}, {0x1000, u"PPT"},    {0x2000, u"Pages"},  {0x4000, u"Numbers"},
                  {0x8000, u"Key"},  {0x10000, u"TXT"},   {0x20000, u"Html"}};
    for (const auto& [flag, name] : kNames) {
        if ((static_cast<UINT>(classKey) & flag) != 0)
            return name;
    }
    return CString();
}

CManualCleanCacheModel::CManualCleanCacheModel(CQBBase* base) : m_base(base)
{
    if (!m_base || !LoadNotebookGroups(*m_base, kLoaderOptions, true, m_groups))
        m_groups.clear();
    UpdateSelectionText();
}

void CManualCleanCacheModel::SetNotebookSizes(const NotebookSizeMap& sizes)
{
    for (auto& [kind, group] : m_groups) {
        for (auto& entry : group.children) {
            const auto found = sizes.find(entry->notebookUid);
            entry->size = found == sizes.end() ? 0 : found->second;
        }
        std::stable_sort(group.children.begin(), group.children.end(),
                         [](const auto& a, const auto& b) { return a->size > b->size; });
    }
    m_notebookTotal = SumGroupSizes(m_groups);
}

void CManualCleanCacheModel::SetResourceClassSizes(const ResourceClassSizeMap& sizes)
{
    m_types.clear();
    m_typeTotal = 0;
    for (const auto& [key, size] : sizes) {
        TypeRow row{key, size, kCheckUnchecked};
        row.size.name = TypeName(key);
        m_typeTotal += size.totalBytes;
        m_types.push_back(std::move(row));
    }
    // Largest first; "Others" always last.
    std::stable_sort(m_types.begin(), m_types.end(), [](const TypeRow& a, const TypeRow& b) {
        if ((a.classKey == -1) != (b.classKey == -1))
            return b.classKey == -1;
        return a.size.totalBytes > b.size.totalBytes;
    });
}

CString CManualCleanCacheModel::GetSizeText(Page page) const
{
    const ULONGLONG total = page == NotebookPage ? m_notebookTotal : m_typeTotal;
    return total == 0 ? OfflineText(u"Option_Sync_Calclating") : FormatByteSizeText(total);
}

void CManualCleanCacheModel::FillNotebookRows()
{
    FillNotebookTree(m_groups, m_notebookRows);
}

void CManualCleanCacheModel::FillTypeRows()
{
    const int top = m_typeRows.GetTopIndex();
    m_typeRows.Clear();
    for (const TypeRow& row : m_types)
        m_typeRows.AddItem(row.size.name, row.size.totalBytes, row.checkState, &row);
    m_typeRows.Finish();
    m_typeRows.SetTopIndex(top);
}

CManualCleanCacheModel::TypeRow* CManualCleanCacheModel::FindType(const NotebookInfoRow& row)
{
    for (TypeRow& type : m_types) {
        if (&type == row.userData)
            return &type;
    }
    return nullptr;
}

void CManualCleanCacheModel::OnCheckClicked(Page page, const NotebookInfoRow& row)
{
    if (page == AttachmentPage) {
        if (TypeRow* type = FindType(row)) {
            type->checkState = Toggle(type->checkState);
            FillTypeRows();
        }
    } else if (NotebookInfoGroup* group = FindGroupOfRow(m_groups, row)) {
        group->checkState = group->checkState == kCheckChecked ? kCheckUnchecked : kCheckChecked;
        for (auto& entry : group->children)
            entry->checkState = group->checkState;
        FillNotebookRows();
    } else if (NotebookInfoEntry* entry = FindEntryOfRow(m_groups, row)) {
        entry->checkState = Toggle(entry->checkState);
        NotebookInfoGroup& owner = m_groups[entry->groupKind];
        const bool allChecked = std::all_of(owner.children.begin(), owner.children.end(),
                                            [](const auto& child) { return child->checkState == kCheckChecked; });
        owner.checkState = allChecked ? kCheckChecked : kCheckUnchecked;
        FillNotebookRows();
    } else {
        return;
    }
    UpdateAllSelected(page);
    UpdateSelectionText();
}

void CManualCleanCacheModel::OnExpandClicked(const NotebookInfoRow& row)
{
    NotebookInfoGroup* group = FindGroupOfRow(m_groups, row);
    if (!group)
        return;
    group->expanded = !group->expanded;
    if (group->children.empty()) {
        if (NotebookInfoRow* shown = m_notebookRows.GetItem(static_cast<size_t>(group->treeIndex)))
            shown->expanded = group->expanded;
        return;
    }
    FillNotebookRows();
}

void CManualCleanCacheModel::UpdateAllSelected(Page page)
{
    if (page == NotebookPage) {
        m_allSelected[page] = std::none_of(m_groups.begin(), m_groups.end(), [](const auto& group) {
            return group.second.checkState == kCheckUnchecked;
        });
    } else {
        m_allSelected[page] = std::none_of(m_types.begin(), m_types.end(),
                                           [](const TypeRow& row) { return row.checkState == kCheckUnchecked; });
    }
}

void CManualCleanCacheModel::OnSelectAll(Page page)
{
    m_allSelected[page] = !m_allSelected[page];
    const int state = m_allSelected[page] ? kCheckChecked : kCheckUnchecked;
    if (page == NotebookPage) {
        for (auto& [kind, group] : m_groups) {
            group.checkState = state;
            for (auto& entry : group.children)
                entry->checkState = state;
        }
        FillNotebookRows();
    } else {
        for (TypeRow& row : m_types)
            row.checkState = state;
        FillTypeRows();
    }
    UpdateSelectionText();
}

void CManualCleanCacheModel::ShowPage(Page page)
{
    if (page == m_page)
        return;
    m_page = page;
    UpdateSelectionText();
}

void CManualCleanCacheModel::UpdateSelectionText()
{
    ULONGLONG sum = 0;
    if (m_page == NotebookPage) {
        for (const auto& [kind, group] : m_groups) {
            for (const auto& entry : group.children) {
                if (entry->checkState == kCheckChecked && entry->size != kSizeUnknown)
                    sum += entry->size;
            }
        }
    } else {
        for (const TypeRow& row : m_types) {
            if (row.checkState == kCheckChecked)
                sum += row.size.totalBytes;
        }
    }
    FormatText1(m_selectionText, OfflineText(u"Option_ClearCache_SelectedSize"), FormatByteSizeText(sum));
}

std::vector<UINT> CManualCleanCacheModel::CollectUids() const
{
    std::vector<UINT> uids;
    if (m_page == NotebookPage) {
        for (const auto& [kind, group] : m_groups) {
            for (const auto& entry : group.children) {
                if (entry->checkState == kCheckChecked)
                    uids.push_back(entry->notebookUid);
            }
        }
        return uids;
    }
    for (const TypeRow& row : m_types) {
        if (row.checkState == kCheckChecked)
            uids.insert(uids.end(), row.size.resourceUids.begin(), row.size.resourceUids.end());
    }
    return uids;
}

bool CManualCleanCacheModel::Confirm()
{
    m_purgedBytes = 0;
    std::vector<UINT> uids = CollectUids();
    const UINT mode =
        m_page == NotebookPage ? CPurgeNoteResourcesTask::kPurgeNotebooks : CPurgeNoteResourcesTask::kPurgeResources;
    if (!uids.empty() && m_base) {
        CProgressScope clearing(OfflineText(u"Option_ClearCache_ProgressTitle"));
        CRefCountPtr<CPurgeNoteResourcesTask> task(new CPurgeNoteResourcesTask(m_base, std::move(uids), mode));
        // A task that cannot be queued (the database closes, no thread)
        // purged nothing; a wait that runs out leaves the task to finish
        // on its own and reports nothing purged.
        if (CBaseIOThread::Instance()->AddTask(task.Get())) {
            task->MarkWaitedFor();
            if (task->WaitForCompletion(kPurgeWaitMs) && task->GetState() == CBaseIOThreadTask::Done)
                m_purgedBytes = task->GetPurgedBytes();
            else
                qb::ProcessLogger().Error(u"CManualCleanCacheDlg::OnConfirm: the purge did not finish (state %d)",
                                          static_cast<int>(task->GetState()));
            // Compacting gives the freed pages back to the disk; its failure
            // changes nothing for the user.
            {
                CProgressScope optimizing(kOptimizingDatabaseText);
                if (!m_base->Vacuum())
                    QB_LOG_DEBUG(u"CManualCleanCacheDlg::OnConfirm: VACUUM failed");
            }
            OfflineCacheHooks().ShowToast(OfflineText(u"IncompleteSync_Attachment_Cleared"));
        }
    }
    CString modeText;
    modeText.Format(u"%u", mode);
    CString bytes;
    bytes.Format(u"%u", m_purgedBytes);
    OfflineCacheHooks().QueueAnalyticsEvent(
        {{u"ec", u"sync_set"}, {u"ea", u"clear_cache"}, {u"el", u"submit_clear"}, {u"ev", modeText}, {u"clear_data", bytes}});
    return true;
}

}  // namespace qbsync
