#include "qbclient/store/tables/NoteAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include "platform/Unicode.h"

#include <sqlite3.h>

#include <algorithm>

using namespace attrcolumns;

namespace {

enum ItemType : UINT { kTag = 2, kResource = 4, kNotebook = 5 };

constexpr UINT kEncryptedFlag = 0x800;
constexpr const char16_t* kTagsSeparator = u", ";

bool IsTrashed(CQBBase& base, UINT uid)
{
    return base.IsInList(uid, base.Aid(AttrDict::DELETED_NOTES)) ||
           base.IsInList(uid, base.Aid(AttrDict::DELETED_LINKED_NOTES));
}

UINT TitleQuality(UINT value)
{
    return value >= 1 && value <= 4 ? value : 0;
}

UINT TodoValue(UINT flags)
{
    return CQBBase::TodoStateFromFlags(flags);
}

// ---- values that are not one plain attribute ----

CAttrColumnValue StoredNotebook(CQBBase& base, UINT uid)
{
    const UINT notebook = base.GetNoteNotebook(uid);
    return CAttrColumnValue::Text(notebook ? base.GetItemNameString(notebook, false) : CString());
}
CAttrColumnValue ItemNotebook(CQBBase& base, CTran& tran, CItem& item)
{
    const UINT notebook = base.GetItemNoteNotebook(&item);
    return CAttrColumnValue::Text(notebook ? base.GetItemAttrText(tran, notebook, false) : CString());
}
CAttrColumnValue StoredNotebookUid(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetNoteNotebook(uid));
}
CAttrColumnValue ItemNotebookUid(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetItemNoteNotebook(&item));
}
CAttrColumnValue StoredTags(CQBBase& base, UINT uid)
{
    CString text;
    base.GetNoteCategoriesText(uid, text, kTagsSeparator);
    return CAttrColumnValue::Text(text);
}
CAttrColumnValue ItemTags(CQBBase& base, CTran& tran, CItem& item)
{
    CString text;
    base.GetNoteCategoriesTextInTran(tran, item.GetUid(), text, kTagsSeparator);
    return CAttrColumnValue::Text(text);
}
CAttrColumnValue StoredTitleQuality(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(TitleQuality(base.GetUInt(uid, base.Aid(AttrDict::TITLE_QUALITY))));
}
CAttrColumnValue ItemTitleQuality(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(TitleQuality(GetItemUIntAttr(&item, base.Aid(AttrDict::TITLE_QUALITY))));
}
CAttrColumnValue StoredLocalFlags(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetFlags(uid, base.Aid(AttrDict::LOCAL_FLAGS)));
}
CAttrColumnValue ItemLocalFlags(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetItemUIntValue(&item, base.Aid(AttrDict::LOCAL_FLAGS)));
}
CAttrColumnValue StoredHasEncryption(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool((base.GetUInt(uid, base.Aid(AttrDict::FLAGS)) & kEncryptedFlag) != 0);
}
CAttrColumnValue ItemHasEncryption(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool((GetItemUIntAttr(&item, base.Aid(AttrDict::FLAGS)) & kEncryptedFlag) != 0);
}
CAttrColumnValue StoredHasTodo(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(TodoValue(base.GetUInt(uid, base.Aid(AttrDict::FLAGS))));
}
CAttrColumnValue ItemHasTodo(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(TodoValue(GetItemUIntAttr(&item, base.Aid(AttrDict::FLAGS))));
}
CAttrColumnValue StoredIsDeleted(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(IsTrashed(base, uid));
}
CAttrColumnValue ItemIsDeleted(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(ItemIsMember(item, base.Aid(AttrDict::DELETED_NOTES)) ||
                                  ItemIsMember(item, base.Aid(AttrDict::DELETED_LINKED_NOTES)));
}
CAttrColumnValue StoredIsLinked(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(base.IsInList(uid, base.Aid(AttrDict::LINKED_NOTES)) ||
                                  base.IsInList(uid, base.Aid(AttrDict::DELETED_LINKED_NOTES)));
}
CAttrColumnValue ItemIsLinked(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(ItemIsMember(item, base.Aid(AttrDict::LINKED_NOTES)) ||
                                  ItemIsMember(item, base.Aid(AttrDict::DELETED_LINKED_NOTES)));
}
CAttrColumnValue StoredIsPublished(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(!base.GetText(uid, base.Aid(AttrDict::SHARE_KEY)).IsEmpty() ||
                                  base.GetDate(uid, base.Aid(AttrDict::SHARE_DATE)) != 0);
}
CAttrColumnValue ItemIsPublished(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(!GetItemTextAttr(&item, base.Aid(AttrDict::SHARE_KEY)).IsEmpty() ||
                                  GetItemDoubleAttr(&item, base.Aid(AttrDict::SHARE_DATE)) != 0);
}
// The content is not stored locally.
CAttrColumnValue StoredPartialSync(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(!base.HasAttr(uid, base.Aid(AttrDict::CONTENT)));
}
CAttrColumnValue ItemPartialSync(CQBBase& base, CTran&, CItem& item)
{
    CBaseLastErrorKeeper keep;
    return CAttrColumnValue::Bool(item.FindAttr(base.Aid(AttrDict::CONTENT)) == nullptr);
}
CAttrColumnValue StoredSyncRequired(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(base.IsNoteModified(uid));
}
CAttrColumnValue StoredSize(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetNoteSize(uid));
}

// ---- the binders of an UPDATE ----

using NoteUidBinder = TItemColumnBinder<&ItemUid>;
using NoteTitleBinder = TItemColumnBinder<&ItemName>;
using NoteAuthorBinder = TItemColumnBinder<&ItemText<AttrDict::AUTHOR>>;
using NoteCreatorIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::CREATORID>>;
using NoteLastEditedByBinder = TItemColumnBinder<&ItemText<AttrDict::LASTEDITEDBY>>;
using NoteLastEditorIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::LASTEDITORID>>;
using NoteNotebookBinder = TItemColumnBinder<&ItemNotebook>;
using NoteNotebookUidBinder = TItemColumnBinder<&ItemNotebookUid>;
using NoteTagsBinder = TItemColumnBinder<&ItemTags>;
using NoteCreatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
using NoteUpdatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
using NoteDeletedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_DELETED>>;
using NoteSubjectDateBinder = TItemColumnBinder<&ItemDate<AttrDict::SUBJECT_DATE>>;
using NoteShareDateBinder = TItemColumnBinder<&ItemDate<AttrDict::SHARE_DATE>>;
using NoteSourceBinder = TItemColumnBinder<&ItemText<AttrDict::SOURCE>>;
using NoteSourceURLBinder = TItemColumnBinder<&ItemText<AttrDict::SOURCEURL>>;
using NoteSourceAppBinder = TItemColumnBinder<&ItemText<AttrDict::SOURCEAPP>>;
using NoteLatitudeBinder = TItemColumnBinder<&ItemGeo<AttrDict::LATITUDE>>;
using NoteLongitudeBinder = TItemColumnBinder<&ItemGeo<AttrDict::LONGITUDE>>;
using NoteAltitudeBinder = TItemColumnBinder<&ItemGeo<AttrDict::ALTITUDE>>;
using NoteGeoAddressBinder = TItemColumnBinder<&ItemText<AttrDict::GEO_ADDRESS>>;
using NoteGeoCountryBinder = TItemColumnBinder<&ItemText<AttrDict::GEO_COUNTRY>>;
using NoteGeoAdminLevel1Binder = TItemColumnBinder<&ItemText<AttrDict::GEO_ADMINLEVEL1>>;
using NoteGeoAdminLevel2Binder = TItemColumnBinder<&ItemText<AttrDict::GEO_ADMINLEVEL2>>;
using NoteGeoAdminLevel3Binder = TItemColumnBinder<&ItemText<AttrDict::GEO_ADMINLEVEL3>>;
using NoteReminderOrderBinder = TItemColumnBinder<&ItemDate<AttrDict::REMINDER_ORDER>>;
using NoteReminderTimeBinder = TItemColumnBinder<&ItemDate<AttrDict::REMINDER_TIME>>;
using NoteReminderDoneTimeBinder = TItemColumnBinder<&ItemDate<AttrDict::REMINDER_DONETIME>>;
using NotePlaceNameBinder = TItemColumnBinder<&ItemText<AttrDict::PLACE_NAME>>;
using NoteContentClassBinder = TItemColumnBinder<&ItemText<AttrDict::CONTENT_CLASS>>;
using NoteTitleQualityBinder = TItemColumnBinder<&ItemTitleQuality>;
using NoteRestrictionsBinder = TItemColumnBinder<&ItemUInt<AttrDict::NOTE_RESTRICTIONS>>;
using NoteFlagsBinder = TItemColumnBinder<&ItemUInt<AttrDict::FLAGS>>;
using NoteLocalFlagsBinder = TItemColumnBinder<&ItemLocalFlags>;
using NoteHasEncryptionBinder = TItemColumnBinder<&ItemHasEncryption>;
using NoteHasTodoBinder = TItemColumnBinder<&ItemHasTodo>;
using NoteIsDeletedBinder = TItemColumnBinder<&ItemIsDeleted>;
using NoteIsLinkedBinder = TItemColumnBinder<&ItemIsLinked>;
using NoteIsSharedBinder = TItemColumnBinder<&ItemMember<AttrDict::SHARED_NOTES>>;
using NoteIsPublishedBinder = TItemColumnBinder<&ItemIsPublished>;
using NoteSharedWithBusinessBinder = TItemColumnBinder<&ItemNonZero<AttrDict::SHAREDWITHBUSINESS>>;
using NoteSharedViaMessagingBinder = TItemColumnBinder<&ItemNonZero<AttrDict::SHAREDVIAMESSAGING>>;
using NoteIsNotePartialSyncBinder = TItemColumnBinder<&ItemPartialSync>;
using NoteHasSyncErrorInfoBinder = TItemColumnBinder<&ItemHasText<AttrDict::SYNC_ERRORINFO>>;

// ---- the table ----

constexpr AttrColumnDesc kColumns[] = {
    UidColumn(),
    TextColumn(1, u"title"),
    TextColumn(2, u"author"),
    IntColumn(3, u"creator_id"),
    TextColumn(4, u"last_edited_by"),
    IntColumn(5, u"last_editor_id"),
    TextColumn(6, u"notebook"),
    IntColumn(7, u"notebook_uid"),
    TextColumn(8, u"tags"),
    RealColumn(9, u"date_created"),
    RealColumn(10, u"date_updated"),
    RealColumn(11, u"date_deleted"),
    RealColumn(12, u"date_subject"),
    RealColumn(13, u"date_share"),
    TextColumn(14, u"source"),
    TextColumn(15, u"source_url"),
    TextColumn(16, u"source_app"),
    RealColumn(17, u"latitude"),
    RealColumn(18, u"longitude"),
    RealColumn(19, u"altitude"),
    TextColumn(20, u"geo_address"),
    TextColumn(21, u"geo_country"),
    TextColumn(22, u"geo_adminlevel1"),
    TextColumn(23, u"geo_adminlevel2"),
    TextColumn(24, u"geo_adminlevel3"),
    RealColumn(25, u"reminder_order"),
    RealColumn(26, u"reminder_time"),
    RealColumn(27, u"reminder_done_time"),
    TextColumn(28, u"place_name"),
    TextColumn(29, u"content_class"),
    IntColumn(30, u"title_quality"),
    IntColumn(31, u"restrictions"),
    IntColumn(32, u"flags"),
    IntColumn(33, u"local_flags"),
    IntColumn(34, u"has_encryption"),
    IntColumn(35, u"has_todo"),
    IntColumn(36, u"is_deleted"),
    IntColumn(37, u"is_linked"),
    IntColumn(38, u"is_shared"),
    IntColumn(39, u"is_published"),
    IntColumn(40, u"shared_with_business"),
    IntColumn(41, u"shared_via_messaging"),
    IntColumn(42, u"partial_sync"),
    IntColumn(43, u"sync_required"),
    IntColumn(44, u"has_sync_error_info"),
    IntColumn(45, u"size"),
};

constexpr AttrColumnSource kSources[] = {
    {&StoredUid, &ItemUid},
    {&StoredName, &ItemName},
    TextSource<AttrDict::AUTHOR>(),
    UIntSource<AttrDict::CREATORID>(),
    TextSource<AttrDict::LASTEDITEDBY>(),
    UIntSource<AttrDict::LASTEDITORID>(),
    {&StoredNotebook, &ItemNotebook},
    {&StoredNotebookUid, &ItemNotebookUid},
    {&StoredTags, &ItemTags},
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::DATE_UPDATED>(),
    DateSource<AttrDict::DATE_DELETED>(),
    DateSource<AttrDict::SUBJECT_DATE>(),
    DateSource<AttrDict::SHARE_DATE>(),
    TextSource<AttrDict::SOURCE>(),
    TextSource<AttrDict::SOURCEURL>(),
    TextSource<AttrDict::SOURCEAPP>(),
    GeoSource<AttrDict::LATITUDE>(),
    GeoSource<AttrDict::LONGITUDE>(),
    GeoSource<AttrDict::ALTITUDE>(),
    TextSource<AttrDict::GEO_ADDRESS>(),
    TextSource<AttrDict::GEO_COUNTRY>(),
    TextSource<AttrDict::GEO_ADMINLEVEL1>(),
    TextSource<AttrDict::GEO_ADMINLEVEL2>(),
    TextSource<AttrDict::GEO_ADMINLEVEL3>(),
    DateSource<AttrDict::REMINDER_ORDER>(),
    DateSource<AttrDict::REMINDER_TIME>(),
    DateSource<AttrDict::REMINDER_DONETIME>(),
    TextSource<AttrDict::PLACE_NAME>(),
    TextSource<AttrDict::CONTENT_CLASS>(),
    {&StoredTitleQuality, &ItemTitleQuality},
    UIntSource<AttrDict::NOTE_RESTRICTIONS>(),
    UIntSource<AttrDict::FLAGS>(),
    {&StoredLocalFlags, &ItemLocalFlags},
    {&StoredHasEncryption, &ItemHasEncryption},
    {&StoredHasTodo, &ItemHasTodo},
    {&StoredIsDeleted, &ItemIsDeleted},
    {&StoredIsLinked, &ItemIsLinked},
    MemberSource<AttrDict::SHARED_NOTES>(),
    {&StoredIsPublished, &ItemIsPublished},
    NonZeroSource<AttrDict::SHAREDWITHBUSINESS>(),
    NonZeroSource<AttrDict::SHAREDVIAMESSAGING>(),
    {&StoredPartialSync, &ItemPartialSync},
    {&StoredSyncRequired, &NotYet, ATTR_INSERT_AFTER_WRITES},
    HasTextSource<AttrDict::SYNC_ERRORINFO>(),
    {&StoredSize, &NotYet, ATTR_INSERT_AFTER_WRITES},
};
static_assert(std::size(kSources) == std::size(kColumns));

using Key = AttrChangeKey;
constexpr Key kNotebookKey = Key::AnyKind(AttrDict::NOTEBOOK, 0x90);
constexpr Key kOldNotebookKey = Key::AnyKind(AttrDict::NOTEBOOKOLD, 0x90);
constexpr Key kFlagsKey = Key::Exact(AttrDict::FLAGS, atUInt);

// The descriptor order; notebook with notebook_uid and has_encryption with
// has_todo are set or nulled together (they share their keys).
constexpr AttrColumnUpdate kUpdates[] = {
    {u"title", Key::Name(), {}, &MakeBinder<NoteTitleBinder>},
    ExactUpdate<NoteAuthorBinder>(u"author", AttrDict::AUTHOR, atText),
    ExactUpdate<NoteCreatorIdBinder>(u"creator_id", AttrDict::CREATORID, atUInt),
    ExactUpdate<NoteLastEditedByBinder>(u"last_edited_by", AttrDict::LASTEDITEDBY, atText),
    ExactUpdate<NoteLastEditorIdBinder>(u"last_editor_id", AttrDict::LASTEDITORID, atUInt),
    {u"notebook", kNotebookKey, kOldNotebookKey, &MakeBinder<NoteNotebookBinder>},
    {u"notebook_uid", kNotebookKey, kOldNotebookKey, &MakeBinder<NoteNotebookUidBinder>},
    {u"tags", Key::AnyKind(AttrDict::CATEGORY, 0xD0), Key::AnyKind(AttrDict::CATEGORYOLD, 0xD0),
     &MakeBinder<NoteTagsBinder>},
    ExactUpdate<NoteCreatedDateBinder>(u"date_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<NoteUpdatedDateBinder>(u"date_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<NoteDeletedDateBinder>(u"date_deleted", AttrDict::DATE_DELETED, atDate),
    ExactUpdate<NoteSubjectDateBinder>(u"date_subject", AttrDict::SUBJECT_DATE, atDate),
    ExactUpdate<NoteShareDateBinder>(u"date_share", AttrDict::SHARE_DATE, atDate),
    ExactUpdate<NoteSourceBinder>(u"source", AttrDict::SOURCE, atText),
    ExactUpdate<NoteSourceURLBinder>(u"source_url", AttrDict::SOURCEURL, atText),
    ExactUpdate<NoteSourceAppBinder>(u"source_app", AttrDict::SOURCEAPP, atText),
    ExactUpdate<NoteLatitudeBinder>(u"latitude", AttrDict::LATITUDE, atText),
    ExactUpdate<NoteLongitudeBinder>(u"longitude", AttrDict::LONGITUDE, atText),
    ExactUpdate<NoteAltitudeBinder>(u"altitude", AttrDict::ALTITUDE, atText),
    ExactUpdate<NoteGeoAddressBinder>(u"geo_address", AttrDict::GEO_ADDRESS, atText),
    ExactUpdate<NoteGeoCountryBinder>(u"geo_country", AttrDict::GEO_COUNTRY, atText),
    ExactUpdate<NoteGeoAdminLevel1Binder>(u"geo_adminlevel1", AttrDict::GEO_ADMINLEVEL1, atText),
    ExactUpdate<NoteGeoAdminLevel2Binder>(u"geo_adminlevel2", AttrDict::GEO_ADMINLEVEL2, atText),
    ExactUpdate<NoteGeoAdminLevel3Binder>(u"geo_adminlevel3", AttrDict::GEO_ADMINLEVEL3, atText),
    ExactUpdate<NoteReminderOrderBinder>(u"reminder_order", AttrDict::REMINDER_ORDER, atDate),
    ExactUpdate<NoteReminderTimeBinder>(u"reminder_time", AttrDict::REMINDER_TIME, atDate),
    ExactUpdate<NoteReminderDoneTimeBinder>(u"reminder_done_time", AttrDict::REMINDER_DONETIME, atDate),
    ExactUpdate<NotePlaceNameBinder>(u"place_name", AttrDict::PLACE_NAME, atText),
    ExactUpdate<NoteContentClassBinder>(u"content_class", AttrDict::CONTENT_CLASS, atText),
    ExactUpdate<NoteTitleQualityBinder>(u"title_quality", AttrDict::TITLE_QUALITY, atUInt),
    ExactUpdate<NoteRestrictionsBinder>(u"restrictions", AttrDict::NOTE_RESTRICTIONS, atUInt),
    {u"flags", kFlagsKey, {}, &MakeBinder<NoteFlagsBinder>},
    ExactUpdate<NoteLocalFlagsBinder>(u"local_flags", AttrDict::LOCAL_FLAGS, AFL_LOCAL_ONLY | atUInt),
    {u"has_encryption", kFlagsKey, {}, &MakeBinder<NoteHasEncryptionBinder>},
    {u"has_todo", kFlagsKey, {}, &MakeBinder<NoteHasTodoBinder>},
    {u"is_deleted", Key::AnyKind(AttrDict::DELETED_NOTES, 0xA0), Key::AnyKind(AttrDict::DELETED_LINKED_NOTES, 0xA0),
     &MakeBinder<NoteIsDeletedBinder>},
    {u"is_linked", Key::AnyKind(AttrDict::LINKED_NOTES, 0xA0), Key::AnyKind(AttrDict::DELETED_LINKED_NOTES, 0xA0),
     &MakeBinder<NoteIsLinkedBinder>},
    {u"is_shared", Key::AnyKind(AttrDict::SHARED_NOTES, 0xA0), {}, &MakeBinder<NoteIsSharedBinder>},
    {u"is_published", Key::Exact(AttrDict::SHARE_KEY, atText), Key::Exact(AttrDict::SHARE_DATE, atDate),
     &MakeBinder<NoteIsPublishedBinder>},
    ExactUpdate<NoteSharedWithBusinessBinder>(u"shared_with_business", AttrDict::SHAREDWITHBUSINESS, atUInt),
    ExactUpdate<NoteSharedViaMessagingBinder>(u"shared_via_messaging", AttrDict::SHAREDVIAMESSAGING, atUInt),
    // Content that goes away makes the note partial again: re-bound, not NULL.
    {u"partial_sync", Key::Exact(AttrDict::CONTENT, TypedAttrAfl(1, atText)),
     Key::Exact(AttrDict::CONTENT, TypedAttrAfl(4, atText)), &MakeBinder<NoteIsNotePartialSyncBinder>,
     ATTR_UPDATE_REBIND_ON_REMOVAL},
    ExactUpdate<NoteHasSyncErrorInfoBinder>(u"has_sync_error_info", AttrDict::SYNC_ERRORINFO, atText),
};

constexpr AttrDict kLists[] = {AttrDict::ACTIVE_NOTES, AttrDict::DELETED_NOTES, AttrDict::LINKED_NOTES,
                               AttrDict::DELETED_LINKED_NOTES, AttrDict::SHARED_NOTES};
constexpr UINT kItemTypes[] = {1};

// The item's name changed in this transaction.
bool NameChanged(const CItem& item)
{
    CBaseLastErrorKeeper keep;
    const CAttr* name = item.GetAttrs().FindByKey(0, atText);
    return name && (name->GetStatus() == asCreated || name->GetStatus() == asUpdated);
}

// The uids of two link values of the item, appended in that order.
std::vector<UINT> LinkedUids(const CItem& item, UINT aid1, UINT aid2, UINT afl)
{
    CBaseLastErrorKeeper keep;
    std::vector<UINT> uids;
    item.GetLinks(aid1, afl, uids);
    item.GetLinks(aid2, afl, uids);
    return uids;
}

[[noreturn]] void ThrowBindFailure(CSQLiteStatement& statement, const char16_t* what)
{
    statement.UpdateErrorText(false);
    throw CDBException(CDBException::CantBindParameter, what);
}

}  // namespace

CNoteAttr::CNoteAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CNoteAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"note_attr",
        u"CNoteAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<NoteUidBinder>,
        kLists,
        kItemTypes,
        0x20000,
        {BaseError::CANT_CREATE_NOTEATTR_TABLE, BaseError::CANT_INSERT_NOTEATTR_TABLE,
         BaseError::CANT_UPDATE_NOTEATTR_TABLE, BaseError::CANT_DELETE_NOTEATTR_TABLE,
         BaseError::CANT_SELECT_NOTEATTR_TABLE, BaseError::CANT_CREATE_NOTEATTR_TABLE_INDEX},
        ATTR_TABLE_PENDS_WRITTEN_ITEMS | ATTR_TABLE_MARKS_TRAN | ATTR_TABLE_INSERTS_MISSING_ROW |
            ATTR_TABLE_SORTED_FILL,
        u"* note attributes table rebuilt",
    });
    return schema;
}

void CNoteAttr::ApplyOtherItem(CSQLiteConnectionRef& connection, CTran& tran, CItem& item)
{
    switch (item.GetType() & 0xFF) {
    case kResource: {
        CBaseLastErrorKeeper keep;
        if (const UINT note = ItemFirstLink(item, m_base->Aid(AttrDict::RESOURCE), 0xA0))
            m_pendingUids.Insert(note);
        break;
    }
    case kNotebook:
        UpdateNotebookName(connection, tran, item);
        break;
    case kTag:
        UpdateNoteTags(connection, tran, item);
        break;
    default:
        break;
    }
}

bool CNoteAttr::UpdateNotebookName(CSQLiteConnectionRef& connection, CTran& tran, CItem& notebook)
{
    if (!NameChanged(notebook))
        return false;
    std::vector<UINT> notes =
        LinkedUids(notebook, m_base->Aid(AttrDict::NOTEBOOK), m_base->Aid(AttrDict::NOTEBOOKOLD), 0x60);
    if (notes.empty())
        return false;
    CUidVector uids;
    for (UINT uid : notes)
        uids.Insert(uid);
    const std::string name = winx::Utf16ToUtf8(GetItemTextAttr(&notebook, 0).GetString());
    CSQLiteStatement statement(connection, u"UPDATE note_attr SET notebook=? WHERE UIDIN(uid, ?)");
    if (!statement.BindUtf8Text(1, name))
        throw CDBException(CDBException::CantBindParameter, u"update note_attr notebook");
    if (!statement.BindUidVector(2, uids))
        ThrowBindFailure(statement, u"update note_attr vuid");
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_UPDATE_NOTEATTR_TABLE, statement.GetErrorText());
        return false;
    }
    NoteRowsWritten(tran);
    return true;
}

bool CNoteAttr::UpdateNoteTags(CSQLiteConnectionRef& connection, CTran& tran, CItem& tag)
{
    if (!NameChanged(tag))
        return false;
    const std::vector<UINT> notes =
        LinkedUids(tag, m_base->Aid(AttrDict::CATEGORY), m_base->Aid(AttrDict::CATEGORYOLD), 0xE0);
    if (notes.empty())
        return false;
    for (UINT note : notes) {
        CSQLiteStatement statement =
            CSQLiteStatement::PrepareWithUid(connection, u"UPDATE note_attr SET tags=? WHERE uid=?", note, 2);
        CString text;
        m_base->GetNoteCategoriesTextInTran(tran, note, text, kTagsSeparator);
        const std::string tags = winx::Utf16ToUtf8(text.GetString());
        if (!statement.BindUtf8Text(1, tags))
            throw CDBException(CDBException::CantBindParameter, u"update note_attr tags");
        if (statement.StepDone())
            NoteRowsWritten(tran);
        else
            CBaseLastError::SetError(BaseError::CANT_UPDATE_NOTEATTR_TABLE, statement.GetErrorText());
    }
    return true;
}

void CNoteAttr::FlushPendingNotes(CTran& tran)
{
    CSQLiteConnectionRef connection(m_base);
    for (UINT note : m_pendingUids) {
        CSQLiteStatement statement = CSQLiteStatement::PrepareWithUid(
            connection, u"UPDATE note_attr SET sync_required=?, size=? WHERE uid=?", note, 3);
        if (sqlite3_bind_int(statement, 1, m_base->IsNoteModified(note) ? 1 : 0) != SQLITE_OK)
            ThrowBindFailure(statement, u"update note_attr sync");
        if (sqlite3_bind_int(statement, 2, static_cast<int>(m_base->GetNoteSize(note))) != SQLITE_OK)
            ThrowBindFailure(statement, u"update note_attr size");
        if (statement.StepDone())
            NoteRowsWritten(tran);
        else
            CBaseLastError::SetError(BaseError::CANT_UPDATE_NOTEATTR_TABLE, statement.GetErrorText());
    }
}

void CNoteAttr::CompleteCommit(CTran& tran, DWORD commitFlags)
{
    if (!m_pendingUids.IsEmpty())
        FlushPendingNotes(tran);
    CAttrTable::CompleteCommit(tran, commitFlags);
}
