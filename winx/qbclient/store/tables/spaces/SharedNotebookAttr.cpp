#include "qbclient/store/tables/spaces/SharedNotebookAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"

using namespace attrcolumns;

namespace {

CAttrColumnValue StoredNotebookUid(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetSharedNotebookNotebook(uid));
}
CAttrColumnValue ItemNotebookUid(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetItemSharedNotebookNotebook(&item));
}
CAttrColumnValue StoredId(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Long(base.GetLong(uid, 0));
}
CAttrColumnValue ItemId(CQBBase&, CTran&, CItem& item)
{
    return CAttrColumnValue::Long(GetItemLongAttr(&item, 0));
}

using SharedNotebookUidBinder = TItemColumnBinder<&ItemUid>;
using SharedNotebookNotebookUidBinder = TItemColumnBinder<&ItemNotebookUid>;
using SharedNotebookIdBinder = TItemColumnBinder<&ItemId>;
using SharedNotebookUserIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::SHAREDNOTEBOOK_USERID>>;
using SharedNotebookEmailBinder = TItemColumnBinder<&ItemText<AttrDict::SHAREDNOTEBOOK_EMAIL>>;
using SharedNotebookRecipientIdentityIdBinder =
    TItemColumnBinder<&ItemLong<AttrDict::SHAREDNOTEBOOK_RECIPIENTIDENTITYID>>;
using SharedNotebookServiceCreatedBinder = TItemColumnBinder<&ItemDate<AttrDict::SHAREDNOTEBOOK_CREATED>>;
using SharedNotebookServiceUpdatedBinder = TItemColumnBinder<&ItemDate<AttrDict::SHAREDNOTEBOOK_UPDATED>>;
using SharedNotebookGlobalIdBinder = TItemColumnBinder<&ItemText<AttrDict::SHAREDNOTEBOOK_GLOBALID>>;
using SharedNotebookUsernameBinder = TItemColumnBinder<&ItemText<AttrDict::SHAREDNOTEBOOK_USERNAME>>;
using SharedNotebookPrivilegeBinder = TItemColumnBinder<&ItemUInt<AttrDict::SHAREDNOTEBOOK_PRIVILEGE>>;
using SharedNotebookSharerUserIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::SHAREDNOTEBOOK_SHARERUSERID>>;
using SharedNotebookRecipientUsernameBinder =
    TItemColumnBinder<&ItemText<AttrDict::SHAREDNOTEBOOK_RECIPIENTUSERNAME>>;
using SharedNotebookRecipientUserIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::SHAREDNOTEBOOK_RECIPIENTUSERID>>;
using SharedNotebookServiceAssignedBinder = TItemColumnBinder<&ItemDate<AttrDict::SHAREDNOTEBOOK_SERVICEASSIGNED>>;

constexpr AttrColumnDesc kColumns[] = {
    UidColumn(),
    IntColumn(1, u"notebook_uid"),
    IntColumn(2, u"id"),
    IntColumn(3, u"user_id"),
    TextColumn(4, u"email"),
    IntColumn(5, u"recipient_identity_id"),
    RealColumn(6, u"service_created"),
    RealColumn(7, u"service_updated"),
    TextColumn(8, u"global_id"),
    TextColumn(9, u"username"),
    IntColumn(10, u"privilege"),
    IntColumn(11, u"sharer_user_id"),
    TextColumn(12, u"recipient_username"),
    IntColumn(13, u"recipient_user_id"),
    RealColumn(14, u"service_assigned"),
};

constexpr AttrColumnSource kSources[] = {
    UidSource(),
    {&StoredNotebookUid, &ItemNotebookUid},
    {&StoredId, &ItemId},
    UIntSource<AttrDict::SHAREDNOTEBOOK_USERID>(),
    TextSource<AttrDict::SHAREDNOTEBOOK_EMAIL>(),
    LongSource<AttrDict::SHAREDNOTEBOOK_RECIPIENTIDENTITYID>(),
    DateSource<AttrDict::SHAREDNOTEBOOK_CREATED>(),
    DateSource<AttrDict::SHAREDNOTEBOOK_UPDATED>(),
    TextSource<AttrDict::SHAREDNOTEBOOK_GLOBALID>(),
    TextSource<AttrDict::SHAREDNOTEBOOK_USERNAME>(),
    UIntSource<AttrDict::SHAREDNOTEBOOK_PRIVILEGE>(),
    UIntSource<AttrDict::SHAREDNOTEBOOK_SHARERUSERID>(),
    TextSource<AttrDict::SHAREDNOTEBOOK_RECIPIENTUSERNAME>(),
    UIntSource<AttrDict::SHAREDNOTEBOOK_RECIPIENTUSERID>(),
    DateSource<AttrDict::SHAREDNOTEBOOK_SERVICEASSIGNED>(),
};
static_assert(std::size(kSources) == std::size(kColumns));

using Key = AttrChangeKey;

// The share's id is the LONG with attribute id 0, which no dictionary entry
// names.
constexpr Key kIdKey = {Key::Match::Exact, true, AttrDict::ATTRIBUTES, atLong};

// recipient_identity_id follows its attribute like every other column, so
// that a recipient resolved after the share was stored is not left stale.
constexpr AttrColumnUpdate kUpdates[] = {
    {u"notebook_uid", Key::AnyKind(AttrDict::SHAREDNOTEBOOK, 0xA0), {}, &MakeBinder<SharedNotebookNotebookUidBinder>},
    {u"id", kIdKey, {}, &MakeBinder<SharedNotebookIdBinder>},
    ExactUpdate<SharedNotebookUserIdBinder>(u"user_id", AttrDict::SHAREDNOTEBOOK_USERID, atUInt),
    ExactUpdate<SharedNotebookEmailBinder>(u"email", AttrDict::SHAREDNOTEBOOK_EMAIL, atText),
    ExactUpdate<SharedNotebookRecipientIdentityIdBinder>(u"recipient_identity_id",
                                                         AttrDict::SHAREDNOTEBOOK_RECIPIENTIDENTITYID, atLong),
    ExactUpdate<SharedNotebookServiceCreatedBinder>(u"service_created", AttrDict::SHAREDNOTEBOOK_CREATED, atDate),
    ExactUpdate<SharedNotebookServiceUpdatedBinder>(u"service_updated", AttrDict::SHAREDNOTEBOOK_UPDATED, atDate),
    ExactUpdate<SharedNotebookGlobalIdBinder>(u"global_id", AttrDict::SHAREDNOTEBOOK_GLOBALID, atText),
    ExactUpdate<SharedNotebookUsernameBinder>(u"username", AttrDict::SHAREDNOTEBOOK_USERNAME, atText),
    ExactUpdate<SharedNotebookPrivilegeBinder>(u"privilege", AttrDict::SHAREDNOTEBOOK_PRIVILEGE, atUInt),
    ExactUpdate<SharedNotebookSharerUserIdBinder>(u"sharer_user_id", AttrDict::SHAREDNOTEBOOK_SHARERUSERID, atUInt),
    ExactUpdate<SharedNotebookRecipientUsernameBinder>(u"recipient_username",
                                                       AttrDict::SHAREDNOTEBOOK_RECIPIENTUSERNAME, atText),
    ExactUpdate<SharedNotebookRecipientUserIdBinder>(u"recipient_user_id", AttrDict::SHAREDNOTEBOOK_RECIPIENTUSERID,
                                                     atUInt),
    ExactUpdate<SharedNotebookServiceAssignedBinder>(u"service_assigned", AttrDict::SHAREDNOTEBOOK_SERVICEASSIGNED,
                                                     atDate),
};

constexpr AttrDict kLists[] = {AttrDict::SHARED_NOTEBOOKS};
constexpr UINT kItemTypes[] = {11};

}  // namespace

CSharedNotebookAttr::CSharedNotebookAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CSharedNotebookAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"sharednotebook_attr",
        u"CSharedNotebookAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<SharedNotebookUidBinder>,
        kLists,
        kItemTypes,
        0x80000000,
        {BaseError::CANT_CREATE_SHAREDNOTEBOOKATTR_TABLE, BaseError::CANT_INSERT_SHAREDNOTEBOOKATTR_TABLE,
         BaseError::CANT_UPDATE_SHAREDNOTEBOOKATTR_TABLE, BaseError::CANT_DELETE_SHAREDNOTEBOOKATTR_TABLE,
         BaseError::CANT_SELECT_SHAREDNOTEBOOKATTR_TABLE, BaseError::CANT_CREATE_SHAREDNOTEBOOKATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* shared notebook attributes table rebuilt",
    });
    return schema;
}
