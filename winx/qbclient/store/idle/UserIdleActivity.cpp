#include "qbclient/store/idle/UserIdleActivity.h"

#include "qbclient/store/bulk/NoteUsage.h"
#include "qbclient/store/bulk/UidSelectors.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/app/base/program/Global.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/text/FormatByteSize.h"

#include <atomic>
#include <set>

namespace {

constexpr UINT kLargestPurgedPdf = 100 * 1048576;
constexpr DWORD kPurgeCommitFlags = 0x4000;

class CDefaultUserIdleHooks final : public IUserIdleHooks {};

std::atomic<IUserIdleHooks*> g_hooks{nullptr};

CString DateText(double utcDate)
{
    CString text;
    FormatDateText(UtcDateToLocal(utcDate), text);
    return text;
}
}  // namespace

void SetUserIdleHooks(IUserIdleHooks* hooks)
{
    g_hooks.store(hooks);
}

IUserIdleHooks& UserIdleHooks()
{
    static CDefaultUserIdleHooks defaults;
    IUserIdleHooks* hooks = g_hooks.load();
    return hooks ? *hooks : defaults;
}

bool IsUserIdleFor(DWORD seconds)
{
    return UserIdleHooks().GetIdleSeconds() >= seconds;
}

bool SubtractSortedUids(std::vector<UINT>& a, const std::vector<UINT>& b)
{
    auto out = a.begin();
    auto other = b.begin();
    for (auto in = a.begin(); in != a.end(); ++in) {
        while (other != b.end() && *other < *in)
            ++other;
        if (other == b.end() || *other != *in)
            *out++ = *in;
    }
    a.erase(out, a.end());
    return !a.empty();
}

// ---- the idle PIN lock ----

void CUserIdleActivityPINLock::Execute()
{
    CBlockProfiler profiler(u"CUserIdleActivityPINLock::Execute: executed in ", u"\n");
    const Global& options = Global::Instance();
    if (!CBaseController::GetOpenNoteDatabase() || options.DisablePINLock.Get() != 0 || options.LockWhenOnIdle.Get() == 0 ||
        !IsUserIdleFor(options.LockDelayPeriod.Get()) || UserIdleHooks().IsPinLocked())
        return;
    UserIdleHooks().LockForIdleTime();
}

// ---- the purge of note content ----

bool CUserIdleActivityPurgeNoteContent::SelectNotes(std::vector<UINT>& notes)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return false;
    const double threshold =
        GetCurrentUtcDate() - static_cast<double>(Global::Instance().PurgeNoteResourceThresholdDays.Get());
    QB_LOG_DEBUG(u"CUserIdleActivityPurgeNoteContent::Execute: thresholdDate: %s\n", DateText(threshold).GetString());
    CNoteUsage usage(base);
    double oldest = 0;
    if (!usage.GetOldestNoteDate(oldest))
        return false;
    QB_LOG_DEBUG(u"CUserIdleActivityPurgeNoteContent::Execute: oldestNoteDate: %s\n", DateText(oldest).GetString());
    if (oldest > threshold)
        return false;
    CNoteUidSelector selector(base);
    if (!selector.GetAllNotes(notes))
        return false;
    using Query = bool (CNoteUidSelector::*)(std::vector<UINT>&);
    const Query exclusions[] = {&CNoteUidSelector::GetLocalNotebookNotes, &CNoteUidSelector::GetOfflineNotebookNotes,
                                &CNoteUidSelector::GetPartialSyncNotes, &CNoteUidSelector::GetSyncRequiredNotes};
    for (const Query query : exclusions) {
        std::vector<UINT> kept;
        if ((selector.*query)(kept) && !SubtractSortedUids(notes, kept))
            return false;
    }
    std::vector<UINT> used;
    if (usage.GetNotesNewerThan(threshold, used) && !SubtractSortedUids(notes, used))
        return false;
    return !notes.empty();
}

void CUserIdleActivityPurgeNoteContent::Execute()
{
    CBlockProfiler profiler(u"CUserIdleActivityPurgeNoteContent::Execute: executed in ", u"\n");
    const Global& options = Global::Instance();
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base || options.EnablePurgeNoteContent.Get() == 0 ||
        !IsUserIdleFor(options.PurgeNoteContentUserIdleMinutes.Get() * 60) ||
        options.PurgeNoteResourceThresholdDays.Get() == 0)
        return;
    UserIdleHooks().FlushNoteUsage();
    std::vector<UINT> notes;
    if (!SelectNotes(notes))
        return;
    // In 64 bits: a limit of 4096 MB or more must not wrap.
    const ULONGLONG sizeLimit = static_cast<ULONGLONG>(UserIdleHooks().GetAutoDownloadLimit()) * 1048576;
    CResourceSelector::Candidates candidates;
    CResourceSelector(base).GetPurgeResources(notes, candidates, kLargestPurgedPdf);

    CTran tran(base);
    CSharedLockGuard hold(base->GetLock());
    ULONGLONG total = 0;
    std::set<UINT> purgedNotes;
    for (const auto& candidate : candidates) {
        const ULONGLONG size = static_cast<UINT>(candidate->size);
        if (candidate->full_sync && size < sizeLimit)
            continue;
        CItem* resource = tran.GetItem(candidate->resource_uid);
        // The stored data goes only when the commit below succeeds.
        if (resource && base->RemoveResourceData(*resource)) {
            total += size;
            purgedNotes.insert(candidate->note_uid);
        }
    }
    hold.Unlock();
    CString totalText;
    FormatByteSize(totalText, total, 0);
    const UINT count = static_cast<UINT>(purgedNotes.size());
    if (!tran.Commit(kPurgeCommitFlags, 0)) {
        qb::ProcessLogger().Error(u"Failed : Purged %u notes, total size=%s", count, totalText.GetString());
        return;
    }
    if (CBaseController* controller = CBaseController::Instance())
        controller->AppHooks().QueueAnalyticsEvent(u"sync_set", u"auto clear_cache", u"auto_clear_data",
                                                   static_cast<LONGLONG>(total));
    qb::ProcessLogger().Info(u"Purged %u notes, total size=%s", count, totalText.GetString());
    if (!purgedNotes.empty()) {
        CUidVector uids;
        for (const UINT uid : purgedNotes)
            uids.Insert(uid);
        CNoteUsage(base).DeleteNotes(uids);
    }
}
