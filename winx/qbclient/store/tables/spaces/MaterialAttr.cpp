#include "qbclient/store/tables/spaces/MaterialAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"

using namespace attrcolumns;

namespace {

CAttrColumnValue ItemMime(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetLoadedItemMime(&item));
}

using MaterialUidBinder = TItemColumnBinder<&ItemUid>;
using MaterialNameBinder = TItemColumnBinder<&ItemText<AttrDict::MATERIALNAME>>;
using MaterialMimeBinder = TItemColumnBinder<&ItemMime>;
using MaterialExtensionBinder = TItemColumnBinder<&ItemText<AttrDict::MATERIALEXTENDSION>>;
using MaterialCreatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
using MaterialUpdateTimeBinder = TItemColumnBinder<&ItemDate<AttrDict::MATERIALUPDATETIME>>;
using MaterialClientUpdateTimeBinder = TItemColumnBinder<&ItemDate<AttrDict::MATERIALCLIENTUPDATETIME>>;
using MaterialResourceIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::MATERIALRESOURCEID>>;
using MaterialResourceHashBinder = TItemColumnBinder<&ItemText<AttrDict::MATERIALRESOURCEHASH>>;
using MaterialSizeBinder = TItemColumnBinder<&ItemUInt<AttrDict::MATERIALRESOURCESIZE>>;
using MaterialThumbnailIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::MATERIALTHUMBNAILID>>;
using MaterialThumbnailHashBinder = TItemColumnBinder<&ItemText<AttrDict::MATERIALTHUMBNAILHASH>>;
using MaterialThumbnailSizeBinder = TItemColumnBinder<&ItemUInt<AttrDict::MATERIALTHUMBNAILSIZE>>;
using MaterialDurationBinder = TItemColumnBinder<&ItemUInt<AttrDict::RESOURCE_DURATION>>;
using MaterialStatusBinder = TItemColumnBinder<&ItemUInt<AttrDict::MATERIALSTATUS>>;

constexpr AttrColumnDesc IntZeroColumn(int index, const char16_t* name)
{
    return {index, name, u"INTEGER", u"DEFAULT 0", nullptr};
}

constexpr AttrColumnDesc kColumns[] = {
    UidColumn(),
    TextColumn(1, u"name"),
    TextColumn(2, u"mime"),
    {3, u"extension", u"TEXT", u"DEFAULT NULL", nullptr},
    RealColumn(4, u"date_created"),
    RealColumn(5, u"updateTime"),
    RealColumn(6, u"clientUpdateTime"),
    IntZeroColumn(7, u"resourceId"),
    {8, u"resourceHash", u"TEXT", u"DEFAULT 0", u"NOCASE"},
    IntZeroColumn(9, u"size"),
    IntZeroColumn(10, u"thumbnailId"),
    {11, u"thumbnailHash", u"TEXT", u"DEFAULT 0", nullptr},
    IntZeroColumn(12, u"thumbnailSize"),
    IntZeroColumn(13, u"duration"),
    IntZeroColumn(14, u"status"),
};

// The integer columns declared DEFAULT 0 are inserted as 0, never NULL, so
// that "(status & ?) == 0" finds a new file and lookups by size and id see
// the value the columns declare.
template <AttrDict A>
constexpr AttrColumnSource ZeroKeptUIntSource()
{
    return {&StoredUInt<A>, &ItemUInt<A>, ATTR_INSERT_KEEP_ZERO};
}

constexpr AttrColumnSource kSources[] = {
    UidSource(),
    TextSource<AttrDict::MATERIALNAME>(),
    {&StoredText<AttrDict::RESOURCE_DATA_TYPE>, &ItemMime},
    TextSource<AttrDict::MATERIALEXTENDSION>(),
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::MATERIALUPDATETIME>(),
    DateSource<AttrDict::MATERIALCLIENTUPDATETIME>(),
    ZeroKeptUIntSource<AttrDict::MATERIALRESOURCEID>(),
    TextSource<AttrDict::MATERIALRESOURCEHASH>(),
    ZeroKeptUIntSource<AttrDict::MATERIALRESOURCESIZE>(),
    ZeroKeptUIntSource<AttrDict::MATERIALTHUMBNAILID>(),
    TextSource<AttrDict::MATERIALTHUMBNAILHASH>(),
    ZeroKeptUIntSource<AttrDict::MATERIALTHUMBNAILSIZE>(),
    ZeroKeptUIntSource<AttrDict::RESOURCE_DURATION>(),
    ZeroKeptUIntSource<AttrDict::MATERIALSTATUS>(),
};
static_assert(std::size(kSources) == std::size(kColumns));

using Key = AttrChangeKey;

// A column nulled by any removed value of its attribute id.
template <class Binder>
constexpr AttrColumnUpdate AnyAflUpdate(const char16_t* column, AttrDict number, UINT afl)
{
    return {column, Key::Exact(number, afl), {}, &MakeBinder<Binder>, ATTR_UPDATE_NULL_ON_ANY_AFL};
}

constexpr AttrColumnUpdate kUpdates[] = {
    AnyAflUpdate<MaterialNameBinder>(u"name", AttrDict::MATERIALNAME, atText),
    ExactUpdate<MaterialMimeBinder>(u"mime", AttrDict::RESOURCE_DATA_TYPE, atText),
    AnyAflUpdate<MaterialExtensionBinder>(u"extension", AttrDict::MATERIALEXTENDSION, atText),
    ExactUpdate<MaterialCreatedDateBinder>(u"date_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<MaterialUpdateTimeBinder>(u"updateTime", AttrDict::MATERIALUPDATETIME, atDate),
    ExactUpdate<MaterialClientUpdateTimeBinder>(u"clientUpdateTime", AttrDict::MATERIALCLIENTUPDATETIME, atDate),
    AnyAflUpdate<MaterialResourceIdBinder>(u"resourceId", AttrDict::MATERIALRESOURCEID, atUInt),
    ExactUpdate<MaterialResourceHashBinder>(u"resourceHash", AttrDict::MATERIALRESOURCEHASH, atText),
    ExactUpdate<MaterialSizeBinder>(u"size", AttrDict::MATERIALRESOURCESIZE, atUInt),
    AnyAflUpdate<MaterialThumbnailIdBinder>(u"thumbnailId", AttrDict::MATERIALTHUMBNAILID, atUInt),
    ExactUpdate<MaterialThumbnailHashBinder>(u"thumbnailHash", AttrDict::MATERIALTHUMBNAILHASH, atText),
    ExactUpdate<MaterialThumbnailSizeBinder>(u"thumbnailSize", AttrDict::MATERIALTHUMBNAILSIZE, atUInt),
    ExactUpdate<MaterialDurationBinder>(u"duration", AttrDict::RESOURCE_DURATION, atUInt),
    ExactUpdate<MaterialStatusBinder>(u"status", AttrDict::MATERIALSTATUS, atUInt),
};

constexpr AttrDict kLists[] = {AttrDict::MATERIALS};
constexpr UINT kItemTypes[] = {21};

// The error table has no select code for this table.
constexpr DWORD kNoSelectError = 0;

}  // namespace

CMaterialAttr::CMaterialAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CMaterialAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"material_attr",
        u"CMaterialAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<MaterialUidBinder>,
        kLists,
        kItemTypes,
        0x200000000ULL,
        {BaseError::CANT_CREATE_MATERIALATTR_TABLE, BaseError::CANT_INSERT_MATERIALATTR_TABLE,
         BaseError::CANT_UPDATE_MATERIALATTR_TABLE, BaseError::CANT_DELETE_MATERIALATTR_TABLE, kNoSelectError,
         BaseError::CANT_CREATE_MATERIALATTR_TABLE_INDEX},
        ATTR_TABLE_BARE_CREATE_ERRORS | ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* material attributes table rebuilt",
    });
    return schema;
}
