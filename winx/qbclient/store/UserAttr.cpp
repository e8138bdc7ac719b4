#include "qbclient/store/UserAttr.h"

#include "qbclient/store/AttrColumnValues.h"
#include "qbclient/store/BaseErrorCodes.h"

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
    {0, u"uid", u"INTEGER", u"PRIMARY KEY", nullptr},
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

#define QB_EXACT(column, A, type, Binder) {column, Key::Exact(AttrDict::A, type), {}, &MakeBinder<Binder>}

// notebooks_count is examined last.
constexpr AttrColumnUpdate kUpdates[] = {
    QB_EXACT(u"id", USER_ID, atUInt, UserIdBinder),
    {u"name", Key::Name(), {}, &MakeBinder<UserNameBinder>},
    QB_EXACT(u"email", USER_EMAIL, atText, UserEmailBinder),
    QB_EXACT(u"full_name", USER_FULLNAME, atText, UserFullNameBinder),
    QB_EXACT(u"business_title", USER_BUSINESSTITLE, atText, UserBusinessTitleBinder),
    QB_EXACT(u"shard_id", USER_SHARDID, atText, UserShardIdBinder),
    QB_EXACT(u"date_created", DATE_CREATED, atDate, UserCreatedDateBinder),
    QB_EXACT(u"date_updated", DATE_UPDATED, atDate, UserUpdatedDateBinder),
    QB_EXACT(u"is_business", FLAGS, atUInt, UserIsBusinessBinder),
    QB_EXACT(u"business_status", BUSINESS_USERSTATUS, atUInt, BusinessUserStatusBinder),
    QB_EXACT(u"image_updated", USER_IMAGEUPDATED, atDate, UserImageUpdatedBinder),
    {u"notebooks_count", Key::AnyKind(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKUSERS, 0xE0), {},
     &MakeBinder<UserNotebooksCountBinder>},
};

#undef QB_EXACT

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
    });
    return schema;
}
