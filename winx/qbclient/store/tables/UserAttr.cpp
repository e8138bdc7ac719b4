#include "qbclient/store/tables/UserAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"

using namespace attrcolumns;

namespace {

constexpr UINT kBusinessUserFlag = 0x1;

CAttrColumnValue StoredIsBusiness(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetUInt(uid, base.Aid(AttrDict::FLAGS)) & kBusinessUserFlag);
}
CAttrColumnValue ItemIsBusiness(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(GetItemUIntAttr(&item, base.Aid(AttrDict::FLAGS)) & kBusinessUserFlag);
}
CAttrColumnValue ItemEmail(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetLoadedUserEmail(&item));
}
CAttrColumnValue ItemFullName(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetLoadedUserFullName(&item));
}
CAttrColumnValue ItemBusinessTitle(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetUserBusinessTitle(&item));
}
CAttrColumnValue ItemShardId(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetUserShardId(&item));
}
CAttrColumnValue ItemImageUpdated(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Real(base.GetUserImageUpdated(&item));
}
CAttrColumnValue ItemNotebooksCount(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetUserNotebooksCount(&item));
}

using UserUidBinder = TItemColumnBinder<&ItemUid>;
using UserIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::USER_ID>>;
using UserNameBinder = TItemColumnBinder<&ItemName>;
using UserEmailBinder = TItemColumnBinder<&ItemEmail>;
using UserFullNameBinder = TItemColumnBinder<&ItemFullName>;
using UserBusinessTitleBinder = TItemColumnBinder<&ItemBusinessTitle>;
using UserShardIdBinder = TItemColumnBinder<&ItemShardId>;
using UserCreatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
using UserUpdatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
using UserNotebooksCountBinder = TItemColumnBinder<&ItemNotebooksCount>;
using UserIsBusinessBinder = TItemColumnBinder<&ItemIsBusiness>;
using BusinessUserStatusBinder = TItemColumnBinder<&ItemUInt<AttrDict::BUSINESS_USERSTATUS>>;
using UserImageUpdatedBinder = TItemColumnBinder<&ItemImageUpdated>;

constexpr AttrColumnDesc kColumns[] = {
    UidColumn(),
    {1, u"id", u"INTEGER", u"DEFAULT NULL", nullptr},
    {2, u"name", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {3, u"email", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {4, u"full_name", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {5, u"business_title", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {6, u"shard_id", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {7, u"date_created", u"REAL", u"DEFAULT NULL", nullptr},
    {8, u"date_updated", u"REAL", u"DEFAULT NULL", nullptr},
    {9, u"notebooks_count", u"INTEGER", u"DEFAULT NULL", nullptr},
    {10, u"is_business", u"INTEGER", u"DEFAULT NULL", nullptr},
    {11, u"business_status", u"INTEGER", u"DEFAULT NULL", nullptr},
    {12, u"image_updated", u"REAL", u"DEFAULT NULL", nullptr},
};

constexpr AttrColumnSource kSources[] = {
    {&StoredUid, &ItemUid},
    {&StoredUInt<AttrDict::USER_ID>, &ItemUInt<AttrDict::USER_ID>},
    {&StoredName, &ItemName},
    {&StoredText<AttrDict::USER_EMAIL>, &ItemEmail},
    {&StoredText<AttrDict::USER_FULLNAME>, &ItemFullName},
    {&StoredText<AttrDict::USER_BUSINESSTITLE>, &ItemBusinessTitle},
    {&StoredText<AttrDict::USER_SHARDID>, &ItemShardId},
    {&StoredDate<AttrDict::DATE_CREATED>, &ItemDate<AttrDict::DATE_CREATED>},
    {&StoredDate<AttrDict::DATE_UPDATED>, &ItemDate<AttrDict::DATE_UPDATED>},
    {&StoredLinkCount<AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKUSERS, 0xE0>, &ItemNotebooksCount},
    {&StoredIsBusiness, &ItemIsBusiness},
    {&StoredUInt<AttrDict::BUSINESS_USERSTATUS>, &ItemUInt<AttrDict::BUSINESS_USERSTATUS>},
    {&StoredDate<AttrDict::USER_IMAGEUPDATED>, &ItemImageUpdated},
};
static_assert(std::size(kSources) == std::size(kColumns));

using Key = AttrChangeKey;

// notebooks_count is examined last.
constexpr AttrColumnUpdate kUpdates[] = {
    ExactUpdate<UserIdBinder>(u"id", AttrDict::USER_ID, atUInt),
    {u"name", Key::Name(), {}, &MakeBinder<UserNameBinder>},
    ExactUpdate<UserEmailBinder>(u"email", AttrDict::USER_EMAIL, atText),
    ExactUpdate<UserFullNameBinder>(u"full_name", AttrDict::USER_FULLNAME, atText),
    ExactUpdate<UserBusinessTitleBinder>(u"business_title", AttrDict::USER_BUSINESSTITLE, atText),
    ExactUpdate<UserShardIdBinder>(u"shard_id", AttrDict::USER_SHARDID, atText),
    ExactUpdate<UserCreatedDateBinder>(u"date_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<UserUpdatedDateBinder>(u"date_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<UserIsBusinessBinder>(u"is_business", AttrDict::FLAGS, atUInt),
    ExactUpdate<BusinessUserStatusBinder>(u"business_status", AttrDict::BUSINESS_USERSTATUS, atUInt),
    ExactUpdate<UserImageUpdatedBinder>(u"image_updated", AttrDict::USER_IMAGEUPDATED, atDate),
    {u"notebooks_count", Key::AnyKind(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKUSERS, 0xE0), {},
     &MakeBinder<UserNotebooksCountBinder>},
};

constexpr AttrDict kLists[] = {AttrDict::USERS};
constexpr UINT kItemTypes[] = {13};

}  // namespace

CUserAttr::CUserAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CUserAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"user_attr",
        u"CUserAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<UserUidBinder>,
        kLists,
        kItemTypes,
        0x400000,
        {BaseError::CANT_CREATE_USERATTR_TABLE, BaseError::CANT_INSERT_USERATTR_TABLE,
         BaseError::CANT_UPDATE_USERATTR_TABLE, BaseError::CANT_DELETE_USERATTR_TABLE,
         BaseError::CANT_SELECT_USERATTR_TABLE, BaseError::CANT_CREATE_USERATTR_TABLE_INDEX},
        0,
        u"* user attributes table rebuilt",
    });
    return schema;
}
