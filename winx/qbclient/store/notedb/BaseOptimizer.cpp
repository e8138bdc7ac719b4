#include "qbclient/store/notedb/BaseOptimizer.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/NoteDetailsScanner.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/QBFts3.h"
#include "qbclient/store/sql/SQLiteExtras.h"
#include "qbclient/store/tables/AttrTable.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "qbclient/core/threads/Lock.h"

#include <algorithm>
#include <memory>

namespace {

// The rescan commits whenever its transaction holds more loaded data.
constexpr UINT kRescanBatchBytes = 0x2000000;

}  // namespace

void CBaseOptimizer::Progress(UINT phase, UINT index, UINT count)
{
    if (m_callback)
        m_callback->OnProgress(*this, phase, index, count);
}

std::vector<UINT> CBaseOptimizer::ListMembers(AttrDict list)
{
    std::vector<UINT> uids;
    const UINT aid = m_base.Aid(list);
    m_base.GetForwardLinks(uids, aid, aid);
    return uids;
}

bool CBaseOptimizer::Optimize(DWORD flags)
{
    if (!m_base.IsOpen())
        return false;
    if (m_callback)
        m_callback->OnStart(*this);
    bool ok = true;
    if ((flags & BASE_OPTIMIZE_SKIP_RESCAN) == 0)
        ok = RescanAllNotes() && ok;
    if ((flags & BASE_OPTIMIZE_SKIP_FULL_TEXT) == 0)
        ok = RebuildFullText() && ok;
    ok = RebuildTables(flags) && ok;
    if (m_callback)
        m_callback->OnEnd(*this);
    return ok;
}

bool CBaseOptimizer::RebuildFullText()
{
    if (!m_base.GetFts().Rebuild())
        return false;
    std::vector<UINT> notes;
    m_base.GetAllNoteUids(notes);
    bool ok = ReindexNotes(notes, false);
    std::vector<UINT> threads = ListMembers(AttrDict::ACTIVE_THREADS);
    const std::vector<UINT> deletedThreads = ListMembers(AttrDict::DELETED_THREADS);
    threads.insert(threads.end(), deletedThreads.begin(), deletedThreads.end());
    if (!threads.empty())
        ok = ReindexThreads(threads, false) && ok;
    const std::vector<UINT> messages = ListMembers(AttrDict::MESSAGES);
    if (!messages.empty())
        ok = ReindexMessages(messages, false) && ok;
    // The revision says the index is complete: a failed rebuild runs again.
    if (ok)
        ok = m_base.SetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::FTSTOKENIZERREV),
                            QBFts3_GetTokenizerRevsion());
    return ok;
}

bool CBaseOptimizer::RebuildTables(DWORD flags)
{
    struct TableStep {
        DWORD skip;
        UINT phase;
        AttrTableId table;
    };
    constexpr TableStep kTableSteps[] = {
        {BASE_OPTIMIZE_SKIP_NOTE_ATTR, 4, AttrTableId::Note},
        {BASE_OPTIMIZE_SKIP_RESOURCE_ATTR, 5, AttrTableId::Resource},
        {BASE_OPTIMIZE_SKIP_TAG_ATTR, 6, AttrTableId::Tag},
    };
    constexpr UINT kTableStepCount = 4;
    bool ok = true;
    for (const TableStep& step : kTableSteps) {
        if ((flags & step.skip) != 0)
            continue;
        Progress(step.phase, step.phase - 3, kTableStepCount);
        std::unique_ptr<CAttrTable> table = m_base.GetAttrTables().CreateTemporary(step.table);
        if (!table) {
            ok = false;
            continue;
        }
        CExclusiveLockGuard hold(m_base.GetLock());
        ok = table->CreateTable() && ok;
    }
    return ok;
}

bool CBaseOptimizer::RescanAllNotes()
{
    std::vector<UINT> notes;
    if (!m_base.GetAllNoteUids(notes))
        return true;
    CNoteDetailsUpdater updater(m_base);
    auto tran = std::make_unique<CTran>(&m_base);
    const UINT count = static_cast<UINT>(notes.size());
    for (UINT i = 0; i < count; ++i) {
        Progress(0, i, count);
        {
            CSharedLockGuard hold(&m_base.GetLock());
            if (CItem* note = tran->GetItem(notes[i]))
                updater.UpdateNoteDetails(*note);
        }
        if (tran->GetMemorySize() > kRescanBatchBytes) {
            if (!tran->Commit())
                return false;
            tran = std::make_unique<CTran>(&m_base);
        }
    }
    return tran->Commit();
}

bool CBaseOptimizer::ReindexItems(const std::vector<UINT>& uids)
{
    if (uids.empty())
        return false;
    bool ok = true;
    // Keeps the given uids found in the sorted list, in the given order.
    const auto keepFound = [&uids](const std::vector<UINT>& sorted) {
        std::vector<UINT> kept;
        for (UINT uid : uids) {
            if (std::binary_search(sorted.begin(), sorted.end(), uid))
                kept.push_back(uid);
        }
        return kept;
    };
    std::vector<UINT> notes;
    if (m_base.GetAllNoteUids(notes)) {
        const std::vector<UINT> kept = keepFound(notes);
        if (!kept.empty())
            ok = ReindexNotes(kept, true) && ok;
    }
    std::vector<UINT> messages = ListMembers(AttrDict::MESSAGES);
    if (!messages.empty()) {
        std::sort(messages.begin(), messages.end());
        ok = ReindexMessages(keepFound(messages), true) && ok;
    }
    return ok;
}

template <class ReindexItem>
bool CBaseOptimizer::ReindexEach(const std::vector<UINT>& uids, UINT phase, ReindexItem reindex)
{
    bool ok = true;
    const UINT count = static_cast<UINT>(uids.size());
    for (UINT i = 0; i < count; ++i) {
        Progress(phase, i, count);
        if (reindex(uids[i]) == CQBBase::FullTextReindex::Failed)
            ok = false;
    }
    return ok;
}

bool CBaseOptimizer::ReindexNotes(const std::vector<UINT>& uids, bool removeFirst)
{
    return ReindexEach(uids, 1, [&](UINT uid) { return m_base.ReindexNoteFullText(uid, removeFirst); });
}

bool CBaseOptimizer::ReindexMessages(const std::vector<UINT>& uids, bool removeFirst)
{
    return ReindexEach(uids, 2, [&](UINT uid) { return m_base.ReindexMessageFullText(uid, removeFirst); });
}

bool CBaseOptimizer::ReindexThreads(const std::vector<UINT>& uids, bool removeFirst)
{
    return ReindexEach(uids, 3, [&](UINT uid) { return m_base.ReindexThreadFullText(uid, removeFirst); });
}

bool CBaseOptimizer::ReindexNote(UINT uid, bool removeFirst)
{
    return m_base.ReindexNoteFullText(uid, removeFirst) == CQBBase::FullTextReindex::Written;
}

bool CBaseOptimizer::ReindexMessage(UINT uid, bool removeFirst)
{
    return m_base.ReindexMessageFullText(uid, removeFirst) == CQBBase::FullTextReindex::Written;
}

bool CBaseOptimizer::ReindexThread(UINT uid, bool removeFirst)
{
    return m_base.ReindexThreadFullText(uid, removeFirst) == CQBBase::FullTextReindex::Written;
}
