#include "qbclient/store/tables/chat/IdentityAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"

using namespace attrcolumns;

namespace {

// ---- the contact columns both tables have ----

CAttrColumnValue ItemContactId(CQBBase& base, CTran&, CItem& item)
{
    CString id;
    base.GetContactId(id, &item);
    return CAttrColumnValue::Text(id);
}
CAttrColumnValue ItemContactPhotoUrl(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetContactPhotoUrl(&item));
}
CAttrColumnValue ItemContactPhotoDate(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Real(base.GetContactPhotoDate(&item));
}
CAttrColumnValue ItemFlagBit1(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetItemFlagBit1(&item));
}
CAttrColumnValue ItemFlagBit2(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetItemFlagBit2(&item));
}

using ContactNameBinder = TItemColumnBinder<&ItemName>;
using ContactIdBinder = TItemColumnBinder<&ItemContactId>;
using ContactTypeBinder = TItemColumnBinder<&ItemUInt<AttrDict::CONTACT_TYPE>>;
using ContactPhotoUrlBinder = TItemColumnBinder<&ItemContactPhotoUrl>;
using ContactPhotoLastUpdated = TItemColumnBinder<&ItemContactPhotoDate>;
using ContactUidBinder = TItemColumnBinder<&ItemUid>;

using IdentityContactNameBinder = ContactNameBinder;
using IdentityContactIdBinder = ContactIdBinder;
using IdentityContactTypeBinder = ContactTypeBinder;
using IdentityContactPhotoUrlBinder = ContactPhotoUrlBinder;
using IdentityContactPhotoLastUpdated = ContactPhotoLastUpdated;
using IdentityUidBinder = ContactUidBinder;
using IdentityIdBinder = TItemColumnBinder<&ItemLong<AttrDict::IDENTITY_ID>>;
using IdentityUserIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::IDENTITY_USERID>>;
using IdentityDeactivatedBinder = TItemColumnBinder<&ItemFlagBit<AttrDict::FLAGS, 0>>;
using IdentitySameBusinessBinder = TItemColumnBinder<&ItemFlagBit1>;
using IdentityBlockedBinder = TItemColumnBinder<&ItemFlagBit2>;

constexpr AttrColumnSource kContactIdSource = {&StoredText<AttrDict::CONTACT_ID>, &ItemContactId};
constexpr AttrColumnSource kPhotoUrlSource = {&StoredText<AttrDict::CONTACT_PHOTOURL>, &ItemContactPhotoUrl};
constexpr AttrColumnSource kPhotoDateSource = {&StoredDate<AttrDict::CONTACT_PHOTOLASTUPDATED>, &ItemContactPhotoDate};

using Key = AttrChangeKey;

// ---- identity_attr ----

constexpr AttrColumnDesc kIdentityColumns[] = {
    UidColumn(),
    IntColumn(1, u"id"),
    TextColumn(2, u"contact_name"),
    TextColumn(3, u"contact_id"),
    IntColumn(4, u"contact_type"),
    TextColumn(5, u"contact_photo_url"),
    RealColumn(6, u"contact_photo_last_updated"),
    IntColumn(7, u"user_id"),
    IntColumn(8, u"deactivated"),
    IntColumn(9, u"same_business"),
    IntColumn(10, u"blocked"),
};

constexpr AttrColumnSource kIdentitySources[] = {
    UidSource(),
    LongSource<AttrDict::IDENTITY_ID>(),
    NameSource(),
    kContactIdSource,
    UIntSource<AttrDict::CONTACT_TYPE>(),
    kPhotoUrlSource,
    kPhotoDateSource,
    UIntSource<AttrDict::IDENTITY_USERID>(),
    FlagBitSource<AttrDict::FLAGS, 0>(),
    {&StoredFlagBit<AttrDict::FLAGS, 1>, &ItemFlagBit1},
    {&StoredFlagBit<AttrDict::FLAGS, 2>, &ItemFlagBit2},
};
static_assert(std::size(kIdentitySources) == std::size(kIdentityColumns));

// The three flags follow one key together.
constexpr AttrColumnUpdate kIdentityUpdates[] = {
    ExactUpdate<IdentityIdBinder>(u"id", AttrDict::IDENTITY_ID, atLong),
    {u"contact_name", Key::Name(), {}, &MakeBinder<IdentityContactNameBinder>},
    ExactUpdate<IdentityContactIdBinder>(u"contact_id", AttrDict::CONTACT_ID, atText),
    ExactUpdate<IdentityContactTypeBinder>(u"contact_type", AttrDict::CONTACT_TYPE, atUInt),
    ExactUpdate<IdentityContactPhotoUrlBinder>(u"contact_photo_url", AttrDict::CONTACT_PHOTOURL, atText),
    ExactUpdate<IdentityContactPhotoLastUpdated>(u"contact_photo_last_updated", AttrDict::CONTACT_PHOTOLASTUPDATED,
                                                 atDate),
    ExactUpdate<IdentityUserIdBinder>(u"user_id", AttrDict::IDENTITY_USERID, atUInt),
    ExactUpdate<IdentityDeactivatedBinder>(u"deactivated", AttrDict::FLAGS, atUInt),
    ExactUpdate<IdentitySameBusinessBinder>(u"same_business", AttrDict::FLAGS, atUInt),
    ExactUpdate<IdentityBlockedBinder>(u"blocked", AttrDict::FLAGS, atUInt),
};

constexpr AttrDict kIdentityLists[] = {AttrDict::IDENTITIES};
constexpr UINT kIdentityTypes[] = {53};

// ---- contact_attr ----

constexpr AttrColumnDesc kContactColumns[] = {
    UidColumn(),
    TextColumn(1, u"name"),
    TextColumn(2, u"id"),
    IntColumn(3, u"type"),
    TextColumn(4, u"photo_url"),
    RealColumn(5, u"photo_last_updated"),
};

constexpr AttrColumnSource kContactSources[] = {
    UidSource(), NameSource(), kContactIdSource, UIntSource<AttrDict::CONTACT_TYPE>(), kPhotoUrlSource, kPhotoDateSource,
};
static_assert(std::size(kContactSources) == std::size(kContactColumns));

constexpr AttrColumnUpdate kContactUpdates[] = {
    {u"name", Key::Name(), {}, &MakeBinder<ContactNameBinder>},
    ExactUpdate<ContactIdBinder>(u"id", AttrDict::CONTACT_ID, atText),
    ExactUpdate<ContactTypeBinder>(u"type", AttrDict::CONTACT_TYPE, atUInt),
    ExactUpdate<ContactPhotoUrlBinder>(u"photo_url", AttrDict::CONTACT_PHOTOURL, atText),
    ExactUpdate<ContactPhotoLastUpdated>(u"photo_last_updated", AttrDict::CONTACT_PHOTOLASTUPDATED, atDate),
};

constexpr AttrDict kContactLists[] = {AttrDict::CONTACTS};
constexpr UINT kContactTypes[] = {54};

}  // namespace

CIdentityAttr::CIdentityAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CIdentityAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"identity_attr",
        u"CIdentityAttr",
        kIdentityColumns,
        kIdentitySources,
        kIdentityUpdates,
        &MakeBinder<IdentityUidBinder>,
        kIdentityLists,
        kIdentityTypes,
        0x800000,
        {BaseError::CANT_CREATE_IDENTITYATTR_TABLE, BaseError::CANT_INSERT_IDENTITYATTR_TABLE,
         BaseError::CANT_UPDATE_IDENTITYATTR_TABLE, BaseError::CANT_DELETE_IDENTITYATTR_TABLE,
         BaseError::CANT_SELECT_IDENTITYATTR_TABLE, BaseError::CANT_CREATE_IDENTITYATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* identity attributes table rebuilt",
    });
    return schema;
}

CContactAttr::CContactAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CContactAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"contact_attr",
        u"CContactAttr",
        kContactColumns,
        kContactSources,
        kContactUpdates,
        &MakeBinder<ContactUidBinder>,
        kContactLists,
        kContactTypes,
        0x1000000,
        {BaseError::CANT_CREATE_CONTACTATTR_TABLE, BaseError::CANT_INSERT_CONTACTATTR_TABLE,
         BaseError::CANT_UPDATE_CONTACTATTR_TABLE, BaseError::CANT_DELETE_CONTACTATTR_TABLE,
         BaseError::CANT_SELECT_CONTACTATTR_TABLE, BaseError::CANT_CREATE_CONTACTATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* contact attributes table rebuilt",
    });
    return schema;
}
