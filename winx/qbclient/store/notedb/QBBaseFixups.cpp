// CQBBase: the repair passes that opening runs inside its transaction, for
// databases written by older versions. Each decides by itself whether it
// has work and says whether it changed anything. Most run once per
// database: a marker bit of the base item's FLAGS or LOCAL_FLAGS, written
// by the same commit as the repair, keeps them from running again.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/threads/Lock.h"

#include <algorithm>
#include <memory>

namespace {

constexpr UINT kOwnerAfl = 0xA0;
constexpr UINT kListAfl = 0x50;
constexpr UINT kLinkedTagsAfl = 0xD0;

// Markers of the base item's FLAGS.
constexpr UINT kLinkedNotebookTagLinksFixed = 0x8000;
constexpr UINT kNotebookKindsFixed = 0x800000;
constexpr UINT kBusinessNotebookTagsFixed = 0x1000000;
constexpr UINT kAccessibleNotebookGuidsFixed = 0x4000000;
constexpr UINT kSharedNoteDuplicatesFixed = 0x8000000;
// Marker of its LOCAL_FLAGS.
constexpr UINT kSharedViaMessagingFixed = 0x200;

// Notebook kind bits of FLAGS.
constexpr UINT kKindBits = 0xE;
constexpr UINT kKindLocal = 0x2;
constexpr UINT kKindPublished = 0x4;
constexpr UINT kKindLinked = 0x8;
constexpr UINT kKindShared = 0xC;

// The timing line of a pass that found work.
std::unique_ptr<CBlockProfiler> StartProfiler(const char16_t* prefix)
{
    return std::make_unique<CBlockProfiler>(prefix, u"\n");
}

}  // namespace

// The base item in the transaction when the marker is still clear.
CItem* CQBBase::BaseItemWithoutMarker(CTran& tran, AttrDict flags, UINT marker)
{
    CItem* base = nullptr;
    {
        CSharedLockGuard hold(&GetLock());
        base = LoadBaseItem(tran);
    }
    if (!base || (GetItemUIntValue(base, Aid(flags)) & marker) != 0)
        return nullptr;
    return base;
}

bool CQBBase::FixNoteContentLengthAttr(CTran& tran)
{
    CSharedLockGuard hold(&GetLock());
    const CItem* attribute = tran.GetItem(Aid(AttrDict::CONTENT_LENGTH));
    if (!attribute || attribute->GetState() != CItem::stateCreated)
        return false;
    static constexpr AttrDict kNoteLists[] = {AttrDict::ACTIVE_NOTES, AttrDict::DELETED_NOTES, AttrDict::LINKED_NOTES,
                                              AttrDict::DELETED_LINKED_NOTES, AttrDict::SHARED_NOTES};
    std::vector<UINT> notes;
    for (const AttrDict list : kNoteLists)
        GetListMembersInTran(tran, notes, Aid(list));
    if (notes.empty())
        return false;
    std::sort(notes.begin(), notes.end());
    const auto profiler = StartProfiler(u"CQBBase::FixNoteContentLengthAttr: executed in ");
    CBaseLastErrorKeeper keep;
    for (const UINT uid : notes) {
        CItem* note = tran.GetItem(uid);
        if (note && std::any_of(std::begin(kNoteLists), std::end(kNoteLists), [&](AttrDict list) {
                return ItemIsInList(note, Aid(list), Aid(list));
            }))
            RefreshContentLength(note);
    }
    return true;
}

bool CQBBase::FixResourceDataSizeAttr(CTran& tran)
{
    CSharedLockGuard hold(&GetLock());
    const CItem* attribute = tran.GetItem(Aid(AttrDict::RESOURCE_DATA_SIZE));
    if (!attribute || attribute->GetState() != CItem::stateCreated)
        return false;
    const UINT resources = Aid(AttrDict::RESOURCES);
    std::vector<UINT> members;
    GetListMembersInTran(tran, members, resources);
    if (members.empty())
        return false;
    const auto profiler = StartProfiler(u"CQBBase::FixResourceDataSizeAttr: executed in ");
    CBaseLastErrorKeeper keep;
    for (const UINT uid : members) {
        CItem* resource = tran.GetItem(uid);
        if (!resource || !ItemIsInList(resource, resources, resources))
            continue;
        UINT size = 0;
        if (!GetResourceDataSize(*resource, size))
            size = 0;
        resource->SetUIntAttr(Aid(AttrDict::RESOURCE_DATA_SIZE), size);
    }
    return true;
}

bool CQBBase::FixLinkedNotebookTagLink(CTran& tran)
{
    CItem* base = BaseItemWithoutMarker(tran, AttrDict::FLAGS, kLinkedNotebookTagLinksFixed);
    if (!base)
        return false;
    const UINT linkedNotebooks = Aid(AttrDict::LINKED_NOTEBOOKS);
    std::vector<UINT> notebooks;
    GetListMembersInTran(tran, notebooks, linkedNotebooks);
    if (notebooks.empty())
        return false;
    const auto profiler = StartProfiler(u"CQBBase::FixLinkedNotebookTagLink: executed in ");
    CBaseLastErrorKeeper keep;
    const UINT tagsAid = Aid(AttrDict::LINKEDNOTEBOOK_TAGS);
    for (const UINT uid : notebooks) {
        CItem* notebook = nullptr;
        {
            CSharedLockGuard hold(&GetLock());
            notebook = tran.GetItem(uid);
        }
        if (!notebook || !ItemIsInList(notebook, linkedNotebooks, linkedNotebooks))
            continue;
        std::vector<UINT> tags;
        if (!GetLinksInTran(tran, uid, tagsAid, kListAfl, tags))
            continue;
        if (RemoveLinksInTran(tran, uid, tagsAid, kListAfl, tags))
            (void)AddLinksInTran(tran, uid, tagsAid, kLinkedTagsAfl, tags);
    }
    ModifyItemFlags(base, Aid(AttrDict::FLAGS), 0, kLinkedNotebookTagLinksFixed);
    return true;
}

bool CQBBase::FixZappedNotebookFlags(CTran& tran)
{
    CItem* base = BaseItemWithoutMarker(tran, AttrDict::FLAGS, kNotebookKindsFixed);
    if (!base)
        return false;
    std::vector<UINT> notebooks;
    GetListMembersInTran(tran, notebooks, Aid(AttrDict::NOTEBOOKS));
    GetListMembersInTran(tran, notebooks, Aid(AttrDict::LINKED_NOTEBOOKS));
    if (notebooks.empty())
        return false;
    std::sort(notebooks.begin(), notebooks.end());
    const auto profiler = StartProfiler(u"CQBBase::FixZappedNotebookFlags: executed in ");
    CBaseLastErrorKeeper keep;
    const UINT flagsAid = Aid(AttrDict::FLAGS);
    for (const UINT uid : notebooks) {
        CItem* notebook = nullptr;
        {
            CSharedLockGuard hold(&GetLock());
            notebook = tran.GetItem(uid);
        }
        UINT flags = notebook ? GetItemUIntValue(notebook, flagsAid) : 0;
        if ((flags & kKindLocal) != 0) {
            // A notebook of a groupspace the user has not joined is not
            // local.
            const UINT groupspace = GetFirstLinkInTran(tran, uid, Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), kOwnerAfl);
            if (groupspace != 0 && !IsDiscoverableGroupspace(groupspace))
                flags &= ~kKindLocal;
        }
        if ((flags & kKindBits) != 0 || !notebook)
            continue;
        UINT kind = 0;
        if (ItemIsInList(notebook, Aid(AttrDict::LINKED_NOTEBOOKS), Aid(AttrDict::LINKED_NOTEBOOKS)))
            kind = kKindLinked;
        else if (ItemIsInList(notebook, Aid(AttrDict::SHARED_NOTEBOOKS), Aid(AttrDict::SHARED_NOTEBOOKS)))
            kind = kKindShared;
        else if (!GetText(uid, Aid(AttrDict::URI)).IsEmpty())
            kind = kKindPublished;
        if (kind != 0)
            ModifyItemFlags(notebook, flagsAid, kKindBits, kind);
    }
    ModifyItemFlags(base, flagsAid, 0, kNotebookKindsFixed);
    return true;
}

bool CQBBase::FixBusinessNotebookTagLink(CTran& tran)
{
    CItem* base = BaseItemWithoutMarker(tran, AttrDict::FLAGS, kBusinessNotebookTagsFixed);
    if (!base)
        return false;
    std::vector<UINT> notebooks;
    GetBusinessLinkedNotebooksInTran(tran, notebooks);
    if (!notebooks.empty()) {
        const auto profiler = StartProfiler(u"CQBBase::FixBusinessNotebookTagLink: executed in ");
        CBaseLastErrorKeeper keep;
        const UINT tagsAid = Aid(AttrDict::LINKEDNOTEBOOK_TAGS);
        for (const UINT uid : notebooks) {
            std::vector<UINT> tags;
            if (GetLinksInTran(tran, uid, tagsAid, kLinkedTagsAfl, tags))
                (void)RemoveLinksInTran(tran, uid, tagsAid, kLinkedTagsAfl, tags);
        }
    }
    ModifyItemFlags(base, Aid(AttrDict::FLAGS), 0, kBusinessNotebookTagsFixed);
    return true;
}

bool CQBBase::FixAccessibleNotebooksGuids(CTran& tran)
{
    CItem* base = BaseItemWithoutMarker(tran, AttrDict::FLAGS, kAccessibleNotebookGuidsFixed);
    if (!base)
        return false;
    std::vector<UINT> notebooks;
    GetListMembersInTran(tran, notebooks, Aid(AttrDict::ACCESSIBLE_NOTEBOOKS));
    if (!notebooks.empty()) {
        const auto profiler = StartProfiler(u"CQBBase::FixAccessibleNotebooksGuids: executed in ");
        CBaseLastErrorKeeper keep;
        for (const UINT uid : notebooks) {
            CSharedLockGuard hold(&GetLock());
            CItem* notebook = tran.GetItem(uid);
            if (!notebook || notebook->HasNullGuid())
                continue;
            // The GUID moves to the attribute in the open's transaction, so
            // that a failed commit keeps it where it was.
            const GUID guid = notebook->GetGuid();
            if (tran.ChangeItemGuid(notebook, GUID_NULL))
                notebook->SetGuidAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &guid);
        }
    }
    ModifyItemFlags(base, Aid(AttrDict::FLAGS), 0, kAccessibleNotebookGuidsFixed);
    return true;
}

bool CQBBase::FixSharedNoteDuplciateContainer(CTran& tran)
{
    CItem* base = BaseItemWithoutMarker(tran, AttrDict::FLAGS, kSharedNoteDuplicatesFixed);
    if (!base)
        return false;
    std::vector<UINT> shared;
    GetListMembersInTran(tran, shared, Aid(AttrDict::SHARED_NOTES));
    if (!shared.empty()) {
        const auto profiler = StartProfiler(u"CQBBase::FixSharedNoteDuplciateContainer: executed in ");
        CBaseLastErrorKeeper keep;
        std::vector<UINT> duplicates;
        for (const UINT uid : shared) {
            for (const AttrDict list : {AttrDict::ACTIVE_NOTES, AttrDict::DELETED_NOTES, AttrDict::LINKED_NOTES,
                                        AttrDict::DELETED_LINKED_NOTES}) {
                if (IsInList(uid, Aid(list))) {
                    duplicates.push_back(uid);
                    break;
                }
            }
        }
        CSharedLockGuard hold(&GetLock());
        for (const UINT uid : duplicates)
            (void)tran.KillItemByUid(uid);
    }
    ModifyItemFlags(base, Aid(AttrDict::FLAGS), 0, kSharedNoteDuplicatesFixed);
    return true;
}

bool CQBBase::ResetAccessibleNotebooks(CTran& tran)
{
    return ResetAccessibleNotebooksOnce(tran);
}

bool CQBBase::FixSharedViaMessagingNotes(CTran& tran)
{
    CItem* base = BaseItemWithoutMarker(tran, AttrDict::LOCAL_FLAGS, kSharedViaMessagingFixed);
    if (!base)
        return false;
    CBaseLastErrorKeeper keep;
    std::vector<UINT> notes;
    try {
        CSharedLockGuard hold(&GetLock());
        CSQLiteConnectionRef connection(this);
        CSQLiteStatement statement(
            connection, u"SELECT uid FROM note_attr WHERE notebook IS NOT NULL AND shared_via_messaging = 1");
        // A step error ends the walk; what was read is repaired.
        while (statement.StepRow()) {
            if (const UINT uid = ColumnUInt32(statement, 0); uid != 0)
                notes.push_back(uid);
        }
    } catch (const CDBException&) {
    }
    for (const UINT uid : notes) {
        CSharedLockGuard hold(&GetLock());
        CItem* note = tran.GetItem(uid);
        if (!note)
            continue;
        for (const AttrDict attribute : {AttrDict::SHAREDVIAMESSAGING, AttrDict::SHAREDNOTE_USERID,
                                         AttrDict::SHAREDNOTE_SHARDID, AttrDict::NOTE_RESTRICTIONS})
            note->DeleteAttrs(Aid(attribute));
    }
    ModifyItemFlags(base, Aid(AttrDict::LOCAL_FLAGS), 0, kSharedViaMessagingFixed);
    return true;
}

bool CQBBase::FixMessagingVersion(CTran& tran)
{
    CItem* base = nullptr;
    {
        CSharedLockGuard hold(&GetLock());
        base = LoadBaseItem(tran);
    }
    if (!base || GetItemUIntAttr(base, Aid(AttrDict::MESSAGING_VERSION)) == 0)
        return false;
    if (!ResetMessagingDataInTran(tran))
        return false;
    return base->SetUIntAttr(Aid(AttrDict::MESSAGING_VERSION), 0) != nullptr;
}

bool CQBBase::ConvertNoteResourceLinks(CTran&)
{
    return false;
}
