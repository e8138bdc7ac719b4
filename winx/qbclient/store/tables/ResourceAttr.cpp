#include "qbclient/store/tables/ResourceAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include "qbclient/core/files/MimeTypeHelper.h"

#include <sqlite3.h>

using namespace attrcolumns;

namespace {

CAttrColumnValue ItemMime(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetLoadedItemMime(&item));
}
CAttrColumnValue ItemSourceUrl(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetLoadedSourceUrl(&item));
}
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
using ResourceMimeBinder = TItemColumnBinder<&ItemMime>;
using ResourceMimeFlaginder = TItemColumnBinder<&ItemMimeFlags>;
using ResourceWidthBinder = TItemColumnBinder<&ItemUInt<AttrDict::RESOURCE_WIDTH>>;
using ResourceHeightBinder = TItemColumnBinder<&ItemUInt<AttrDict::RESOURCE_HEIGHT>>;
using ResourceDurationBinder = TItemColumnBinder<&ItemUInt<AttrDict::RESOURCE_DURATION>>;
using ResourceIsDeletedBinder = TItemColumnBinder<&ItemUInt<AttrDict::RESOURCE_IS_DELETED>>;
using ResourceSourceURLBinder = TItemColumnBinder<&ItemSourceUrl>;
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
    UidColumn(),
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

constexpr AttrColumnSource kSources[] = {
    {&StoredUid, &ItemUid},
    {&StoredFirstLink<AttrDict::RESOURCE, 0xA0>, &ItemFirstLinkValue<AttrDict::RESOURCE, 0xA0>},
    {&StoredFirstLink<AttrDict::ALT_RESOURCE, 0xA0>, &ItemFirstLinkValue<AttrDict::ALT_RESOURCE, 0xA0>},
    {&StoredText<AttrDict::RESOURCE_DATA_TYPE>, &ItemMime},
    UIntSource<AttrDict::RESOURCE_WIDTH>(),
    UIntSource<AttrDict::RESOURCE_HEIGHT>(),
    UIntSource<AttrDict::RESOURCE_DURATION>(),
    {&StoredText<AttrDict::SOURCEURL>, &ItemSourceUrl},
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::DATE_UPDATED>(),
    DateSource<AttrDict::TIMESTAMP>(),
    GeoSource<AttrDict::LATITUDE>(),
    GeoSource<AttrDict::LONGITUDE>(),
    GeoSource<AttrDict::ALTITUDE>(),
    TextSource<AttrDict::CAMERA_MAKE>(),
    TextSource<AttrDict::CAMERA_MODEL>(),
    TextSource<AttrDict::RECO_TYPE>(),
    TextSource<AttrDict::FILE_NAME>(),
    {&StoredPartialSync, &ItemPartialSync},
    NonZeroSource<AttrDict::ATTACHMENT>(),
    HasTextSource<AttrDict::SEARCHTEXT>(),
    {&StoredSize, &NotYet, ATTR_INSERT_AFTER_WRITES},
    {&StoredName, &ItemName},
    UIntSource<AttrDict::RESOURCE_IS_DELETED>(),
    {&StoredMimeFlags, &ItemMimeFlags},
};
static_assert(std::size(kSources) == std::size(kColumns));

using Key = AttrChangeKey;

constexpr AttrColumnUpdate kUpdates[] = {
    {u"note", Key::AnyKind(AttrDict::RESOURCE, 0xA0), {}, &MakeBinder<ResourceNoteBinder>},
    {u"original", Key::AnyKind(AttrDict::ALT_RESOURCE, 0xA0), {}, &MakeBinder<ResourceOriginalBinder>},
    ExactUpdate<ResourceMimeBinder>(u"mime", AttrDict::RESOURCE_DATA_TYPE, atText),
    ExactUpdate<ResourceWidthBinder>(u"width", AttrDict::RESOURCE_WIDTH, atUInt),
    ExactUpdate<ResourceHeightBinder>(u"height", AttrDict::RESOURCE_HEIGHT, atUInt),
    ExactUpdate<ResourceDurationBinder>(u"duration", AttrDict::RESOURCE_DURATION, atUInt),
    ExactUpdate<ResourceSourceURLBinder>(u"source_url", AttrDict::SOURCEURL, atText),
    ExactUpdate<ResourceCreatedDateBinder>(u"date_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<ResourceUpdatedDateBinder>(u"date_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<ResourceTimestampBinder>(u"timestamp", AttrDict::TIMESTAMP, atDate),
    ExactUpdate<ResourceLatitudeBinder>(u"latitude", AttrDict::LATITUDE, atText),
    ExactUpdate<ResourceLongitudeBinder>(u"longitude", AttrDict::LONGITUDE, atText),
    ExactUpdate<ResourceAltitudeBinder>(u"altitude", AttrDict::ALTITUDE, atText),
    ExactUpdate<ResourceCameraMakeBinder>(u"camera_make", AttrDict::CAMERA_MAKE, atText),
    ExactUpdate<ResourceCameraModelBinder>(u"camera_model", AttrDict::CAMERA_MODEL, atText),
    ExactUpdate<ResourceRecoTypeBinder>(u"reco_type", AttrDict::RECO_TYPE, atText),
    ExactUpdate<ResourceFileNameBinder>(u"file_name", AttrDict::FILE_NAME, atText),
    // Data in any form; data that goes away makes the resource partial
    // again (re-bound, not NULL).
    {u"partial_sync", Key::AnyAfl(AttrDict::RESOURCE_DATA), {}, &MakeBinder<ResourcePartialSyncBinder>,
     ATTR_UPDATE_REBIND_ON_REMOVAL},
    ExactUpdate<ResourceAttachmentBinder>(u"is_attachment", AttrDict::ATTACHMENT, atUInt),
    ExactUpdate<ResourceSearchTextBinder>(u"has_search_text", AttrDict::SEARCHTEXT, atText),
    {u"hash", Key::Name(), {}, &MakeBinder<ResourceHashBinder>},
    ExactUpdate<ResourceIsDeletedBinder>(u"is_deleted", AttrDict::RESOURCE_IS_DELETED, atUInt),
    // The class flags follow the MIME type they are computed from, as well
    // as their own attribute.
    {u"mime_flag", Key::Exact(AttrDict::RESOURCE_DATA_TYPE_FLAG, atUInt),
     Key::Exact(AttrDict::RESOURCE_DATA_TYPE, atText), &MakeBinder<ResourceMimeFlaginder>, ATTR_UPDATE_EITHER_KEY},
};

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
        u"* resource attributes table rebuilt",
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
        if (sqlite3_bind_int(statement, 1, static_cast<int>(m_base->GetStoredResourceDataSize(resource))) !=
            SQLITE_OK) {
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
