// CQBBase: which items have changes that sync has not sent yet, and the two
// maintenance writes that forget sync bookkeeping.
//
// The store stamps every attribute a commit writes with the commit's change
// sequence number (csn) and sync sets it back to 0 once the change is sent;
// local-only attributes are always stored with csn 0. Only changes of the
// attributes listed in GetSyncRequiredAids, and of the note content, count.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include "qbclient/core/threads/CriticalSectionLock.h"

#include <sqlite3.h>

namespace {

constexpr AttrDict kSyncRequiredAttrs[] = {
    AttrDict::CATEGORY,        AttrDict::RESOURCE_DATA,     AttrDict::RECODATA,       AttrDict::DATE_CREATED,
    AttrDict::DATE_UPDATED,    AttrDict::DATE_DELETED,      AttrDict::DATE_RESTORED,  AttrDict::SUBJECT_DATE,
    AttrDict::SOURCE,          AttrDict::SOURCEURL,         AttrDict::SOURCEAPP,      AttrDict::TIMESTAMP,
    AttrDict::LATITUDE,        AttrDict::LONGITUDE,         AttrDict::ALTITUDE,       AttrDict::PLACE_NAME,
    AttrDict::CAMERA_MAKE,     AttrDict::CAMERA_MODEL,      AttrDict::ATTACHMENT,     AttrDict::FILE_NAME,
    AttrDict::AUTHOR,          AttrDict::NOTEBOOK,          AttrDict::ITEM_COLOR,     AttrDict::ITEM_STYLE,
    AttrDict::REMINDER_ORDER,  AttrDict::REMINDER_TIME,     AttrDict::REMINDER_DONETIME,
    AttrDict::CLASSIFICATIONS, AttrDict::APPDATA_KEY,       AttrDict::APPDATA_VALUE,  AttrDict::CONTENT_CLASS,
    AttrDict::SYNC_REQUIRED,
};

constexpr UINT kItemTypeMask = 0xFF;
enum ItemType : UINT { kNote = 1, kTag = 2, kResource = 4, kNotebook = 5, kSavedSearch = 6 };

// Notebook FLAGS: a notebook that lives on this device only.
constexpr UINT kLocalNotebook = 0x2;
constexpr UINT kNotebookTypeBits = 0xE;

void BindSyncRequiredAids(CSQLiteStatement& statement, int index, const CUidVector& aids)
{
    if (!statement.BindUidVector(index, aids))
        throw CDBException(CDBException::CantBindParameter, u"vaidItemSyncRequired");
}

}  // namespace

CUidVector CQBBase::GetSyncRequiredAids(std::initializer_list<AttrDict> extra)
{
    CUidVector aids;
    {
        // Readers hold only the store's shared hold, so the one-time build
        // needs a guard of its own.
        CCriticalSectionLock guard(m_syncRequiredLock);
        if (m_vaidItemSyncRequired.IsEmpty()) {
            m_vaidItemSyncRequired.Insert(0);
            for (AttrDict attr : kSyncRequiredAttrs)
                m_vaidItemSyncRequired.Insert(Aid(attr));
        }
        aids = m_vaidItemSyncRequired;
    }
    for (AttrDict attr : extra)
        aids.Insert(Aid(attr));
    return aids;
}

bool CQBBase::IsRteNote(UINT uid)
{
    return GetNoteContentClass(uid) == RTE_NOTE_CONTENT_CLASS;
}

bool CQBBase::HasUnsyncedChanges(UINT uid)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    return HasUnsyncedChangesOf(uid, IsRteNote(uid) ? AttrDict::NOTE_YDOC_INCREMENT : AttrDict::CONTENT);
}

bool CQBBase::HasUnsyncedChangesOf(UINT uid, AttrDict body)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    const CUidVector aids = GetSyncRequiredAids({body});
    CSQLiteConnectionRef connection(this);
    auto statement = CSQLiteStatement::PrepareWithUid(
        connection, u"SELECT csn FROM attrs WHERE uid = ? AND csn > 0 AND UIDIN(aid, ?) LIMIT 1", uid, 1);
    BindSyncRequiredAids(statement, 2, aids);
    return statement.StepRow() && sqlite3_column_int(statement, 0) != 0;
}

bool CQBBase::IsNoteModified(UINT uid)
{
    CReadHold hold(*this);
    if (!hold.Held() || !IsNote(uid) || !IsSyncableNote(uid))
        return false;
    if (HasUnsyncedChanges(uid))
        return true;
    std::vector<UINT> resources;
    CBase::GetLinks(uid, Aid(AttrDict::RESOURCE), 0x50, resources);
    // A resource has no content class of its own: its body is CONTENT.
    for (UINT resource : resources) {
        if (HasUnsyncedChangesOf(resource, AttrDict::CONTENT))
            return true;
    }
    return false;
}

bool CQBBase::HasLocalChangesToSync()
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    const CUidVector aids = GetSyncRequiredAids({AttrDict::CONTENT, AttrDict::NOTE_YDOC_INCREMENT});
    CSQLiteConnectionRef connection(this);
    {
        CSQLiteStatement statement(connection,
                                   u"SELECT a.uid, a.aid, a.afl, a.csn, i.type FROM attrs a, items i WHERE a.csn > 0 "
                                   u"AND UIDIN(a.aid, ?) AND a.uid = i.uid AND i.type > 0");
        BindSyncRequiredAids(statement, 1, aids);
        // Items that never leave the device: local notebooks with their
        // notes and resources; and notes shared with the user, which are
        // sent by another road.
        bool exclusionsBuilt = false;
        CUidVector localItems;
        CUidVector sharedNotes;
        while (statement.StepRow()) {
            if ((ColumnUInt32(statement, 2) & AFL_LOCAL_ONLY) != 0)
                continue;
            const UINT type = ColumnUInt32(statement, 4) & kItemTypeMask;
            if (type < kNote || type > kSavedSearch || type == 3)
                continue;
            if (type == kTag || type == kSavedSearch)
                return true;
            if (!exclusionsBuilt) {
                exclusionsBuilt = true;
                std::vector<UINT> notebooks;
                GetForwardLinks(notebooks, Aid(AttrDict::NOTEBOOKS), Aid(AttrDict::NOTEBOOKS));
                for (UINT notebook : notebooks) {
                    if ((GetNotebookTypeFlags(notebook) & kLocalNotebook) == 0)
                        continue;
                    localItems.Insert(notebook);
                    std::vector<UINT> notes;
                    CBase::GetLinks(notebook, Aid(AttrDict::NOTEBOOK), 0x60, notes);
                    for (UINT note : notes) {
                        localItems.Insert(note);
                        std::vector<UINT> resources;
                        CBase::GetLinks(note, Aid(AttrDict::RESOURCE), 0x50, resources);
                        localItems.InsertAll(resources);
                    }
                }
                std::vector<UINT> shared;
                GetForwardLinks(shared, Aid(AttrDict::SHARED_NOTES), Aid(AttrDict::SHARED_NOTES));
                sharedNotes.InsertAll(shared);
            }
            const UINT uid = ColumnUInt32(statement, 0);
            if (localItems.Contains(uid) || sharedNotes.Contains(uid))
                continue;
            if (type == kNote || type == kNotebook)
                return true;
            const UINT note = GetResourceNote(uid);
            if (note == 0 || !sharedNotes.Contains(note))
                return true;
        }
    }
    CSQLiteStatement expunged(connection, u"SELECT guid, type, csn FROM expunged_items WHERE type > 0 AND csn > 0");
    while (expunged.StepRow()) {
        switch (ColumnUInt32(expunged, 1)) {
        case kNote:
        case kTag:
        case kResource:
        case kNotebook:
        case kSavedSearch:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool CQBBase::ResetUsns()
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    try {
        CSQLiteConnectionRef connection(this);
        CDBTransaction transaction(connection);
        transaction.Begin();
        {
            CSQLiteStatement statement(connection, u"UPDATE attrs SET data=?, csn=0 WHERE aid=? AND afl=?");
            const UINT zero = 0;
            const UINT aid = Aid(AttrDict::USN);
            const UINT afl = TypedAttrAfl(0, atUInt);
            if (sqlite3_bind_blob(statement, 1, &zero, sizeof zero, SQLITE_TRANSIENT) != SQLITE_OK ||
                BindUInt32(statement, 2, aid) != SQLITE_OK || BindUInt32(statement, 3, afl) != SQLITE_OK) {
                statement.UpdateErrorText(false);
                CString message;
                message.Format(u"aid=%u afl=%08x", aid, afl);
                throw CDBException(CDBException::CantBindParameter, message);
            }
            if (!statement.StepDone()) {
                CBaseLastError::SetError(BaseError::CANT_UPDATE_ATTRS_TABLE, statement.GetErrorText());
                return false;
            }
        }
        return transaction.Commit();
    } catch (const CDBException& e) {
        if (e.GetKind() == CDBException::CantBindParameter)
            throw;
        return false;
    }
}

bool CQBBase::ClearExpungedItems(bool keepLocalDeletions)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    try {
        CSQLiteConnectionRef connection(this);
        CDBTransaction transaction(connection);
        transaction.Begin();
        {
            CSQLiteStatement statement(connection, keepLocalDeletions ? u"DELETE FROM expunged_items WHERE csn = 0"
                                                                      : u"DELETE FROM expunged_items");
            if (!statement.StepDone())
                return false;
        }
        return transaction.Commit();
    } catch (const CDBException&) {
        return false;
    }
}

bool CQBBase::HasOrHadAttr(const CItem* item, UINT aid)
{
    if (!item)
        return false;
    for (const auto& value : item->GetAttrs()) {
        if (value->GetAid() == aid)
            return value->GetStatus() == asCreated || value->GetStatus() == asUpdated;
    }
    for (const AttrKey& key : item->GetRemovedKeys()) {
        if (key.aid == aid)
            return true;
    }
    return false;
}

bool CQBBase::GetContentLength(CAttr* content, UINT& length)
{
    length = 0;
    if (!content || content->GetSize() == 0)
        return false;
    const BYTE* data = content->GetData();
    UINT size = content->GetSize();
    while (size > 0 && data[size - 1] == 0)
        --size;
    length = size;
    return true;
}

// ---- the classifications that sync state depends on ----

bool CQBBase::IsInJoinedGroupspace(UINT notebook)
{
    const UINT groupspace = GetFirstLink(notebook, Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), 0xA0);
    return groupspace != 0 && !IsInList(groupspace, Aid(AttrDict::DISCOVERABLEGROUPSPACES));
}

UINT CQBBase::GetNotebookTypeFlags(UINT uid)
{
    const UINT flags = GetUInt(uid, Aid(AttrDict::FLAGS));
    if ((flags & kLocalNotebook) != 0 && IsInJoinedGroupspace(uid))
        return flags & (kNotebookTypeBits & ~kLocalNotebook);
    return flags & kNotebookTypeBits;
}

UINT CQBBase::GetNoteNotebook(UINT uid)
{
    const bool trashed = IsInList(uid, Aid(AttrDict::DELETED_NOTES)) || IsInList(uid, Aid(AttrDict::DELETED_LINKED_NOTES));
    return GetFirstLink(uid, Aid(trashed ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK), 0x90);
}

UINT CQBBase::GetResourceNote(UINT uid)
{
    return GetFirstLink(uid, Aid(AttrDict::RESOURCE), 0xA0);
}

bool CQBBase::IsSyncableNote(UINT uid)
{
    // LOCAL_FLAGS bits that keep a note on this device.
    constexpr UINT kKeptLocal = 0x1 | 0x2 | 0x4;
    if ((GetFlags(uid, Aid(AttrDict::LOCAL_FLAGS)) & kKeptLocal) != 0)
        return false;
    const UINT notebook = GetNoteNotebook(uid);
    if (notebook == 0)
        return true;
    const UINT flags = GetUInt(notebook, Aid(AttrDict::FLAGS));
    if ((flags & kLocalNotebook) != 0 && IsInJoinedGroupspace(notebook))
        return true;
    return (flags & kNotebookTypeBits) != kLocalNotebook;
}
