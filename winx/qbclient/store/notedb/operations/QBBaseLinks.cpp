// CQBBase: the read side of links: generic link reads in the caller's
// transaction, and the relations asked for by meaning: the notebook that
// holds an item, groupspaces, the last used items, a notebook's notes and
// resources, a note's resources, shared note, shard and tags, and a
// message's attachments, thread and participants.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/search/NameCompare.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"

#include <algorithm>

namespace {

constexpr UINT kManyAfl = 0x50;         // the many side seen from the one
constexpr UINT kOneAfl = 0xA0;          // its reverse
constexpr UINT kForwardOneAfl = 0x90;   // the notebook of a note, the thread of a message
constexpr UINT kReverseOneAfl = 0x60;   // the notes of a notebook
constexpr UINT kManyToManyAfl = 0xD0;   // a note's tags, a thread's participants
constexpr UINT kIndexedLinkAfl = 0x10;  // plain forward link with an index
constexpr UINT kBackingNotebook = 0x4000000;

constexpr UINT IndexedAfl(UINT index, UINT lowFlags)
{
    return (index << 16) + lowFlags;
}

}  // namespace

// ---- generic reads in the caller's transaction ----

bool CQBBase::GetLinksInTran(CTran& tran, UINT uid, UINT aid, UINT afl, std::vector<UINT>& uids)
{
    CItem* item = LoadInTran(tran, uid);
    return item && GetItemLinkAttr(item, aid, afl, uids);
}

bool CQBBase::GetForwardLinksInTran(CTran& tran, std::vector<UINT>& uids, UINT uid, UINT aid)
{
    return GetLinksInTran(tran, uid, aid, kManyAfl, uids);
}

bool CQBBase::GetListMembersInTran(CTran& tran, std::vector<UINT>& uids, UINT list)
{
    return GetLinksInTran(tran, list, list, kManyAfl, uids);
}

UINT CQBBase::GetFirstLinkInTran(CTran& tran, UINT uid, UINT aid, UINT afl)
{
    return GetFirstItemLink(LoadInTran(tran, uid), aid, afl);
}

UINT CQBBase::GetLinkCountInTran(CTran& tran, UINT uid, UINT aid, UINT afl)
{
    return GetItemLinkCount(LoadInTran(tran, uid), aid, afl);
}

UINT CQBBase::GetListMemberCountInTran(CTran& tran, UINT list)
{
    return GetLinkCountInTran(tran, list, list, kManyAfl);
}

// ---- owner and notebook ----

UINT CQBBase::GetOwningNotebook(UINT uid)
{
    if (uid == 0)
        return 0;
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    if (IsInList(uid, Aid(AttrDict::NOTEBOOKS)))
        return uid;
    if (IsInList(uid, Aid(AttrDict::RESOURCES))) {
        uid = GetResourceNote(uid);
        if (uid == 0)
            return 0;
    }
    return IsNote(uid) ? GetNoteNotebook(uid) : 0;
}

UINT CQBBase::GetOwningNotebookInTran(CTran& tran, UINT uid)
{
    CItem* item = uid ? LoadInTran(tran, uid) : nullptr;
    if (!item)
        return 0;
    if (ItemIsNotebook(item))
        return uid;
    if (ItemIsInList(item, Aid(AttrDict::RESOURCES), Aid(AttrDict::RESOURCES))) {
        item = LoadInTran(tran, GetFirstItemLink(item, Aid(AttrDict::RESOURCE), kOneAfl));
        if (!item)
            return 0;
    }
    const bool isNote = ItemIsActiveNote(item) || ItemIsDeletedNote(item) || ItemIsLinkedNote(item) ||
                        ItemIsDeletedLinkedNote(item) || ItemIsSharedNote(item);
    return isNote ? GetItemNoteNotebook(item) : 0;
}

UINT CQBBase::GetItemNoteNotebook(const CItem* note)
{
    const bool trashed = ItemIsDeletedNote(note) || ItemIsDeletedLinkedNote(note);
    return GetFirstItemLink(note, Aid(trashed ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK), kForwardOneAfl);
}

UINT CQBBase::GetNoteNotebookInTran(CTran& tran, UINT note)
{
    return GetItemNoteNotebook(LoadInTran(tran, note));
}

bool CQBBase::GetNoteNotebookName(UINT note, CString& name)
{
    const UINT notebook = GetNoteNotebook(note);
    name.Empty();
    return notebook != 0 && GetItemName(notebook, name, false);
}

bool CQBBase::GetNoteNotebookNameInTran(CTran& tran, UINT note, CString& name)
{
    const UINT notebook = GetNoteNotebookInTran(tran, note);
    name.Empty();
    return notebook != 0 && GetItemNameInTran(tran, notebook, name, false);
}

// ---- groupspaces ----

UINT CQBBase::GetItemNotebookGroupspace(const CItem* notebook, bool includeDiscoverable)
{
    const UINT groupspace = GetFirstItemLink(notebook, Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), kOneAfl);
    if (groupspace != 0 && !includeDiscoverable && IsDiscoverableGroupspace(groupspace))
        return 0;
    return groupspace;
}

UINT CQBBase::GetNotebookGroupspace(UINT notebook, bool includeDiscoverable)
{
    const UINT groupspace = GetFirstLink(notebook, Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), kOneAfl);
    if (groupspace != 0 && !includeDiscoverable && IsDiscoverableGroupspace(groupspace))
        return 0;
    return groupspace;
}

UINT CQBBase::GetNotebookGroupspaceInTran(CTran& tran, UINT notebook, bool includeDiscoverable)
{
    return GetItemNotebookGroupspace(LoadInTran(tran, notebook), includeDiscoverable);
}

void CQBBase::GetNotebookGroupspaceName(CString& name, UINT notebook, bool includeDiscoverable)
{
    name.Empty();
    if (const UINT groupspace = GetNotebookGroupspace(notebook, includeDiscoverable))
        GetItemName(groupspace, name, false);
}

void CQBBase::GetNotebookGroupspaceNameInTran(CString& name, CTran& tran, UINT notebook, bool includeDiscoverable)
{
    name.Empty();
    if (const UINT groupspace = GetNotebookGroupspaceInTran(tran, notebook, includeDiscoverable))
        GetItemNameInTran(tran, groupspace, name, true);
}

bool CQBBase::GetGroupspaceNotes(UINT groupspace, std::vector<UINT>& notes)
{
    std::vector<UINT> notebooks;
    if (!CBase::GetLinks(groupspace, Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), kManyAfl, notebooks))
        return false;
    for (UINT notebook : notebooks)
        CBase::GetLinks(notebook, Aid(AttrDict::NOTEBOOK), kReverseOneAfl, notes);
    std::sort(notes.begin(), notes.end());
    return !notes.empty();
}

// ---- the groupspaces' backing notebook and the last used items ----

UINT CQBBase::GetGroupspacesBackingNotebook()
{
    std::vector<UINT> notebooks;
    GetForwardLinks(notebooks, Aid(AttrDict::NOTEBOOKS), Aid(AttrDict::NOTEBOOKS));
    return account::FirstWithFlag(*this, notebooks, kBackingNotebook);
}

UINT CQBBase::GetGroupspacesBackingBusinessNotebook()
{
    std::vector<UINT> notebooks;
    GetBusinessLinkedNotebooks(notebooks);
    return account::FirstWithFlag(*this, notebooks, kBackingNotebook);
}

// The first member of the list that loads into the transaction with the
// backing bit in its FLAGS.
static UINT BackingMemberInTran(CQBBase& base, CTran& tran, AttrDict list)
{
    std::vector<UINT> members;
    base.GetListMembersInTran(tran, members, base.Aid(list));
    for (UINT uid : members) {
        CItem* notebook = tran.GetItem(uid);
        if (notebook && (GetItemUIntAttr(notebook, base.Aid(AttrDict::FLAGS)) & kBackingNotebook) != 0)
            return uid;
    }
    return 0;
}

UINT CQBBase::GetGroupspacesBackingNotebookInTran(CTran& tran)
{
    CReadHold hold(*this);
    return hold.Held() ? BackingMemberInTran(*this, tran, AttrDict::NOTEBOOKS) : 0;
}

UINT CQBBase::GetGroupspacesBackingLinkedNotebookInTran(CTran& tran)
{
    CReadHold hold(*this);
    return hold.Held() ? BackingMemberInTran(*this, tran, AttrDict::LINKED_NOTEBOOKS) : 0;
}

bool CQBBase::IsLastModeBusiness()
{
    const UINT base = GetBaseItemUid();
    return base == 0 || GetUInt(base, Aid(AttrDict::LASTMODE)) != 0;
}

UINT CQBBase::GetLastNote(UINT mode)
{
    const UINT base = GetBaseItemUid();
    if (base == 0)
        return 0;
    const UINT note = GetFirstLink(base, Aid(AttrDict::LASTNOTE), IndexedAfl(mode, kIndexedLinkAfl));
    return note != 0 && IsNote(note) ? note : 0;
}

UINT CQBBase::GetLastNotebook(UINT mode)
{
    const UINT base = GetBaseItemUid();
    if (base == 0)
        return 0;
    const UINT notebook = GetFirstLink(base, Aid(AttrDict::LASTNOTEBOOK), IndexedAfl(mode, kIndexedLinkAfl));
    if (notebook == 0)
        return 0;
    if (mode == 0)
        return IsNonBusinessNotebook(notebook) ? notebook : 0;
    if (mode == 1)
        return IsBusinessNotebook(notebook) ? notebook : 0;
    return notebook;
}

// ---- notebook contents and the resources of a note ----

bool CQBBase::GetNotebookNotesAndResources(UINT notebook, std::vector<UINT>& uids)
{
    std::vector<UINT> notes;
    CBase::GetLinks(notebook, Aid(AttrDict::NOTEBOOK), kReverseOneAfl, notes);
    CBase::GetLinks(notebook, Aid(AttrDict::NOTEBOOKOLD), kReverseOneAfl, notes);
    uids.insert(uids.end(), notes.begin(), notes.end());
    for (UINT note : notes)
        CBase::GetLinks(note, Aid(AttrDict::RESOURCE), kManyAfl, uids);
    std::sort(uids.begin(), uids.end());
    return !uids.empty();
}

bool CQBBase::GetNoteResources(UINT note, std::vector<UINT>& resources)
{
    return CBase::GetLinks(note, Aid(AttrDict::RESOURCE), kManyAfl, resources);
}

bool CQBBase::GetNoteResourcesInTran(CTran& tran, UINT note, std::vector<UINT>& resources)
{
    return GetLinksInTran(tran, note, Aid(AttrDict::RESOURCE), kManyAfl, resources);
}

// Equal ignoring case, letter by letter.
static bool EqualIgnoringCase(const CString& a, const char16_t* b)
{
    return a.CompareNoCase(b) == 0;
}

UINT CQBBase::FindNoteResourceByName(UINT note, const char16_t* name)
{
    if (!name)
        return 0;
    std::vector<UINT> resources;
    GetNoteResources(note, resources);
    for (UINT resource : resources) {
        const CString resourceName = GetItemNameString(resource, false);
        if (!resourceName.IsEmpty() && EqualIgnoringCase(resourceName, name))
            return resource;
    }
    return 0;
}

CItem* CQBBase::FindNoteResourceByNameInTran(CTran& tran, const CItem& note, const char16_t* name)
{
    if (!name)
        return nullptr;
    CReadHold hold(*this);
    if (!hold.Held())
        return nullptr;
    std::vector<UINT> resources;
    GetItemLinkAttr(&note, Aid(AttrDict::RESOURCE), kManyAfl, resources);
    for (UINT uid : resources) {
        CItem* resource = tran.GetItem(uid);
        const CString resourceName = GetLoadedItemNameString(resource, false);
        if (resource && !resourceName.IsEmpty() && EqualIgnoringCase(resourceName, name))
            return resource;
    }
    return nullptr;
}

bool CQBBase::GetPartialSyncResources(UINT note, std::vector<UINT>& resources)
{
    const size_t before = resources.size();
    QueryUidsOf(u"SELECT R.uid FROM note_attr AS N INNER JOIN resource_attr AS R ON R.note = N.uid AND "
                u"R.partial_sync = 1 WHERE N.uid == %u",
                note, &resources);
    return resources.size() > before;
}

// ---- shared note, shard and user ----

UINT CQBBase::GetNoteSharedNote(UINT note)
{
    return GetFirstLink(note, Aid(AttrDict::NOTE_SHAREDNOTE), kOneAfl);
}

UINT CQBBase::GetItemNoteSharedNote(const CItem* note)
{
    return GetFirstItemLink(note, Aid(AttrDict::NOTE_SHAREDNOTE), kOneAfl);
}

bool CQBBase::GetNoteShardAndUser(UINT note, CString& shard, UINT& userId)
{
    // The same reads through a transaction that is never committed.
    CReadHold hold(*this);
    CTran tran(this);
    if (hold.Held())
        return GetNoteShardAndUserInTran(tran, note, shard, userId);
    shard.Empty();
    userId = 0;
    return false;
}

bool CQBBase::GetNoteShardAndUserInTran(CTran& tran, UINT note, CString& shard, UINT& userId)
{
    shard.Empty();
    userId = 0;
    CItem* item = LoadInTran(tran, note);
    if (ItemIsLinkedNote(item) || ItemIsDeletedLinkedNote(item)) {
        const UINT notebook = GetItemNoteNotebook(item);
        return notebook != 0 && GetNotebookShardAndUserInTran(tran, notebook, shard, userId);
    }
    if (ItemIsSharedNote(item)) {
        shard = GetItemTextAttr(item, Aid(AttrDict::SHAREDNOTE_SHARDID));
        userId = GetItemUIntAttr(item, Aid(AttrDict::SHAREDNOTE_USERID));
    } else {
        CItem* base = LoadBaseItem(tran);
        shard = GetItemTextAttr(base, Aid(AttrDict::SYNC_SHARDID));
        userId = GetItemUIntAttr(base, Aid(AttrDict::SYNC_USERID));
    }
    return !shard.IsEmpty() && userId != 0;
}

// ---- categories ----

bool CQBBase::GetNoteCategories(UINT note, std::vector<UINT>& tags, UINT index)
{
    return CBase::GetLinks(note, Aid(AttrDict::CATEGORY), IndexedAfl(index, kManyToManyAfl), tags);
}

bool CQBBase::GetItemNoteCategories(const CItem* note, std::vector<UINT>& tags, UINT index)
{
    return GetItemLinkAttr(note, Aid(AttrDict::CATEGORY), IndexedAfl(index, kManyToManyAfl), tags);
}

bool CQBBase::GetNoteCategoryNamesInTran(CTran& tran, UINT note, std::vector<CString>& names)
{
    CItem* item = LoadInTran(tran, note);
    if (!item)
        return false;
    const bool trashed = ItemIsDeletedNote(item) || ItemIsDeletedLinkedNote(item);
    std::vector<UINT> tags;
    GetItemLinkAttr(item, Aid(trashed ? AttrDict::CATEGORYOLD : AttrDict::CATEGORY), kManyToManyAfl, tags);
    for (UINT tag : tags) {
        if (CItem* loaded = LoadInTran(tran, tag))
            names.push_back(GetLoadedItemNameString(loaded, false));
    }
    return !names.empty();
}

CString CQBBase::JoinNames(std::vector<CString> names, const char16_t* separator)
{
    std::stable_sort(names.begin(), names.end(), [](const CString& a, const CString& b) {
        return CompareNamesNatural(a.GetString(), a.GetLength(), b.GetString(), b.GetLength()) < 0;
    });
    CString text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += separator;
        text += names[i];
    }
    return text;
}

// ---- messages and threads ----

bool CQBBase::GetItemMessageAttachments(const CItem* message, std::vector<UINT>& attachments)
{
    if (message) {
        CBaseLastErrorKeeper keep;
        const UINT aid = Aid(AttrDict::MESSAGE_ATTACHMENT);
        for (const auto& value : message->GetAttrs()) {
            if (value->GetAid() != aid || value->GetType() != atLink || (value->GetAfl() & 0xF0) != kIndexedLinkAfl)
                continue;
            auto* link = static_cast<CLinkAttr*>(value.get());
            if (link->GetCount() != 0)
                attachments.push_back(link->GetUidAt(0));
        }
    }
    return !attachments.empty();
}

UINT CQBBase::GetItemMessageAttachmentCount(const CItem* message)
{
    UINT count = 0;
    if (message) {
        const UINT aid = Aid(AttrDict::MESSAGE_ATTACHMENT);
        for (const auto& value : message->GetAttrs()) {
            if (value->GetAid() == aid && value->GetType() == atLink && (value->GetAfl() & 0xF0) == kIndexedLinkAfl)
                ++count;
        }
    }
    return count;
}

bool CQBBase::GetMessageAttachments(UINT message, std::vector<UINT>& attachments)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CTran tran(this);
    return GetItemMessageAttachments(tran.GetItem(message), attachments);
}

UINT CQBBase::GetMessageAttachmentCount(UINT message)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    CTran tran(this);
    return GetItemMessageAttachmentCount(tran.GetItem(message));
}

LONGLONG CQBBase::GetMessageThreadId(UINT message)
{
    const UINT thread = GetFirstLink(message, Aid(AttrDict::MESSAGE_THREAD), kForwardOneAfl);
    return thread != 0 ? GetLong(thread, Aid(AttrDict::THREAD_ID)) : 0;
}

LONGLONG CQBBase::GetMessageThreadIdInTran(CTran& tran, UINT message)
{
    const UINT thread = GetFirstLinkInTran(tran, message, Aid(AttrDict::MESSAGE_THREAD), kForwardOneAfl);
    return thread != 0 ? GetLongInTran(tran, thread, Aid(AttrDict::THREAD_ID)) : 0;
}

bool CQBBase::GetMessageThreadParticipantNames(CTran& tran, const CItem& message, std::vector<CString>& names)
{
    const UINT thread = GetFirstItemLink(&message, Aid(AttrDict::MESSAGE_THREAD), kForwardOneAfl);
    std::vector<UINT> participants;
    if (thread == 0 || !GetLinksInTran(tran, thread, Aid(AttrDict::THREAD_PARTICIPANTS), kManyToManyAfl, participants))
        return false;
    const size_t before = names.size();
    for (UINT participant : participants) {
        CString name = GetLoadedItemNameString(LoadInTran(tran, participant), false);
        if (!name.IsEmpty())
            names.push_back(std::move(name));
    }
    return names.size() > before;
}

void CQBBase::GetMessageThreadParticipantsText(CString& text, CTran& tran, const CItem& message)
{
    std::vector<CString> names;
    GetMessageThreadParticipantNames(tran, message, names);
    text = JoinNames(std::move(names), u", ");
}
