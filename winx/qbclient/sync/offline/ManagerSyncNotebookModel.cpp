#include "qbclient/sync/offline/ManagerSyncNotebookModel.h"

#include "qbclient/sync/offline/OfflineCacheHooks.h"
#include "qbclient/sync/offline/OfflineTexts.h"
#include "qbclient/sync/offline/SelectiveSyncSettings.h"

#include "qbclient/app/base/program/AccountContext.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/text/MessageText.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/items/TranCallback.h"
#include "qbclient/store/notedb/BaseIOThread.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/NameCompare.h"

#include <algorithm>

namespace qbsync {

namespace {

constexpr int kModeNoteSizes = 1;
constexpr int kModeLargeResources = 2;
constexpr int kLowDiskIndex = 1;
constexpr int kAmpleDiskIndex = 3;
// Local flags only: no change number, nothing to send.
constexpr DWORD kLocalCommitFlags = 7;

constexpr const char16_t* kRadioKeys[] = {u"Option_SyncFull_AllType", u"Option_SyncFull_LessThen50",
                                          u"Option_SyncFull_LessThen100", u"Option_SyncFull_LessThen200"};

int Toggle(int state)
{
    return state == kCheckChecked ? kCheckUnchecked : kCheckChecked;
}

}  // namespace

// Receives the size results on the I/O thread and hands them to the
// user-interface thread; the model owns it, so a result arriving after the
// model is gone finds no sink.
class CManagerSyncNotebookModel::CSizeSink : public CalcNotebookNoteSizeDelegate,
                                             public std::enable_shared_from_this<CSizeSink> {
public:
    explicit CSizeSink(CManagerSyncNotebookModel& owner) : m_owner(owner) {}

    void OnTaskFinished(CalcResourceSizeTask* task) override
    {
        std::weak_ptr<CSizeSink> alive = weak_from_this();
        CRefCountPtr<CalcResourceSizeTask> held(task);
        auto call = new COnIdleLambda(u"updateResourceSize", [alive, held] {
            if (auto sink = alive.lock())
                sink->m_owner.OnSizes(held.Get());
        });
        CSingletonT<COnIdleHandler>::Instance()->QueueDPC(call);
    }

private:
    CManagerSyncNotebookModel& m_owner;
};

CManagerSyncNotebookModel::CManagerSyncNotebookModel(CQBBase* base)
    : m_base(base), m_sink(std::make_shared<CSizeSink>(*this))
{
}

CManagerSyncNotebookModel::~CManagerSyncNotebookModel() = default;

int CManagerSyncNotebookModel::DefaultIndexForFreeSpace(ULONGLONG available, ULONGLONG total)
{
    if (total == 0)
        return 0;
    // available × 100 stays in 64 bits for any disk below 184 EB.
    const ULONGLONG percent = available * 100 / total;
    if (percent <= 10)
        return kLowDiskIndex;
    return percent > 70 ? kAmpleDiskIndex : 0;
}

void CManagerSyncNotebookModel::Initialise()
{
    m_selectAll = IsFullSyncEnabled();
    m_limitIndex = GetAutoDownloadLimitIndex();
    LoadNotebooks();
    ChooseRadios();
    m_rebuildScheduled = true;
    RebuildRowsIfScheduled();
    UpdateStackPage();
    UpdateSelectAllState();
    m_initialised = true;
    StartSizeTask(kModeNoteSizes, GetAutoDownloadLimit());
    StartLargeResourceCalculation();
}

void CManagerSyncNotebookModel::LoadNotebooks()
{
    std::vector<UINT> fullSync;
    if (!m_base || !LoadNotebookGroups(*m_base, kLoaderOptions, false, m_groups, &fullSync))
        m_groups.clear();
    for (auto& [kind, group] : m_groups) {
        const bool stored = kind == kGroupMyNotebooks ? IsFullSyncMyWork() : IsFullSyncTeamShared();
        group.checkState = m_selectAll || stored ? kCheckChecked : kCheckUnchecked;
        for (auto& entry : group.children) {
            const bool offline = std::find(fullSync.begin(), fullSync.end(), entry->notebookUid) != fullSync.end();
            entry->checkState = group.checkState == kCheckChecked || offline ? kCheckChecked : kCheckUnchecked;
        }
        std::stable_sort(group.children.begin(), group.children.end(), [](const auto& a, const auto& b) {
            return CompareNamesNatural(a->name.GetString(), -1, b->name.GetString(), -1) < 0;
        });
    }
    m_resourceSizesKnown = false;
}

void CManagerSyncNotebookModel::ChooseRadios()
{
    for (int i = 0; i < kRadioCount; ++i)
        m_radioTexts[static_cast<size_t>(i)] = OfflineText(kRadioKeys[i]);
    ULONGLONG available = 0;
    ULONGLONG total = 0;
    CString folder = m_base ? m_base->GetDatabasePath() : CString();
    RemoveFileSpec(folder);
    if (!OfflineCacheHooks().GetDiskFreeSpace(folder, available, total))
        total = 0;
    const int defaultIndex = DefaultIndexForFreeSpace(available, total);
    if (defaultIndex == kLowDiskIndex)
        m_radioTexts[kLowDiskIndex] += OfflineText(u"Option_SyncFull_LessThen50_Hint");
    else if (defaultIndex == kAmpleDiskIndex)
        m_radioTexts[kAmpleDiskIndex] += OfflineText(u"Option_SyncFull_LessThen200_Hint");
    if (m_limitIndex < 0)
        m_limitIndex = defaultIndex;
}

void CManagerSyncNotebookModel::StartSizeTask(int mode, UINT limitMb)
{
    if (!m_base)
        return;
    CRefCountPtr<CalcResourceSizeTask> task(new CalcResourceSizeTask(m_base, mode, limitMb, m_sink));
    // A task that cannot be queued (the database closes) never reports.
    if (CBaseIOThread::Instance()->AddTask(task.Get()))
        m_pending.push_back(std::move(task));
}

void CManagerSyncNotebookModel::StartLargeResourceCalculation()
{
    StartSizeTask(kModeLargeResources, GetAutoDownloadLimitByIndex(m_limitIndex));
}

void CManagerSyncNotebookModel::OnSizes(CalcResourceSizeTask* task)
{
    const NotebookSizeMap sizes = task->GetResult();
    const int mode = task->GetMode();
    std::erase_if(m_pending, [task](const auto& pending) { return pending.Get() == task; });
    if (mode == kModeNoteSizes) {
        for (auto& [kind, group] : m_groups) {
            for (auto& entry : group.children) {
                const auto found = sizes.find(entry->notebookUid);
                entry->size = found == sizes.end() ? 0 : found->second;
                if (found != sizes.end())
                    QB_LOG_DEBUG(u"[%s] uidNotebook %d  iSize = %I64u", u"CManagerSyncNotebookDlg::UpdateMapNotebookCache",
                                 entry->notebookUid, entry->size);
            }
        }
        m_totalSize = SumGroupSizes(m_groups);
        m_rebuildScheduled = true;
        return;
    }
    m_resourceSizesKnown = true;
    m_largeResources = sizes;
    RecomputeSelectedSize();
}

CString CManagerSyncNotebookModel::GetTotalSizeText() const
{
    return m_totalSize == 0 ? OfflineText(u"Option_Sync_Calclating") : FormatByteSizeText(m_totalSize);
}

void CManagerSyncNotebookModel::RebuildRowsIfScheduled()
{
    if (!m_rebuildScheduled)
        return;
    m_rebuildScheduled = false;
    FillNotebookTree(m_groups, m_rows);
}

void CManagerSyncNotebookModel::OnCheckClicked(const NotebookInfoRow& row)
{
    if (NotebookInfoGroup* group = FindGroupOfRow(m_groups, row)) {
        if (group->checkState == kCheckUnchecked || group->checkState == kCheckPartly)
            group->checkState = kCheckChecked;
        else if (group->checkState == kCheckChecked)
            group->checkState = kCheckUnchecked;
        for (auto& entry : group->children)
            entry->checkState = group->checkState;
        m_rebuildScheduled = true;
    } else if (NotebookInfoEntry* entry = FindEntryOfRow(m_groups, row)) {
        if (entry->checkState == kCheckChecked || entry->checkState == kCheckUnchecked)
            entry->checkState = Toggle(entry->checkState);
        // Checking every notebook of a group does not check the group.
        if (entry->checkState == kCheckUnchecked) {
            const auto found = m_groups.find(entry->groupKind);
            if (found != m_groups.end())
                found->second.checkState = kCheckUnchecked;
        }
        m_rebuildScheduled = true;
    } else {
        return;
    }
    UpdateSelectAllState();
    UpdateStackPage();
    RecomputeSelectedSize();
}

void CManagerSyncNotebookModel::OnExpandClicked(const NotebookInfoRow& row)
{
    NotebookInfoGroup* group = FindGroupOfRow(m_groups, row);
    if (!group)
        return;
    group->expanded = !group->expanded;
    if (group->children.empty()) {
        if (NotebookInfoRow* shown = m_rows.GetItem(static_cast<size_t>(group->treeIndex)))
            shown->expanded = group->expanded;
        return;
    }
    m_rebuildScheduled = true;
}

void CManagerSyncNotebookModel::OnSelectAll()
{
    m_selectAll = !m_selectAll;
    const int state = m_selectAll ? kCheckChecked : kCheckUnchecked;
    for (auto& [kind, group] : m_groups) {
        group.checkState = state;
        for (auto& entry : group.children)
            entry->checkState = state;
    }
    m_selectAllButton = state;
    m_rebuildScheduled = true;
    UpdateStackPage();
    RecomputeSelectedSize();
}

void CManagerSyncNotebookModel::UpdateSelectAllState()
{
    const bool anyUnchecked = std::any_of(m_groups.begin(), m_groups.end(), [](const auto& group) {
        return group.second.checkState == kCheckUnchecked;
    });
    if (anyUnchecked)
        m_selectAll = false;
    m_selectAllButton = !anyUnchecked && m_selectAll ? kCheckChecked : kCheckUnchecked;
}

void CManagerSyncNotebookModel::UpdateStackPage()
{
    bool chosen = m_selectAll;
    for (const auto& [kind, group] : m_groups) {
        chosen = chosen || group.checkState == kCheckChecked;
        for (const auto& entry : group.children)
            chosen = chosen || entry->checkState == kCheckChecked;
    }
    m_radioPage = chosen;
}

void CManagerSyncNotebookModel::OnRadioChanged(int index)
{
    m_resourceSizesKnown = false;
    m_limitIndex = index;
    StartLargeResourceCalculation();
}

void CManagerSyncNotebookModel::RecomputeSelectedSize()
{
    if (!m_resourceSizesKnown) {
        StartLargeResourceCalculation();
        return;
    }
    ULONGLONG selected = 0;
    for (const auto& [kind, group] : m_groups) {
        for (const auto& entry : group.children) {
            if (entry->checkState != kCheckChecked || entry->size == 0 || entry->size == kSizeUnknown)
                continue;
            const auto large = m_largeResources.find(entry->notebookUid);
            if (large == m_largeResources.end()) {
                selected += entry->size;
                continue;
            }
            QB_LOG_DEBUG(u"[%s] uidNotebook %d  NotebookName %s Dont Download iSize = %I64u",
                         u"CManagerSyncNotebookDlg::GetSelectedNotebookSize", entry->notebookUid,
                         entry->name.GetString(), large->second);
            if (entry->size > large->second)
                selected += entry->size - large->second;
        }
    }
    FormatText1(m_selectedSizeText, OfflineText(u"Option_SyncFull_SelectedSize"), FormatByteSizeText(selected));
}

bool CManagerSyncNotebookModel::Confirm()
{
    if (!m_base || !m_base->IsOpen())
        return false;
    m_savedCount = 0;
    {
        CTran tran(m_base);
        const UINT fullSyncAid = m_base->Aid(AttrDict::NOTEBOOK_FULLSYNC);
        for (const auto& [kind, group] : m_groups) {
            for (const auto& entry : group.children) {
                const bool keep = group.checkState == kCheckChecked || entry->checkState == kCheckChecked;
                if (group.checkState != kCheckChecked && group.checkState != kCheckUnchecked)
                    continue;
                m_savedCount += keep ? 1 : 0;
                m_base->SetUIntInTran(tran, entry->notebookUid, fullSyncAid, keep ? 1 : 0);
            }
        }
        if (!tran.Commit(kLocalCommitFlags))
            return false;
    }

    IAccountContext* context = GetAccountContext();
    if (context) {
        CCriticalSectionScope scope(context->GetLock());
        SetAutoDownloadLimitIndex(m_limitIndex);
        SetFullSyncEnabled(m_selectAll);
        if (CJSONObject* settings = GetIncompleteSyncSettings()) {
            const auto checked = [this](int kind) {
                const auto found = m_groups.find(kind);
                return found != m_groups.end() && found->second.checkState == kCheckChecked;
            };
            settings->SetBool(kFullSyncMyWorkKey, checked(kGroupMyNotebooks));
            settings->SetBool(kFullSyncTeamSharedKey, checked(kGroupTeamNotebooks));
        }
        context->Save();
    }

    CString notebooks;
    notebooks.Format(u"%d", m_savedCount);
    CString cacheOption;
    cacheOption.Format(u"%u", GetAutoDownloadLimit());
    OfflineCacheHooks().QueueAnalyticsEvent({{u"ec", u"sync_set"},
                                             {u"ea", u"auto_download_notebooks"},
                                             {u"el", u"submit"},
                                             {u"notebooks", notebooks},
                                             {u"cache_option", cacheOption}});

    // The next run starts from the beginning and takes everything again.
    m_base->ClearSyncState();
    m_base->ClearBusinessSyncState();
    m_base->ResetUsns();
    OfflineCacheHooks().StartSync(0);
    return true;
}

}  // namespace qbsync
