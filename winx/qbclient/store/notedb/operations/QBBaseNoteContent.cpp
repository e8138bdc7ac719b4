// CQBBase: a note's content (stored with its character count and digest,
// and read back whichever index holds it), its tags, title quality,
// location, reminder, last-edit stamp, and the recognition and search texts
// of resources.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/threads/Lock.h"

#include "platform/Unicode.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr UINT kNoteContentIndex = 1;
constexpr UINT kInkContentIndex = 4;
constexpr UINT kTagLinkAfl = 0xD0;
constexpr UINT kNoteLinkAfl = 0xE0;  // a tag's side of its note links
constexpr UINT kReminderPending = 0x1000;
constexpr UINT kGoodTitle = 0x10000000;
constexpr double kOneSecond = 1.0 / 86400.0;

constexpr UINT IndexedAfl(UINT index, UINT lowFlags)
{
    return (index << 16) + lowFlags;
}

// Runs `change` on the item loaded into a transaction of its own and
// commits it (options 0); the store's hold is dropped before the commit.
template <class Change>
bool ChangeInOwnTran(CQBBase& base, UINT uid, Change&& change)
{
    CTran tran(&base);
    {
        CSharedLockGuard hold(&base.GetLock());
        CItem* item = tran.GetItem(uid);
        if (!item || !change(tran, *item))
            return false;
    }
    return tran.Commit(0);
}

}  // namespace

// The number of characters of UTF-8 bytes: each sequence of 1 to 6 bytes
// counts one, trailing NULs do not count; malformed bytes give 0.
static UINT CountUtf8Characters(const BYTE* data, UINT size)
{
    while (size > 0 && data[size - 1] == 0)
        --size;
    UINT count = 0;
    for (UINT i = 0; i < size; ++count) {
        const BYTE lead = data[i];
        UINT length = 0;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC0 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF7)
            length = 4;
        else if (lead >= 0xF8 && lead <= 0xFB)
            length = 5;
        else if (lead >= 0xFC && lead <= 0xFD)
            length = 6;
        else
            return 0;
        if (length > size - i)
            return 0;
        for (UINT k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                return 0;
        }
        i += length;
    }
    return count;
}

// ---- storing the content ----

// Stores the content under its index and drops the other index's content,
// which would otherwise be what the readers return.
static bool StoreContent(CQBBase& base, CItem* note, bool ink, const std::function<bool(UINT)>& set)
{
    const UINT content = base.Aid(AttrDict::CONTENT);
    const UINT index = ink ? kInkContentIndex : kNoteContentIndex;
    const UINT other = ink ? kNoteContentIndex : kInkContentIndex;
    if (!set(index))
        return false;
    CBaseLastErrorKeeper keep;
    if (note->GetAttrs().FindByKey(content, TypedAttrAfl(other, atText)))
        note->RemoveAttr(content, TypedAttrAfl(other, atText));
    return true;
}

bool CQBBase::SetNoteContent(CItem* note, const char16_t* qbml)
{
    if (!note)
        return false;
    const CString text(qbml ? qbml : u"");
    const bool stored = StoreContent(*this, note, IsInkNoteContent(text), [&](UINT index) {
        return note->SetTextAttr(Aid(AttrDict::CONTENT), text.GetString(), index) != nullptr;
    });
    return stored && RefreshContentLength(note) && RefreshContentMd5(note);
}

bool CQBBase::SetNoteContentUtf8(CItem* note, const char* qbml)
{
    if (!note)
        return false;
    const std::string text(qbml ? qbml : "");
    const bool stored = StoreContent(*this, note, IsInkNoteContentUtf8(text), [&](UINT index) {
        return note->SetTextAttrA(Aid(AttrDict::CONTENT), text.c_str(), index) != nullptr;
    });
    return stored && RefreshContentLength(note) && RefreshContentMd5(note);
}

bool CQBBase::SetNoteContentByUid(UINT note, const char16_t* qbml)
{
    return ChangeInOwnTran(*this, note, [&](CTran&, CItem& item) { return SetNoteContent(&item, qbml); });
}

bool CQBBase::SetNoteContentInTran(CTran& tran, UINT note, const char16_t* qbml)
{
    CSharedLockGuard hold(&GetLock());
    return SetNoteContent(tran.GetItem(note), qbml);
}

bool CQBBase::RefreshContentLength(CItem* note)
{
    if (!note)
        return false;
    CBaseLastErrorKeeper keep;
    const UINT content = Aid(AttrDict::CONTENT);
    CAttr* text = note->GetAttrs().FindByKey(content, TypedAttrAfl(kNoteContentIndex, atText));
    if (!text)
        text = note->GetAttrs().FindByKey(content, TypedAttrAfl(kInkContentIndex, atText));
    if (text && text->GetSize() != 0)
        return note->SetUIntAttr(Aid(AttrDict::CONTENT_LENGTH), CountUtf8Characters(text->GetData(), text->GetSize()));
    note->DeleteAttrs(Aid(AttrDict::CONTENT_LENGTH));
    return true;
}

bool CQBBase::RefreshContentMd5(CItem* note)
{
    if (!note)
        return false;
    CBaseLastErrorKeeper keep;
    CAttr* text = note->FindAttr(Aid(AttrDict::CONTENT));
    if (text && text->GetSize() != 0) {
        const AttrDigest digest = text->GetMD5();
        return note->SetBlobAttr(Aid(AttrDict::CONTENT_MD5), digest.data(), static_cast<UINT>(digest.size()));
    }
    note->DeleteAttrs(Aid(AttrDict::CONTENT_MD5));
    return true;
}

// ---- reading the content ----

int CQBBase::GetNoteContentType(UINT note)
{
    if (note == 0)
        return -1;
    CReadHold hold(*this);
    if (!hold.Held())
        return -1;
    const UINT content = Aid(AttrDict::CONTENT);
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, u"SELECT afl FROM attrs WHERE uid=? AND aid=?");
    if (BindUInt32(statement, 1, note) != SQLITE_OK || BindUInt32(statement, 2, content) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        CString text;
        text.Format(u"aid=%u", content);
        throw CDBException(CDBException::CantBindParameter, text);
    }
    return statement.StepRow() ? static_cast<int>(ColumnUInt32(statement, 0) >> 16) : -1;
}

void CQBBase::GetNoteContent(CString& out, UINT note)
{
    GetNoteContentText(note, out);
}

bool CQBBase::GetNoteContentText(UINT note, CString& out)
{
    CBaseLastErrorKeeper keep;
    const UINT content = Aid(AttrDict::CONTENT);
    if (!GetTextAttr(note, content, out, kNoteContentIndex) && !GetTextAttr(note, content, out, kInkContentIndex))
        out.Empty();
    return !out.IsEmpty();
}

bool CQBBase::GetNoteContentUtf8(UINT note, std::string& out)
{
    CBaseLastErrorKeeper keep;
    const UINT content = Aid(AttrDict::CONTENT);
    if (!GetTextAttrUtf8(note, content, out, kNoteContentIndex) &&
        !GetTextAttrUtf8(note, content, out, kInkContentIndex))
        out.clear();
    return !out.empty();
}

void CQBBase::GetItemNoteContent(CString& out, const CItem* note)
{
    GetItemNoteContentText(note, out);
}

bool CQBBase::GetItemNoteContentText(const CItem* note, CString& out)
{
    out = GetItemTextAttr(note, Aid(AttrDict::CONTENT), kNoteContentIndex);
    if (out.IsEmpty())
        out = GetItemTextAttr(note, Aid(AttrDict::CONTENT), kInkContentIndex);
    return !out.IsEmpty();
}

bool CQBBase::GetNoteContentTextInTran(CTran& tran, UINT note, CString& out)
{
    return GetItemNoteContentText(LoadInTran(tran, note), out);
}

bool CQBBase::GetNoteLocation(UINT note, double& latitude, double& longitude, double& altitude)
{
    CReadHold hold(*this);
    latitude = GetTextAsDouble(note, Aid(AttrDict::LATITUDE));
    longitude = GetTextAsDouble(note, Aid(AttrDict::LONGITUDE));
    altitude = GetTextAsDouble(note, Aid(AttrDict::ALTITUDE));
    return latitude != 0 || longitude != 0;
}

// ---- tags ----

bool CQBBase::SetNoteTagsInTran(CTran& tran, CItem* note, const std::vector<UINT>& tags, UINT index)
{
    if (!note || ItemIsDeletedNote(note) || ItemIsDeletedLinkedNote(note) || ItemIsSharedNote(note))
        return false;
    std::vector<UINT> sorted(tags);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const UINT category = Aid(AttrDict::CATEGORY);
    if (!SetLinksOfItemInTran(tran, note, category, IndexedAfl(index, kTagLinkAfl), sorted))
        return false;
    if (index == 1) {
        // What index 2 holds does not stay in index 1.
        std::vector<UINT> second;
        if (GetItemLinkAttr(note, category, IndexedAfl(2, kTagLinkAfl), second)) {
            CBaseLastErrorKeeper keep;
            tran.RemoveLinkTargets(note, category, IndexedAfl(1, kTagLinkAfl), second.data(),
                                   static_cast<UINT>(second.size()));
        }
    }
    return true;
}

bool CQBBase::SetNoteTags(UINT note, const std::vector<UINT>& tags, UINT index)
{
    return ChangeInOwnTran(*this, note,
                           [&](CTran& tran, CItem& item) { return SetNoteTagsInTran(tran, &item, tags, index); });
}

bool CQBBase::SetTagNotes(UINT tag, const std::vector<UINT>& notes, UINT index)
{
    return ChangeInOwnTran(*this, tag, [&](CTran& tran, CItem& item) {
        std::vector<UINT> sorted(notes);
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        const UINT category = Aid(AttrDict::CATEGORY);
        if (!SetLinksOfItemInTran(tran, &item, category, IndexedAfl(index, kNoteLinkAfl), sorted))
            return false;
        std::vector<UINT> second;
        if (index == 1 && GetItemLinkAttr(&item, category, IndexedAfl(2, kNoteLinkAfl), second)) {
            CBaseLastErrorKeeper keep;
            tran.RemoveLinkTargets(&item, category, IndexedAfl(1, kNoteLinkAfl), second.data(),
                                   static_cast<UINT>(second.size()));
        }
        return true;
    });
}

// ---- other note attributes ----

bool CQBBase::SetItemTitleQuality(CItem* note, UINT quality)
{
    if (!note)
        return false;
    const UINT aid = Aid(AttrDict::TITLE_QUALITY);
    if (quality == 0) {
        CBaseLastErrorKeeper keep;
        if (note->GetAttrs().FindByKey(aid, TypedAttrAfl(0, atUInt)))
            note->RemoveAttr(aid, TypedAttrAfl(0, atUInt));
        return true;
    }
    if (!note->SetUIntAttr(aid, quality))
        return false;
    if (quality >= 2 && quality <= 4)
        ModifyItemFlags(note, Aid(AttrDict::FLAGS), 0, kGoodTitle);
    return true;
}

bool CQBBase::SetTitleQuality(UINT note, UINT quality)
{
    return ChangeInOwnTran(*this, note, [&](CTran&, CItem& item) { return SetItemTitleQuality(&item, quality); });
}

bool CQBBase::SetTitleQualityInTran(CTran& tran, UINT note, UINT quality)
{
    CSharedLockGuard hold(&GetLock());
    return SetItemTitleQuality(tran.GetItem(note), quality);
}

bool CQBBase::SetItemGeoLocation(CItem* item, double latitude, double longitude, double altitude)
{
    if (!item)
        return false;
    const std::pair<AttrDict, double> coordinates[] = {
        {AttrDict::LATITUDE, latitude}, {AttrDict::LONGITUDE, longitude}, {AttrDict::ALTITUDE, altitude}};
    for (const auto& [attr, value] : coordinates) {
        if (!item->SetTextAttr(Aid(attr), FormatGeoCoordinate(value).GetString()))
            return false;
    }
    return true;
}

bool CQBBase::SetGeoLocation(UINT uid, double latitude, double longitude, double altitude)
{
    return ChangeInOwnTran(*this, uid,
                           [&](CTran&, CItem& item) { return SetItemGeoLocation(&item, latitude, longitude, altitude); });
}

bool CQBBase::SetNoteReminder(UINT note, double order, double due, double done)
{
    return ChangeInOwnTran(*this, note, [&](CTran&, CItem& item) {
        if (!item.SetDateAttr(Aid(AttrDict::REMINDER_ORDER), order) ||
            !item.SetDateAttr(Aid(AttrDict::REMINDER_TIME), due) ||
            !item.SetDateAttr(Aid(AttrDict::REMINDER_DONETIME), done))
            return false;
        ModifyItemFlags(&item, Aid(AttrDict::FLAGS), kReminderPending, 0);
        return true;
    });
}

bool CQBBase::TouchNoteAt(CTran& tran, CItem* note, double date)
{
    if (!note)
        return true;
    CSharedLockGuard hold(&GetLock());
    const double created = GetItemDoubleAttr(note, Aid(AttrDict::DATE_CREATED));
    // Within a second of its creation a note counts as not yet changed.
    if (std::fabs(date - created) > kOneSecond)
        note->SetDateAttr(Aid(AttrDict::DATE_UPDATED), date);
    const UINT editor = GetAccountUserIdInTran(tran);
    if (editor != 0 && editor != GetItemUIntAttr(note, Aid(AttrDict::LASTEDITORID)))
        note->SetUIntAttr(Aid(AttrDict::LASTEDITORID), editor);
    return true;
}

bool CQBBase::TouchNoteInTran(CTran& tran, CItem* note)
{
    return TouchNoteAt(tran, note, GetCurrentUtcDate());
}

// ---- recognition and search texts ----

bool CQBBase::SetSearchTextPair(CItem* item, UINT textAid, UINT md5Aid, const std::string& text, UINT index)
{
    if (!item)
        return false;
    CBaseLastErrorKeeper keep;
    const UINT textAfl = TypedAttrAfl(index, atText);
    const UINT md5Afl = TypedAttrAfl(index, atBlob);
    auto remove = [&](UINT aid, UINT afl) {
        if (item->GetAttrs().FindByKey(aid, afl))
            item->RemoveAttr(aid, afl);
    };
    if (text.empty()) {
        remove(textAid, textAfl);
        remove(md5Aid, md5Afl);
        return true;
    }
    if (!item->SetTextAttrA(textAid, text.c_str(), index)) {
        remove(md5Aid, md5Afl);
        return false;
    }
    CAttr* stored = item->GetAttrs().FindByKey(textAid, textAfl);
    if (!stored) {
        remove(md5Aid, md5Afl);
        return true;
    }
    const AttrDigest digest = stored->GetMD5();
    return item->SetBlobAttr(md5Aid, digest.data(), static_cast<UINT>(digest.size()), index) != nullptr;
}

bool CQBBase::SetItemRecoData(CItem* item, const std::string& data, UINT index)
{
    return SetSearchTextPair(item, Aid(AttrDict::RECODATA), Aid(AttrDict::RECODATA_MD5), data, index);
}

bool CQBBase::SetItemSearchText(CItem* item, const char16_t* text, UINT index)
{
    return SetItemSearchTextUtf8(item, text ? winx::Utf16ToUtf8(text) : std::string(), index);
}

bool CQBBase::SetItemSearchTextUtf8(CItem* item, const std::string& text, UINT index)
{
    return SetSearchTextPair(item, Aid(AttrDict::SEARCHTEXT), Aid(AttrDict::SEARCHTEXT_MD5), text, index);
}
