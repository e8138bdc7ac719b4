#include "qbclient/store/notedb/BaseOptimizer.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/MessageText.h"
#include "qbclient/store/notedb/NoteDetailsScanner.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/NoteTextBuilder.h"
#include "qbclient/store/search/QBFts3.h"
#include "qbclient/store/sql/SQLiteExtras.h"
#include "qbclient/store/tables/AttrTable.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "qbclient/core/threads/Lock.h"
#include "qbcrashrep/QbCrashRep.h"

#include "platform/Com.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr UINT kNameAid = 0;

// Kinds of text in the full-text index.
constexpr UINT kPlainTextKind = 1;
constexpr UINT kTitleKind = 2;
constexpr UINT kTagsKind = 3;
constexpr UINT kFileNamesKind = 4;
constexpr UINT kAppDataKind = 512;
constexpr UINT kMessageTextKind = 257;
constexpr UINT kAttachmentsKind = 258;
constexpr UINT kParticipantsKind = 259;
constexpr UINT kThreadNameKind = 260;

// The rescan commits whenever its transaction holds more loaded data.
constexpr UINT kRescanBatchBytes = 0x2000000;

// The TEXT `aid` of each target, joined.
CString JoinTargetTexts(CTran& tran, const std::vector<UINT>& targets, UINT aid, const char16_t* separator)
{
    CString text;
    for (UINT target : targets) {
        const CString piece = GetItemTextAttr(tran.GetItem(target), aid);
        if (piece.IsEmpty())
            continue;
        if (!text.IsEmpty())
            text += separator;
        text += piece;
    }
    return text;
}

// Item 9 of the crash report names the note being reindexed while it is.
class CReindexCrashInfo {
public:
    explicit CReindexCrashInfo(const GUID& guid)
    {
        CString text;
        text.Format(u"Reindexing note %s", winx::GuidToString(guid, false).GetString());
        QbCrashRepSetInfo(QBCRASHREP_INFO_LONG_OPERATION, text.GetString());
    }
    ~CReindexCrashInfo() { QbCrashRepSetInfo(QBCRASHREP_INFO_LONG_OPERATION, nullptr); }
    CReindexCrashInfo(const CReindexCrashInfo&) = delete;
    CReindexCrashInfo& operator=(const CReindexCrashInfo&) = delete;
};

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

bool CBaseOptimizer::ReindexEach(const std::vector<UINT>& uids, bool removeFirst, UINT phase,
                                 Outcome (CBaseOptimizer::*reindex)(UINT, bool))
{
    bool ok = true;
    const UINT count = static_cast<UINT>(uids.size());
    for (UINT i = 0; i < count; ++i) {
        Progress(phase, i, count);
        if ((this->*reindex)(uids[i], removeFirst) == Outcome::Failed)
            ok = false;
    }
    return ok;
}

bool CBaseOptimizer::ReindexNotes(const std::vector<UINT>& uids, bool removeFirst)
{
    return ReindexEach(uids, removeFirst, 1, &CBaseOptimizer::ReindexNoteItem);
}

bool CBaseOptimizer::ReindexMessages(const std::vector<UINT>& uids, bool removeFirst)
{
    return ReindexEach(uids, removeFirst, 2, &CBaseOptimizer::ReindexMessageItem);
}

bool CBaseOptimizer::ReindexThreads(const std::vector<UINT>& uids, bool removeFirst)
{
    return ReindexEach(uids, removeFirst, 3, &CBaseOptimizer::ReindexThreadItem);
}

CBaseOptimizer::Outcome CBaseOptimizer::WriteTexts(UINT uid, bool removeFirst, const std::vector<IndexText>& texts)
{
    CQBFts3& fts = m_base.GetFts();
    if (removeFirst)
        fts.Delete(uid, 0, true);
    bool ok = true;
    for (const IndexText& entry : texts) {
        if (!entry.text->IsEmpty())
            ok = fts.Insert(uid, entry.text->ToUtf8(), entry.kind) && ok;
    }
    return ok ? Outcome::Written : Outcome::Failed;
}

bool CBaseOptimizer::ReindexNote(UINT uid, bool removeFirst)
{
    return ReindexNoteItem(uid, removeFirst) == Outcome::Written;
}

CBaseOptimizer::Outcome CBaseOptimizer::ReindexNoteItem(UINT uid, bool removeFirst)
{
    CString title, plain, tags, files, appData;
    {
        CTran tran(&m_base);
        CSharedLockGuard hold(&m_base.GetLock());
        CItem* note = tran.GetItem(uid);
        if (!note)
            return Outcome::Missing;
        CReindexCrashInfo crashInfo(note->GetGuid());
        note->GetTextAttr(kNameAid, title);
        CNoteTextBuilder(m_base).BuildNoteText(tran, *note);
        note->GetTextAttr(m_base.Aid(AttrDict::CONTENT_PLAIN), plain);
        m_base.GetNoteCategoriesTextInTran(tran, uid, tags, kFullTextJoin);
        std::vector<UINT> resources;
        note->GetLinks(m_base.Aid(AttrDict::RESOURCE), 0x50, resources);
        files = JoinTargetTexts(tran, resources, m_base.Aid(AttrDict::FILE_NAME), kFullTextJoin);
        CQBBase::TextMap entries;
        m_base.GetItemAppData(note, entries);
        for (const auto& [key, value] : entries) {
            if (!appData.IsEmpty())
                appData += kFullTextJoin;
            appData += key;
        }
        // The transaction ends here without a commit: the rebuilt plain
        // text is for the index only.
    }
    return WriteTexts(uid, removeFirst,
                      {{kTitleKind, &title}, {kPlainTextKind, &plain}, {kTagsKind, &tags}, {kFileNamesKind, &files},
                       {kAppDataKind, &appData}});
}

bool CBaseOptimizer::ReindexMessage(UINT uid, bool removeFirst)
{
    return ReindexMessageItem(uid, removeFirst) == Outcome::Written;
}

CBaseOptimizer::Outcome CBaseOptimizer::ReindexMessageItem(UINT uid, bool removeFirst)
{
    CString text, attachments, participants;
    {
        CTran tran(&m_base);
        CSharedLockGuard hold(&m_base.GetLock());
        CItem* message = tran.GetItem(uid);
        if (!message)
            return Outcome::Missing;
        CString markup;
        message->GetTextAttr(kNameAid, markup);
        ExtractMessageText(markup, text);
        std::vector<UINT> attached;
        m_base.GetItemMessageAttachments(message, attached);
        attachments = JoinTargetTexts(tran, attached, kNameAid, u" ");
        m_base.GetMessageThreadParticipantsText(participants, tran, *message);
    }
    return WriteTexts(uid, removeFirst,
                      {{kMessageTextKind, &text}, {kAttachmentsKind, &attachments}, {kParticipantsKind, &participants}});
}

bool CBaseOptimizer::ReindexThread(UINT uid, bool removeFirst)
{
    return ReindexThreadItem(uid, removeFirst) == Outcome::Written;
}

CBaseOptimizer::Outcome CBaseOptimizer::ReindexThreadItem(UINT uid, bool removeFirst)
{
    CString name;
    {
        CTran tran(&m_base);
        CSharedLockGuard hold(&m_base.GetLock());
        CItem* thread = tran.GetItem(uid);
        if (!thread)
            return Outcome::Missing;
        thread->GetTextAttr(kNameAid, name);
    }
    return WriteTexts(uid, removeFirst, {{kThreadNameKind, &name}});
}
