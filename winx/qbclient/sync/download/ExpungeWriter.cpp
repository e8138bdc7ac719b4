#include "qbclient/sync/download/ExpungeWriter.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/text/FormatByteSize.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/GroupspaceLoaders.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"

#include <cfloat>

namespace qbsync {

namespace {

constexpr UINT kNameLogLimit = 40;
constexpr UINT kNoteToNotebookAfl = 0x60;
constexpr UINT kContainerForwardAfl = 0x50;
constexpr UINT kSpaceNotebookFlag = 0x2;

const char16_t* Noun(size_t count, const char16_t* one, const char16_t* many)
{
    return count == 1 ? one : many;
}

bool HasMembers(CQBBase& base, std::initializer_list<AttrDict> lists)
{
    for (AttrDict list : lists) {
        if (base.GetForwardLinkCount(base.Aid(list), base.Aid(list)) != 0)
            return true;
    }
    return false;
}

bool IsMember(CQBBase& base, const CItem& item, AttrDict list)
{
    return ItemIsInList(&item, base.Aid(list), base.Aid(list));
}

}  // namespace

CSyncExpungeWriterTask::CSyncExpungeWriterTask(CQBBase* base, void* context, int scope)
    : CSyncBaseWriterTask(base, context, u"expungeWriterTask"), m_scope(scope)
{
}

UINT CSyncExpungeWriterTask::GetItemCount() const
{
    return static_cast<UINT>(m_workspaces.size() + m_groupspaces.size() + m_notebooks.size() + m_notes.size() +
                             m_tags.size() + m_searches.size() + m_linkedNotebooks.size());
}

bool CSyncExpungeWriterTask::Execute()
{
    SyncLogDebug(u"CSyncExpungeWriterTask::Execute: %u item(s)\n", GetItemCount());
    try {
        ExpungeItems();
        return true;
    } catch (const CSyncException&) {
        return false;
    }
}

void CSyncExpungeWriterTask::ExpungeItems()
{
    const UINT total = GetItemCount();
    CString prefix;
    prefix.Format(u"CSyncExpungeWriterTask::ExpungeItems: %u item(s) expunged in ", total);
    CBlockProfile profile(prefix, u"\n");
    if (total == 0)
        return;
    CQBBase& base = *m_pBase;
    m_guidsToClear.clear();
    CTran tran(m_pBase);

    // Each kind, unless its local list is empty (its progress then counts
    // at once).
    const auto expungeKind = [&](const std::set<std::string>& guids, bool hasLocal, const CString& line,
                                 auto&& expungeOne) {
        if (guids.empty())
            return;
        if (!hasLocal) {
            SyncProgressStep(static_cast<unsigned>(guids.size()));
            return;
        }
        SyncLogInfo(u"%s", line.GetString());
        for (const std::string& guid : guids) {
            expungeOne(guid);
            SyncProgressStep(1);
        }
    };
    CString line;
    line.Format(u"Expunging %u %s%s", static_cast<UINT>(m_notebooks.size()), NotebookWord().GetString(),
                Noun(m_notebooks.size(), u"notebook", u"notebooks"));
    expungeKind(m_notebooks, !m_notebooks.empty() && HasLocalNotebooks(), line,
                [&](const std::string& guid) { ExpungeNotebook(tran, guid); });
    line.Format(u"Expunging %u %s", static_cast<UINT>(m_notes.size()), Noun(m_notes.size(), u"note", u"notes"));
    expungeKind(m_notes,
                HasMembers(base, {AttrDict::ACTIVE_NOTES, AttrDict::DELETED_NOTES, AttrDict::LINKED_NOTES,
                                  AttrDict::DELETED_LINKED_NOTES, AttrDict::SHARED_NOTES}),
                line, [&](const std::string& guid) { ExpungeNote(tran, guid); });
    line.Format(u"Expunging %u %s", static_cast<UINT>(m_tags.size()), Noun(m_tags.size(), u"tag", u"tags"));
    expungeKind(m_tags, HasMembers(base, {AttrDict::CATEGORIES}), line,
                [&](const std::string& guid) { ExpungeTag(tran, guid); });
    line.Format(u"Expunging %u %s", static_cast<UINT>(m_searches.size()),
                Noun(m_searches.size(), u"saved search", u"saved searches"));
    expungeKind(m_searches, HasMembers(base, {AttrDict::SAVED_SEARCHES}), line,
                [&](const std::string& guid) { ExpungeSearch(tran, guid); });
    line.Format(u"Expunging %u linked %s", static_cast<UINT>(m_linkedNotebooks.size()),
                Noun(m_linkedNotebooks.size(), u"notebook", u"notebooks"));
    expungeKind(m_linkedNotebooks, HasMembers(base, {AttrDict::LINKED_NOTEBOOKS}), line,
                [&](const std::string& guid) { ExpungeLinkedNotebook(tran, guid); });
    line.Format(u"Expunging %u %s", static_cast<UINT>(m_workspaces.size()),
                Noun(m_workspaces.size(), u"workspace", u"workspaces"));
    expungeKind(m_workspaces, HasMembers(base, {AttrDict::WORKSPACES}), line,
                [&](const std::string& guid) { ExpungeWorkspace(tran, guid, false); });
    line.Format(u"Expunging %u %s", static_cast<UINT>(m_groupspaces.size()),
                Noun(m_groupspaces.size(), u"groupspace", u"groupspaces"));
    expungeKind(m_groupspaces, HasMembers(base, {AttrDict::GROUPSPACES}), line,
                [&](const std::string& guid) { ExpungeGroupspace(tran, guid, false); });

    if (!Commit(tran, u"expungeWriterTask", 0))
        throw CSyncException(SYNC_EXCEPTION_WRITE_FAILED);
    base.DeleteExpungeRecords(m_guidsToClear);
}

CItem* CSyncExpungeWriterTask::FindItem(CTran& tran, const std::string& guid)
{
    const GUID id = ParseGuid(guid);
    return id == GUID_NULL ? nullptr : tran.GetItemByGuid(id);
}

CString CSyncExpungeWriterTask::LogName(CTran& tran, UINT uid)
{
    CString name;
    m_pBase->GetItemNameInTran(tran, uid, name, true);
    return TruncateWithEllipsis(name, kNameLogLimit);
}

void CSyncExpungeWriterTask::CountNotes(CTran& tran, UINT notebook, UINT& count, ULONGLONG& bytes)
{
    std::vector<UINT> notes;
    GetItemLinkAttr(tran.GetItem(notebook), m_pBase->Aid(AttrDict::NOTEBOOK), kNoteToNotebookAfl, notes);
    count = static_cast<UINT>(notes.size());
    bytes = 0;
    for (UINT note : notes)
        bytes += m_pBase->GetNoteSizeInTran(tran, note);
}

UINT CSyncExpungeWriterTask::UnsyncedNotesTarget(CTran& tran, UINT expunged)
{
    CQBBase& base = *m_pBase;
    const UINT defaultNotebook = base.GetDefaultNotebook(false);
    if (defaultNotebook != expunged)
        return defaultNotebook;
    // The oldest other notebook that is not a space notebook.
    std::vector<UINT> notebooks;
    base.GetListMembersInTran(tran, notebooks, base.Aid(AttrDict::NOTEBOOKS));
    UINT target = 0;
    double oldest = DBL_MAX;
    for (UINT uid : notebooks) {
        if (uid == expunged || (base.GetNotebookTypeFlags(uid) & kSpaceNotebookFlag))
            continue;
        const double created = base.GetDateInTran(tran, uid, base.Aid(AttrDict::DATE_CREATED));
        if (created != 0 && created < oldest) {
            oldest = created;
            target = uid;
        }
    }
    return target;
}

void CSyncExpungeWriterTask::MoveUnsyncedNotes(CTran& tran, UINT notebook, UINT target)
{
    std::vector<UINT> notes;
    GetItemLinkAttr(tran.GetItem(notebook), m_pBase->Aid(AttrDict::NOTEBOOK), kNoteToNotebookAfl, notes);
    for (UINT uid : notes) {
        CItem* note = tran.GetItem(uid);
        if (note && note->HasNullGuid())
            m_pBase->MoveNoteToNotebook(tran, note, target, nullptr);
    }
}

void CSyncExpungeWriterTask::ExpungeNotebook(CTran& tran, const std::string& guid)
{
    SyncLogDebug(u"CSyncExpungeWriterTask::ExpungeNotebook: guid={%S}\n", guid.c_str());
    CSharedLockGuard hold(&m_pBase->GetLock());
    CItem* item = FindItem(tran, guid);
    if (!item)
        return;
    if (!IsMember(*m_pBase, *item, AttrDict::NOTEBOOKS)) {
        SyncLogInfo(u"Expunged notebook %S is not a local notebook; left", guid.c_str());
        return;
    }
    const UINT notebook = item->GetUid();
    const CString name = LogName(tran, notebook);
    const UINT target = UnsyncedNotesTarget(tran, notebook);
    if (target != 0 && target != notebook)
        MoveUnsyncedNotes(tran, notebook, target);
    UINT count = 0;
    ULONGLONG bytes = 0;
    CountNotes(tran, notebook, count, bytes);
    // A notebook of a groupspace takes its groupspace records with it.
    const bool inGroupspace = m_pBase->GetNotebookGroupspaceInTran(tran, notebook, false) != 0;
    if (inGroupspace)
        DeleteGroupspaceRecords(tran, notebook);
    std::vector<UINT> deleted;
    if (!m_pBase->DeleteNotebookWithNotesInTran(tran, notebook, &deleted))
        return;
    if (inGroupspace) {
        for (UINT uid : deleted) {
            GUID itemGuid = GUID_NULL;
            if (m_pBase->GetItemGuid(uid, itemGuid) && itemGuid != GUID_NULL)
                m_guidsToClear.push_back(itemGuid);
        }
    }
    CString size;
    SyncLogInfo(u"Expunged local notebook \"%s\"", name.GetString());
    SyncLogInfo(u"* notes: %u %s", count, FormatByteSize(size, bytes, 0).GetString());
}

void CSyncExpungeWriterTask::DeleteGroupspaceRecords(CTran& tran, UINT notebook)
{
    CNotebookGroupspaceNotebookLoader::NotebookGroupspaceNotebookInfo notebookRecord;
    if (CNotebookGroupspaceNotebookLoader(m_pBase).LoadByNotebook(notebook, notebookRecord) && notebookRecord.uid != 0)
        (void)m_pBase->DeleteItem(tran, notebookRecord.uid, nullptr);
    CNoteGroupspaceNoteLoader::NoteVector noteRecords;
    CNoteGroupspaceNoteLoader(m_pBase).LoadByNotebook(notebook, noteRecords);
    for (const auto& record : noteRecords)
        (void)m_pBase->DeleteItem(tran, record->uid, nullptr);
}

void CSyncExpungeWriterTask::ExpungeNote(CTran& tran, const std::string& guid)
{
    SyncLogDebug(u"CSyncExpungeWriterTask::ExpungeNote: guid={%S}\n", guid.c_str());
    CSharedLockGuard hold(&m_pBase->GetLock());
    CItem* note = FindItem(tran, guid);
    if (!note)
        return;
    CQBBase& base = *m_pBase;
    const bool trashed = IsMember(base, *note, AttrDict::DELETED_NOTES) || IsMember(base, *note, AttrDict::DELETED_LINKED_NOTES);
    if (!trashed && !IsMember(base, *note, AttrDict::ACTIVE_NOTES) && !IsMember(base, *note, AttrDict::LINKED_NOTES) &&
        !IsMember(base, *note, AttrDict::SHARED_NOTES)) {
        SyncLogInfo(u"Expunged note %S is not a local note; left", guid.c_str());
        return;
    }
    if (m_scope != 0 && m_scope != -1) {
        const UINT notebook = GetFirstItemLink(note, base.Aid(trashed ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK), 0x90);
        if (notebook != static_cast<UINT>(m_scope))
            return;
    }
    const CString name = LogName(tran, note->GetUid());
    if (!tran.KillItem(note))
        return;
    // The note's record in a groupspace goes with it, and so does the
    // expunge-log row its deletion would leave.
    CNoteGroupspaceNoteLoader::NoteGroupspaceNoteInfo record(0);
    if (CNoteGroupspaceNoteLoader(m_pBase).LoadByNoteGuid(ParseGuid(guid), record) && record.uid != 0) {
        (void)base.DeleteItem(tran, record.uid, nullptr);
        m_guidsToClear.push_back(ParseGuid(guid));
    }
    SyncLogInfo(u"Expunged local note \"%s\"", name.GetString());
}

void CSyncExpungeWriterTask::ExpungeTag(CTran& tran, const std::string& guid)
{
    SyncLogDebug(u"CSyncExpungeWriterTask::ExpungeTag: guid={%S}\n", guid.c_str());
    CSharedLockGuard hold(&m_pBase->GetLock());
    CItem* tag = FindItem(tran, guid);
    if (!tag)
        return;
    if (!IsMember(*m_pBase, *tag, AttrDict::CATEGORIES) && !IsMember(*m_pBase, *tag, AttrDict::LINKED_TAGS)) {
        SyncLogInfo(u"Expunged tag %S is not a local tag; left", guid.c_str());
        return;
    }
    const CString name = LogName(tran, tag->GetUid());
    if (tran.KillItem(tag))
        SyncLogInfo(u"Expunged local tag \"%s\"", name.GetString());
}

void CSyncExpungeWriterTask::ExpungeSearch(CTran& tran, const std::string& guid)
{
    SyncLogDebug(u"CSyncExpungeWriterTask::ExpungeSearch: guid={%S}\n", guid.c_str());
    CSharedLockGuard hold(&m_pBase->GetLock());
    CItem* search = FindItem(tran, guid);
    if (!search)
        return;
    if (!IsMember(*m_pBase, *search, AttrDict::SAVED_SEARCHES)) {
        SyncLogInfo(u"Expunged saved search %S is not a local saved search; left", guid.c_str());
        return;
    }
    const CString name = LogName(tran, search->GetUid());
    if (tran.KillItem(search))
        SyncLogInfo(u"Expunged local search \"%s\"", name.GetString());
}

void CSyncExpungeWriterTask::ExpungeLinkedNotebook(CTran& tran, const std::string& guid)
{
    SyncLogDebug(u"CSyncExpungeWriterTask::ExpungeLinkedNotebook: guid={%S}\n", guid.c_str());
    CSharedLockGuard hold(&m_pBase->GetLock());
    CItem* item = FindItem(tran, guid);
    if (!item || !IsMember(*m_pBase, *item, AttrDict::LINKED_NOTEBOOKS))
        return;
    const UINT notebook = item->GetUid();
    const CString name = LogName(tran, notebook);
    UINT count = 0;
    ULONGLONG bytes = 0;
    CountNotes(tran, notebook, count, bytes);
    std::vector<UINT> deleted;
    if (!m_pBase->DeleteLinkedNotebook(tran, notebook, &deleted))
        return;
    CString size;
    SyncLogInfo(u"Expunged linked notebook \"%s\"", name.GetString());
    SyncLogInfo(u"* notes: %u %s", count, FormatByteSize(size, bytes, 0).GetString());
}

void CSyncExpungeWriterTask::ExpungeWorkspace(CTran& tran, const std::string& guid, bool business)
{
    SyncLogDebug(u"CSyncExpungeWriterTask::ExpungeWorkspace: guid={%S}\n", guid.c_str());
    CSharedLockGuard hold(&m_pBase->GetLock());
    CItem* workspace = FindItem(tran, guid);
    if (!workspace)
        return;
    CQBBase& base = *m_pBase;
    if (!IsMember(base, *workspace, AttrDict::WORKSPACES) && !IsMember(base, *workspace, AttrDict::DISCOVERABLEWORKSPACES))
        return;
    const UINT uid = workspace->GetUid();
    const UINT notebooks = GetItemLinkCount(workspace, base.Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), kContainerForwardAfl);
    const CString name = LogName(tran, uid);
    std::vector<UINT> deleted;
    if (!base.DeleteItem(tran, uid, &deleted))
        return;
    SyncLogInfo(u"Expunged %s workspace \"%s\"", business ? u"business " : u"", name.GetString());
    if (notebooks != 0)
        SyncLogInfo(u"* remaining notebooks no longer in this workspace: %u", notebooks);
}

void CSyncExpungeWriterTask::ExpungeGroupspace(CTran& tran, const std::string& guid, bool business)
{
    SyncLogDebug(u"CSyncExpungeWriterTask::ExpungeGroupspace: guid={%S}\n", guid.c_str());
    CSharedLockGuard hold(&m_pBase->GetLock());
    CItem* groupspace = FindItem(tran, guid);
    if (!groupspace)
        return;
    CQBBase& base = *m_pBase;
    const UINT uid = groupspace->GetUid();
    std::vector<UINT> notebooks;
    GetItemLinkAttr(groupspace, base.Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), kContainerForwardAfl, notebooks);
    std::vector<GUID> notebookGuids;
    for (UINT notebook : notebooks) {
        GUID notebookGuid = GUID_NULL;
        if (base.GetItemGuid(notebook, notebookGuid) && notebookGuid != GUID_NULL)
            notebookGuids.push_back(notebookGuid);
        std::vector<UINT> deleted;
        const bool removed = business ? base.DeleteLinkedNotebook(tran, notebook, &deleted)
                                      : base.DeleteNotebookWithNotesInTran(tran, notebook, &deleted);
        if (!removed) {
            SyncLogError(business ? u"Could not delete groupspace linked notebook \"%s\" (%u), error: %s"
                                  : u"Could not delete groupspace notebook \"%s\" (%u), error: %s",
                         LogName(tran, notebook).GetString(), notebook,
                         GetBaseErrorName(CBaseLastError::GetError()).GetString());
            return;
        }
    }
    const CString name = LogName(tran, uid);
    std::vector<UINT> deleted;
    const bool member = IsMember(base, *groupspace, AttrDict::GROUPSPACES) ||
                        IsMember(base, *groupspace, AttrDict::DISCOVERABLEGROUPSPACES);
    if (!member || !base.DeleteItem(tran, uid, &deleted)) {
        SyncLogError(u"Could not delete groupspace %u, error: %s", uid,
                     GetBaseErrorName(CBaseLastError::GetError()).GetString());
        return;
    }
    base.DeleteExpungeRecords(notebookGuids);
    SyncLogInfo(u"Expunged %s groupspace \"%s\"", business ? u"business " : u"", name.GetString());
}

bool CSyncExpungeWriterTask::HasLocalNotebooks()
{
    return HasMembers(*m_pBase, {AttrDict::NOTEBOOKS});
}

// ---- CSyncBusinessExpungeWriterTask ---------------------------------------------

namespace {

constexpr UINT kDefaultBusinessNotebookFlag = 0x1000000;

}  // namespace

CSyncBusinessExpungeWriterTask::CSyncBusinessExpungeWriterTask(CQBBase* base, void* context)
    : CSyncExpungeWriterTask(base, context, -1)
{
}

const std::map<std::string, UINT>& CSyncBusinessExpungeWriterTask::BusinessNotebooks()
{
    if (!m_businessNotebooks.empty())
        return m_businessNotebooks;
    CQBBase& base = *m_pBase;
    const UINT businessId = base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::BUSINESS_ID));
    std::vector<UINT> notebooks;
    base.GetForwardLinks(notebooks, base.Aid(AttrDict::LINKED_NOTEBOOKS), base.Aid(AttrDict::LINKED_NOTEBOOKS));
    for (UINT uid : notebooks) {
        if (businessId == 0 || base.GetLinkedNotebookBusinessId(uid) != businessId)
            continue;
        GUID shared = GUID_NULL;
        if (base.GetGuid(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) && shared != GUID_NULL)
            m_businessNotebooks[GuidToStdString(shared)] = uid;
    }
    return m_businessNotebooks;
}

bool CSyncBusinessExpungeWriterTask::HasLocalNotebooks()
{
    return !BusinessNotebooks().empty();
}

void CSyncBusinessExpungeWriterTask::ExpungeNotebook(CTran& tran, const std::string& guid)
{
    SyncLogDebug(u"CSyncBusinessExpungeWriterTask::ExpungeNotebook: guid={%S}\n", guid.c_str());
    CSharedLockGuard hold(&m_pBase->GetLock());
    CQBBase& base = *m_pBase;
    const auto& notebooks = BusinessNotebooks();
    const auto found = notebooks.find(ParseGuid(guid) == GUID_NULL ? guid : GuidToStdString(ParseGuid(guid)));
    if (found == notebooks.end() || !tran.GetItem(found->second))
        return;
    const UINT notebook = found->second;
    // Never-synced notes move to the default business notebook.
    std::vector<UINT> linked;
    base.GetForwardLinks(linked, base.Aid(AttrDict::LINKED_NOTEBOOKS), base.Aid(AttrDict::LINKED_NOTEBOOKS));
    for (UINT uid : linked) {
        if (uid != notebook && (base.GetFlags(uid, base.Aid(AttrDict::FLAGS)) & kDefaultBusinessNotebookFlag)) {
            MoveUnsyncedNotes(tran, notebook, uid);
            break;
        }
    }
    const CString name = LogName(tran, notebook);
    std::vector<UINT> deleted;
    if (base.DeleteLinkedNotebook(tran, notebook, &deleted))
        SyncLogInfo(u"Expunged business notebook \"%s\"", name.GetString());
}

}  // namespace qbsync
