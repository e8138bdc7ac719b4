#include "qbclient/search/TasIndexController.h"

#include "qbclient/search/IndexUpkeepHooks.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/QBTASFts3.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/text/Rounding.h"
#include "qbclient/core/threads/Lock.h"

#include "platform/Thread.h"

#include <algorithm>

namespace {

constexpr DWORD kWaitStepMs = 1000;
constexpr UINT kQueueAfl = 0x1050;
constexpr UINT kListenerMask = 0x803;
constexpr DWORD kTasOptionIndexing = 0x1;

bool IsTerminating()
{
    return Global::Instance().GetTerminating().IsSet();
}

CTasIndexController* Controller()
{
    return CTasIndexController::Instance();
}

}  // namespace

// ---- the worker ----

CTasReindexThread::CTasReindexThread()
{
    SetName(u"tasReindexThread");
}

CTasReindexThread::~CTasReindexThread()
{
    Stop();
}

bool CTasReindexThread::Start(CQBBase* base)
{
    QB_LOG_DEBUG(u"CTasReindexThread::Start: ");
    if (IsRunning()) {
        m_bMoreQueued = true;
        Wake();
        return true;
    }
    m_pBase = base;
    m_bMoreQueued = false;
    if (CQBSimpleThreadImpl::Start())
        return true;
    qb::ProcessLogger().LogDebug(u"CTasReindexThread::Start: can't create thread, error: %s",
                                 u"thread creation failed");
    return false;
}

bool CTasReindexThread::MustPause() const
{
    return IsStopRequested() || IsTerminating() || IndexUpkeepHooks().IsSyncActive();
}

DWORD CTasReindexThread::Run()
{
    qb::ProcessLogger().LogDebug(u"CTasReindexThread::Run: STARTING tid=%04x", GetCurrentThreadId());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    {
        CSQLiteConnectionRef connection(m_pBase.load());
        while (!IsStopRequested()) {
            if (IsTerminating())
                break;
            if (IndexUpkeepHooks().IsSyncActive()) {
                QB_LOG_DEBUG(u"CTasReindexThread::Run: waiting for sync to finish");
                WaitForStopEvent(kWaitStepMs);
                continue;
            }
            if (!Reindex() && !m_bMoreQueued.exchange(false))
                break;
            if (IsStopRequested() || IsTerminating())
                break;
            WaitForStopEvent(kWaitStepMs);
        }
    }
    qb::ProcessLogger().LogDebug(u"CTasReindexThread::Run: FINISHED tid=%04x", GetCurrentThreadId());
    return 0;
}

bool CTasReindexThread::Reindex()
{
    CQBBase* base = m_pBase;
    if (!base || !base->IsOpen())
        return false;
    const UINT queue = base->Aid(AttrDict::TASREINDEXQUEUE);
    std::vector<UINT> uids;
    base->GetLinks(queue, queue, kQueueAfl, uids);
    if (uids.empty())
        return false;
    const UINT total = static_cast<UINT>(uids.size());
    qb::ProcessLogger().Info(u"Type Ahead Search Reindexing %u notes", total);
    CString timing;
    timing.Format(u"CTasReindexThread::Reindex: %u notes executed in ", total);
    CBlockProfiler profiler(timing.GetString(), u"\n");
    Controller()->OnReindexStarting(total);
    for (size_t next = 0; next < uids.size();) {
        const size_t count = std::min<size_t>(kTasBatchSize, uids.size() - next);
        ReindexBatch(std::vector<UINT>(uids.begin() + static_cast<std::ptrdiff_t>(next),
                                       uids.begin() + static_cast<std::ptrdiff_t>(next + count)));
        next += count;
        if (MustPause())
            break;
    }
    Controller()->OnReindexFinished();
    const UINT left = base->GetLinkCount(queue, queue, kQueueAfl);
    if (left > 0)
        qb::ProcessLogger().Info(u"Finished Type Ahead Search reindexing, %u notes still in queue", left);
    else
        qb::ProcessLogger().Info(u"Finished Type Ahead Search reindexing %u notes", total);
    return true;
}

bool CTasReindexThread::ReindexBatch(const std::vector<UINT>& batch)
{
    CQBBase& base = *m_pBase.load();
    const UINT size = static_cast<UINT>(batch.size());
    CString timing;
    timing.Format(u"CTasReindexThread::ReindexBatch: %u notes executed in ", size);
    CBlockProfiler profiler(timing.GetString(), u"\n");

    // A note leaves the queue in the transaction that replaces its rows, so
    // that a batch that is killed or fails half-way leaves every note either
    // indexed anew or still queued.
    bool ok = true;
    std::vector<UINT> tried;
    {
        CSQLiteConnectionRef connection(base);
        CDBTransaction scope(connection);
        try {
            scope.Begin();
            for (const UINT uid : batch) {
                if (MustPause())
                    break;
                CSharedLockGuard hold(&base.GetLock());
                CTran tran(&base);
                // A note that no longer loads loses its rows without a word.
                CItem* note = tran.GetItem(uid);
                if (!note)
                    base.GetTasFts().RemoveNotes({uid});
                else if (!base.GetTasFts().IndexNote(*note, true, false))
                    qb::ProcessLogger().Error(u"Failed to reindex note %u for Type Ahead Search.", uid);
                tried.push_back(uid);
            }
            if (!tried.empty())
                ok = base.DequeueTasReindex(tried) && scope.Commit();
        } catch (const CDBException& error) {
            qb::ProcessLogger().Error(u"%s", error.GetText().GetString());
            ok = false;
        }
    }
    if (!ok) {
        qb::ProcessLogger().Error(
            u"Failed to add notes to the Type Ahead Search Index.. Adding them back to the Reindex Queue");
        // Rolled back: they are still queued; the links are written again in
        // case a part of the queue's change outlived the rollback.
        base.QueueForTasReindex(batch);
        tried.clear();
    } else if (!tried.empty() && tried.size() < batch.size()) {
        qb::ProcessLogger().Info(u"Type Ahead indexing has been interrupted. Adding %u notes back to the Reindex Queue",
                                 size - static_cast<UINT>(tried.size()));
    }
    Controller()->OnReindexStep(static_cast<UINT>(tried.size()));
    return ok;
}

// ---- the controller ----

CTasIndexController::CTasIndexController()
{
    qb::ProcessLogger().LogDebug(u"CTasIndexController::ctor: %08x", qb::AddressForLog(this));
    if (CBaseController* controller = CBaseController::Instance())
        m_bRegistered = controller->AddListener(this, u"TasIndexController", kListenerMask);
}

CTasIndexController::~CTasIndexController()
{
    qb::ProcessLogger().LogDebug(u"CTasIndexController::dtor: %08x", qb::AddressForLog(this));
    if (m_bRegistered) {
        if (CBaseController* controller = CBaseController::Peek())
            controller->RemoveListener(this);
    }
    m_thread.Stop();
}

bool CTasIndexController::IsEnabled()
{
    return (Global::Instance().TASOptions.Get() & kTasOptionIndexing) != 0;
}

bool CTasIndexController::IsBaseUsable() const
{
    return m_pBase && m_pBase->IsOpen() && (m_pBase->GetState() & BASE_STATE_CLOSING) == 0;
}

void CTasIndexController::OnDatabaseOpened(CQBBase& base)
{
    m_pBase = &base;
    if (!IsEnabled() || !IsBaseUsable())
        return;
    const UINT baseItem = base.GetBaseItemUid();
    const UINT revisionAid = base.Aid(AttrDict::TASFTSREV);
    if ((base.GetState() & BASE_STATE_CREATED) != 0) {
        base.SetUInt(baseItem, revisionAid, kTasIndexRevision);
        return;
    }
    if (base.GetUInt(baseItem, revisionAid) == kTasIndexRevision) {
        const UINT queue = base.Aid(AttrDict::TASREINDEXQUEUE);
        if (base.GetLinkCount(queue, queue, kQueueAfl) > 0)
            m_thread.Start(&base);
        return;
    }
    base.SetUInt(baseItem, revisionAid, kTasIndexRevision);
    m_bShowProgress = true;
    QueueAll();
}

bool CTasIndexController::ReindexAll()
{
    return IsEnabled() && IsBaseUsable() && QueueAll();
}

bool CTasIndexController::QueueAll()
{
    CQBBase& base = *m_pBase;
    std::vector<UINT> notes;
    for (const AttrDict list : {AttrDict::ACTIVE_NOTES, AttrDict::DELETED_NOTES, AttrDict::LINKED_NOTES,
                                AttrDict::DELETED_LINKED_NOTES, AttrDict::SHARED_NOTES})
        base.GetForwardLinks(notes, base.Aid(list), base.Aid(list));
    std::sort(notes.begin(), notes.end());
    if (notes.empty())
        return false;
    if (!base.QueueForTasReindex(notes)) {
        qb::ProcessLogger().Error(u"Failed to add %u notes to type ahead reindex queue, error: %s",
                                  static_cast<UINT>(notes.size()), CBaseLastError::GetErrorText().GetString());
        return false;
    }
    m_thread.Start(&base);
    return true;
}

void CTasIndexController::OnReindexStarting(UINT total)
{
    const bool show = m_bShowProgress.exchange(false);
    QB_LOG_DEBUG(u"CTasIndexController::OnReindexStarting: total: %u notes to reindex. Show Progress = %i", total,
                 show ? 1 : 0);
    m_nDone = 0;
    m_nTotal = total;
    if (show && total > kTasProgressDialogMinimum)
        IndexUpkeepHooks().StartTASReindexProgressDialog();
}

void CTasIndexController::OnReindexStep(UINT count)
{
    m_nDone += count;
    QB_LOG_DEBUG(u"CTasIndexController::OnReindexStep: done %u of %u ", m_nDone.load(), m_nTotal.load());
}

void CTasIndexController::OnReindexFinished()
{
    QB_LOG_DEBUG(u"CTasIndexController::OnReindexFinished: ");
    m_nDone = m_nTotal.load();
}

UINT CTasIndexController::GetProgressPercent() const
{
    const UINT total = m_nTotal;
    if (total == 0)
        return 100;
    const double percent = static_cast<double>(m_nDone.load()) * 100.0 / total;
    return static_cast<UINT>(RoundHalfDown(LinearMapClamped(percent, 0, 100, 0, 100)));
}

void CTasIndexController::OnBaseClosing()
{
    m_thread.Stop();
    m_pBase = nullptr;
}

void CTasIndexController::WaitForWorker()
{
    while (m_thread.IsRunning())
        Sleep(10);
}
