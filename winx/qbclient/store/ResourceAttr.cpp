#include "qbclient/store/ResourceAttr.h"

#include "qbclient/store/AttrColumnValues.h"
#include "qbclient/store/BaseErrorCodes.h"
#include "qbclient/store/BaseLastError.h"
#include "qbclient/store/DBException.h"
#include "qbclient/store/SQLiteConnectionRef.h"
#include "qbclient/store/SQLiteStatement.h"

#include "qbclient/core/MimeTypeHelper.h"

#include <sqlite3.h>

using namespace attrcolumns;

namespace {

CAttrColumnValue StoredMimeFlags(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(CMimeTypeHelper::GetMimeTypeFlags(base.GetResourceMime(uid).GetString()));
}
CAttrColumnValue ItemMimeFlags(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(CMimeTypeHelper::GetMimeTypeFlags(base.GetLoadedItemMime(&item).GetString()));
}
// The data has not been downloaded.
CAttrColumnValue StoredPartialSync(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(!base.HasAttr(uid, base.Aid(AttrDict::RESOURCE_DATA)));
}
CAttrColumnValue ItemPartialSync(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(base.IsResourcePartialSync(&item));
}
CAttrColumnValue StoredSize(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetStoredResourceDataSize(uid));
}

using ResourceUidBinder = TItemColumnBinder<&ItemUid>;
using ResourceNoteBinder = TItemColumnBinder<&ItemFirstLinkValue<AttrDict::RESOURCE, 0xA0>>;
using ResourceOriginalBinder = TItemColumnBinder<&ItemFirstLinkValue<AttrDict::ALT_RESOURCE, 0xA0>>;
using ResourceMimeBinder = TItemColumnBinder<&ItemText<AttrDict::RESOURCE_DATA_TYPE>>;
using ResourceMimeFlaginder = TItemColumnBinder<&ItemMimeFlags>;
using ResourceWidthBinder = TItemColumnBinder<&ItemUInt<AttrDict::RESOURCE_WIDTH>>;
using ResourceHeightBinder = TItemColumnBinder<&ItemUInt<AttrDict::RESOURCE_HEIGHT>>;
using ResourceDurationBinder = TItemColumnBinder<&ItemUInt<AttrDict::RESOURCE_DURATION>>;
using ResourceIsDeletedBinder = TItemColumnBinder<&ItemUInt<AttrDict::RESOURCE_IS_DELETED>>;
using ResourceSourceURLBinder = TItemColumnBinder<&ItemText<AttrDict::SOURCEURL>>;
using ResourceCreatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
using ResourceUpdatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
using ResourceTimestampBinder = TItemColumnBinder<&ItemDate<AttrDict::TIMESTAMP>>;
using ResourceLatitudeBinder = TItemColumnBinder<&ItemGeo<AttrDict::LATITUDE>>;
using ResourceLongitudeBinder = TItemColumnBinder<&ItemGeo<AttrDict::LONGITUDE>>;
using ResourceAltitudeBinder = TItemColumnBinder<&ItemGeo<AttrDict::ALTITUDE>>;
using ResourceCameraMakeBinder = TItemColumnBinder<&ItemText<AttrDict::CAMERA_MAKE>>;
using ResourceCameraModelBinder = TItemColumnBinder<&ItemText<AttrDict::CAMERA_MODEL>>;
using ResourceRecoTypeBinder = TItemColumnBinder<&ItemText<AttrDict::RECO_TYPE>>;
using ResourceFileNameBinder = TItemColumnBinder<&ItemText<AttrDict::FILE_NAME>>;
using ResourcePartialSyncBinder = TItemColumnBinder<&ItemPartialSync>;
using ResourceAttachmentBinder = TItemColumnBinder<&ItemNonZero<AttrDict::ATTACHMENT>>;
using ResourceSearchTextBinder = TItemColumnBinder<&ItemHasText<AttrDict::SEARCHTEXT>>;
using ResourceHashBinder = TItemColumnBinder<&ItemName>;

// Eight integer columns default to 0, and the hash compares ASCII letters
// without case (NOCASE), unlike the other text columns.
constexpr AttrColumnDesc kColumns[] = {
    {0, u"uid", u"INTEGER", u"PRIMARY KEY", nullptr},
    {1, u"note", u"INTEGER", u"DEFAULT 0", nullptr},
    {2, u"original", u"INTEGER", u"DEFAULT 0", nullptr},
    {3, u"mime", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {4, u"width", u"INTEGER", u"DEFAULT 0", nullptr},
    {5, u"height", u"INTEGER", u"DEFAULT 0", nullptr},
    {6, u"duration", u"INTEGER", u"DEFAULT 0", nullptr},
    {7, u"source_url", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {8, u"date_created", u"REAL", u"DEFAULT NULL", nullptr},
    {9, u"date_updated", u"REAL", u"DEFAULT NULL", nullptr},
    {10, u"timestamp", u"REAL", u"DEFAULT NULL", nullptr},
    {11, u"latitude", u"REAL", u"DEFAULT NULL", nullptr},
    {12, u"longitude", u"REAL", u"DEFAULT NULL", nullptr},
    {13, u"altitude", u"REAL", u"DEFAULT NULL", nullptr},
    {14, u"camera_make", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {15, u"camera_model", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {16, u"reco_type", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {17, u"file_name", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {18, u"partial_sync", u"INTEGER", u"DEFAULT NULL", nullptr},
    {19, u"is_attachment", u"INTEGER", u"DEFAULT NULL", nullptr},
    {20, u"has_search_text", u"INTEGER", u"DEFAULT NULL", nullptr},
    {21, u"size", u"INTEGER", u"DEFAULT 0", nullptr},
    {22, u"hash", u"TEXT", u"DEFAULT NULL", u"NOCASE"},
    {23, u"is_deleted", u"INTEGER", u"DEFAULT 0", nullptr},
    {24, u"mime_flag", u"INTEGER", u"DEFAULT 0", nullptr},
};

#define QB_SOURCE(Kind, A) {&Stored##Kind<AttrDict::A>, &Item##Kind<AttrDict::A>}

constexpr AttrColumnSource kSources[] = {
    {&StoredUid, &ItemUid},
    {&StoredFirstLink<AttrDict::RESOURCE, 0xA0>, &ItemFirstLinkValue<AttrDict::RESOURCE, 0xA0>},
    {&StoredFirstLink<AttrDict::ALT_RESOURCE, 0xA0>, &ItemFirstLinkValue<AttrDict::ALT_RESOURCE, 0xA0>},
    QB_SOURCE(Text, RESOURCE_DATA_TYPE),
    QB_SOURCE(UInt, RESOURCE_WIDTH),
    QB_SOURCE(UInt, RESOURCE_HEIGHT),
    QB_SOURCE(UInt, RESOURCE_DURATION),
    QB_SOURCE(Text, SOURCEURL),
    QB_SOURCE(Date, DATE_CREATED),
    QB_SOURCE(Date, DATE_UPDATED),
    QB_SOURCE(Date, TIMESTAMP),
    QB_SOURCE(Geo, LATITUDE),
    QB_SOURCE(Geo, LONGITUDE),
    QB_SOURCE(Geo, ALTITUDE),
    QB_SOURCE(Text, CAMERA_MAKE),
    QB_SOURCE(Text, CAMERA_MODEL),
    QB_SOURCE(Text, RECO_TYPE),
    QB_SOURCE(Text, FILE_NAME),
    {&StoredPartialSync, &ItemPartialSync},
    QB_SOURCE(NonZero, ATTACHMENT),
    QB_SOURCE(HasText, SEARCHTEXT),
    {&StoredSize, &NotYet, ATTR_INSERT_AFTER_WRITES},
    {&StoredName, &ItemName},
    QB_SOURCE(UInt, RESOURCE_IS_DELETED),
    {&StoredMimeFlags, &ItemMimeFlags},
};
static_assert(std::size(kSources) == std::size(kColumns));

#undef QB_SOURCE

using Key = AttrChangeKey;

#define QB_EXACT(column, A, type, Binder) {column, Key::Exact(AttrDict::A, type), {}, &MakeBinder<Binder>}

constexpr AttrColumnUpdate kUpdates[] = {
    {u"note", Key::AnyKind(AttrDict::RESOURCE, 0xA0), {}, &MakeBinder<ResourceNoteBinder>},
    {u"original", Key::AnyKind(AttrDict::ALT_RESOURCE, 0xA0), {}, &MakeBinder<ResourceOriginalBinder>},
    QB_EXACT(u"mime", RESOURCE_DATA_TYPE, atText, ResourceMimeBinder),
    QB_EXACT(u"width", RESOURCE_WIDTH, atUInt, ResourceWidthBinder),
    QB_EXACT(u"height", RESOURCE_HEIGHT, atUInt, ResourceHeightBinder),
    QB_EXACT(u"duration", RESOURCE_DURATION, atUInt, ResourceDurationBinder),
    QB_EXACT(u"source_url", SOURCEURL, atText, ResourceSourceURLBinder),
    QB_EXACT(u"date_created", DATE_CREATED, atDate, ResourceCreatedDateBinder),
    QB_EXACT(u"date_updated", DATE_UPDATED, atDate, ResourceUpdatedDateBinder),
    QB_EXACT(u"timestamp", TIMESTAMP, atDate, ResourceTimestampBinder),
    QB_EXACT(u"latitude", LATITUDE, atText, ResourceLatitudeBinder),
    QB_EXACT(u"longitude", LONGITUDE, atText, ResourceLongitudeBinder),
    QB_EXACT(u"altitude", ALTITUDE, atText, ResourceAltitudeBinder),
    QB_EXACT(u"camera_make", CAMERA_MAKE, atText, ResourceCameraMakeBinder),
    QB_EXACT(u"camera_model", CAMERA_MODEL, atText, ResourceCameraModelBinder),
    QB_EXACT(u"reco_type", RECO_TYPE, atText, ResourceRecoTypeBinder),
    QB_EXACT(u"file_name", FILE_NAME, atText, ResourceFileNameBinder),
    // Data in any form; data that goes away makes the resource partial
    // again (re-bound, not NULL).
    {u"partial_sync", Key::AnyAfl(AttrDict::RESOURCE_DATA), {}, &MakeBinder<ResourcePartialSyncBinder>,
     ATTR_UPDATE_REBIND_ON_REMOVAL},
    QB_EXACT(u"is_attachment", ATTACHMENT, atUInt, ResourceAttachmentBinder),
    QB_EXACT(u"has_search_text", SEARCHTEXT, atText, ResourceSearchTextBinder),
    {u"hash", Key::Name(), {}, &MakeBinder<ResourceHashBinder>},
    QB_EXACT(u"is_deleted", RESOURCE_IS_DELETED, atUInt, ResourceIsDeletedBinder),
    // The class flags follow the MIME type they are computed from, as well
    // as their own attribute.
    {u"mime_flag", Key::Exact(AttrDict::RESOURCE_DATA_TYPE_FLAG, atUInt), Key::Exact(AttrDict::RESOURCE_DATA_TYPE, atText),
     &MakeBinder<ResourceMimeFlaginder>, ATTR_UPDATE_EITHER_KEY},
};

#undef QB_EXACT

constexpr AttrDict kLists[] = {AttrDict::RESOURCES};
constexpr UINT kItemTypes[] = {4};

}  // namespace

CResourceAttr::CResourceAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CResourceAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"resource_attr",
        u"CResourceAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<ResourceUidBinder>,
        kLists,
        kItemTypes,
        0x40000,
        {BaseError::CANT_CREATE_RESOURCEATTR_TABLE, BaseError::CANT_INSERT_RESOURCEATTR_TABLE,
         BaseError::CANT_UPDATE_RESOURCEATTR_TABLE, BaseError::CANT_DELETE_RESOURCEATTR_TABLE,
         BaseError::CANT_SELECT_RESOURCEATTR_TABLE, BaseError::CANT_CREATE_RESOURCEATTR_TABLE_INDEX},
        ATTR_TABLE_PENDS_WRITTEN_ITEMS | ATTR_TABLE_BARE_CREATE_ERRORS,
    });
    return schema;
}

void CResourceAttr::FlushPendingSizes(CTran&)
{
    CSQLiteConnectionRef connection(m_base);
    for (UINT resource : m_pendingUids) {
        CSQLiteStatement statement = CSQLiteStatement::PrepareWithUid(
            connection, u"UPDATE resource_attr SET size=? WHERE uid=?", resource, 2);
        // 0 when the size cannot be told, bound as 0.
        if (sqlite3_bind_int(statement, 1, static_cast<int>(m_base->GetStoredResourceDataSize(resource))) != SQLITE_OK) {
            statement.UpdateErrorText(false);
            throw CDBException(CDBException::CantBindParameter, u"update resource_attr size");
        }
        if (!statement.StepDone())
            CBaseLastError::SetError(BaseError::CANT_UPDATE_RESOURCEATTR_TABLE, statement.GetErrorText());
    }
}

void CResourceAttr::CompleteCommit(CTran& tran, DWORD commitFlags)
{
    if (!m_pendingUids.IsEmpty())
        FlushPendingSizes(tran);
    CAttrTable::CompleteCommit(tran, commitFlags);
}
