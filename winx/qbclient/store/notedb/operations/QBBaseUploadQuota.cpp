// CQBBase: the bytes that local changes add to the upload. Every syncable
// note and resource carries its amount as QUOTAHITDELTA; a note also keeps
// as LASTQUOTAHIT the content length already counted before its current
// changes, so that a growing note counts only what it grew by.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/threads/Lock.h"

namespace {

constexpr UINT kNoteType = 1;
constexpr UINT kResourceType = 4;
constexpr UINT kKeptLocalBits = 0x7;
constexpr UINT kOwnerAfl = 0xA0;
constexpr UINT kManyAfl = 0x50;
constexpr UINT kQbmlContentAfl = 0x10002;
constexpr UINT kInkContentAfl = 0x40002;
constexpr UINT kLocalNotebook = 0x2;

bool IsChangedValue(const CAttr& value)
{
    return value.GetStatus() == asCreated || value.GetStatus() == asUpdated;
}

}  // namespace

LONGLONG CQBBase::SetItemQuotaHitDelta(CItem* item, LONGLONG amount)
{
    if (!item)
        return 0;
    CBaseLastErrorKeeper keep;
    const UINT aid = Aid(AttrDict::QUOTAHITDELTA);
    const UINT afl = TypedAttrAfl(0, atLong);
    const bool present = item->GetAttrs().FindByKey(aid, afl) != nullptr;
    const LONGLONG old = present ? GetItemLongAttr(item, aid) : 0;
    if (amount > 0) {
        if (!item->SetLongAttr(aid, amount))
            return 0;
        return amount - old;
    }
    if (present && item->RemoveAttr(aid, afl))
        return -old;
    return 0;
}

LONGLONG CQBBase::RecountNoteResourcesQuotaInTran(CTran& tran, CItem& note, bool count)
{
    LONGLONG change = 0;
    std::vector<UINT> resources;
    note.GetLinks(Aid(AttrDict::RESOURCE), kManyAfl, resources);
    for (const UINT uid : resources) {
        CItem* resource = tran.GetItem(uid);
        if (!resource)
            continue;
        UINT size = 0;
        if (count && GetResourceDataSize(*resource, size))
            change += SetItemQuotaHitDelta(resource, size);
        else
            change += SetItemQuotaHitDelta(resource, 0);
    }
    return change;
}

LONGLONG CQBBase::RecountNotesQuotaInTran(CTran& tran, const std::vector<UINT>& notes, bool count)
{
    CBaseLastErrorKeeper keep;
    CSharedLockGuard hold(&GetLock());
    LONGLONG change = 0;
    const UINT contentAid = GetContentAttrUid();
    for (const UINT uid : notes) {
        CItem* note = tran.GetItem(uid);
        if (!note)
            continue;
        CAttr* content = note->GetAttrs().FindByKey(contentAid, kQbmlContentAfl);
        if (!content)
            content = note->GetAttrs().FindByKey(contentAid, kInkContentAfl);
        if (content) {
            UINT length = 0;
            if (count && GetContentLength(content, length)) {
                change += SetItemQuotaHitDelta(note, length);
            } else {
                change += SetItemQuotaHitDelta(note, 0);
                if (note->GetAttrs().FindByKey(Aid(AttrDict::LASTQUOTAHIT), TypedAttrAfl(0, atLong)))
                    note->RemoveAttr(Aid(AttrDict::LASTQUOTAHIT), TypedAttrAfl(0, atLong));
            }
        }
        change += RecountNoteResourcesQuotaInTran(tran, *note, count);
    }
    return change;
}

namespace {

// The byte length of the note's committed QBML content; 0 when none.
UINT StoredContentLength(CQBBase& base, UINT note)
{
    try {
        CSQLiteConnectionRef connection(&base);
        auto statement = CAttrStatement::PrepareOne(connection, note, base.GetContentAttrUid(), kQbmlContentAfl);
        if (!statement.Step())
            return 0;
        const BYTE* data = nullptr;
        UINT size = 0;
        statement.GetDataColumn(data, size);
        // A stored text is its UTF-8 bytes and one NUL.
        return size > 0 ? size - 1 : 0;
    } catch (const CDBException&) {
        return 0;
    }
}

}  // namespace

LONGLONG CQBBase::UpdateQuotaOnCommit(CTran& tran)
{
    CBaseLastErrorKeeper keep;
    CSharedLockGuard hold(&GetLock());
    const UINT contentAid = GetContentAttrUid();
    const UINT dataAid = Aid(AttrDict::RESOURCE_DATA);
    const UINT notebookAid = Aid(AttrDict::NOTEBOOK);
    const UINT localFlagsAid = Aid(AttrDict::LOCAL_FLAGS);
    std::vector<UINT> countList;
    std::vector<UINT> uncountList;
    LONGLONG total = 0;

    // A note of another account's space, linked or shared never counts.
    const auto noteMayCount = [&](const CItem& note) {
        return !ItemIsLinkedNote(&note) && !ItemIsSharedNote(&note) && !IsNoteInOthersGroupspaceInTran(tran, note);
    };
    const auto noteIsSyncable = [&](CItem& note) {
        return (GetItemUIntValue(&note, localFlagsAid) & kKeptLocalBits) == 0 &&
               GetNotebookTypeFlagsInTran(tran, GetItemNoteNotebook(&note)) != kLocalNotebook &&
               GetItemNoteNotebook(&note) != 0;
    };

    for (const auto& [uid, held] : tran.GetLoadedItems().Items()) {
        CItem& item = *held;
        if (item.GetState() != CItem::stateCreated && item.GetState() != CItem::stateChanged)
            continue;
        const UINT type = item.GetType() & 0xFF;
        CItem* note = nullptr;
        if (type == kNoteType) {
            if (!noteMayCount(item))
                continue;
            note = &item;
        } else if (type == kResourceType) {
            UINT owner = GetFirstLinkOfItem(item);
            if (owner == 0)
                owner = GetNoteOfAltResourceInTran(tran, &item);
            note = owner != 0 ? tran.GetItem(owner) : nullptr;
            if (!note || !noteMayCount(*note))
                continue;
        } else {
            continue;
        }

        // Whether the note became syncable or stopped being so: it is
        // counted again as a whole.
        if (item.GetState() != CItem::stateCreated) {
            bool moved = false;
            for (const auto& value : item.GetAttrs()) {
                if (!IsChangedValue(*value))
                    continue;
                if ((value->GetAid() == notebookAid && value->GetType() == atLink) ||
                    (value->GetAid() == localFlagsAid && value->GetType() == atUInt))
                    moved = true;
            }
            moved = moved || item.HasRemovedAttrId(notebookAid) || item.HasRemovedAttrId(localFlagsAid);
            if (moved) {
                if (!noteIsSyncable(item))
                    uncountList.push_back(uid);
                else if (!IsSyncableNote(uid))
                    countList.push_back(uid);
                continue;
            }
        }

        LONGLONG sum = 0;
        bool counted = false;
        LONGLONG baseline = 0;
        for (const auto& value : item.GetAttrs()) {
            if (!IsChangedValue(*value))
                continue;
            if (type == kNoteType && value->GetAid() == contentAid && value->GetType() == atText) {
                UINT length = 0;
                if (!noteIsSyncable(item) || !GetContentLength(value.get(), length))
                    continue;
                if (item.HasNullGuid()) {
                    sum += length;
                    counted = true;
                    continue;
                }
                LONGLONG before = GetItemLongAttr(&item, Aid(AttrDict::LASTQUOTAHIT));
                if (before == 0) {
                    before = StoredContentLength(*this, uid);
                    baseline = before;
                }
                if (static_cast<LONGLONG>(length) >= before || before < 0) {
                    sum += static_cast<LONGLONG>(length) - before;
                    counted = true;
                }
            } else if (type == kResourceType && value->GetAid() == dataAid) {
                if ((GetItemUIntValue(note, localFlagsAid) & kKeptLocalBits) != 0 ||
                    GetNotebookTypeFlagsInTran(tran, GetItemNoteNotebook(note)) == kLocalNotebook)
                    continue;
                UINT size = 0;
                if (GetResourceDataSizeOfAttr(*value, size)) {
                    sum += size;
                    counted = true;
                }
            }
        }
        if (counted)
            total += SetItemQuotaHitDelta(&item, sum);
        if (baseline != 0)
            item.SetLongAttr(Aid(AttrDict::LASTQUOTAHIT), baseline);
    }
    total += RecountNotesQuotaInTran(tran, countList, true);
    total += RecountNotesQuotaInTran(tran, uncountList, false);
    return total;
}
