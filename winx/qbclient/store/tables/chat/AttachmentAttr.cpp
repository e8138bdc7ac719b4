#include "qbclient/store/tables/chat/AttachmentAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"

using namespace attrcolumns;

namespace {

CAttrColumnValue StoredMessageUid(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetMessageOfAttachment(uid));
}
CAttrColumnValue ItemMessageUid(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetLoadedMessageOfAttachment(&item));
}
CAttrColumnValue ItemShardId(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetAttachmentShardId(&item));
}
CAttrColumnValue ItemSnippet(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetAttachmentSnippet(&item));
}
CAttrColumnValue ItemItemUid(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetAttachmentItemUid(&item));
}
// Unbraced upper-case text, the form every reader binds; NULL when the
// attachment has no GUID (and, in an insert, for the null GUID).
CAttrColumnValue StoredItemGuid(CQBBase& base, UINT uid)
{
    GUID guid = GUID_NULL;
    return base.GetGuid(uid, base.Aid(AttrDict::ATTACHMENT_GUID), guid) ? CAttrColumnValue::GuidText(guid)
                                                                        : CAttrColumnValue::Null();
}
CAttrColumnValue ItemItemGuid(CQBBase& base, CTran&, CItem& item)
{
    GUID guid = GUID_NULL;
    return GetItemGuidAttr(&item, base.Aid(AttrDict::ATTACHMENT_GUID), guid) ? CAttrColumnValue::GuidText(guid)
                                                                             : CAttrColumnValue::Null();
}

using ItemUidBinder = TItemColumnBinder<&ItemUid>;
using AttachmentMessageUidBinder = TItemColumnBinder<&ItemMessageUid>;
using AttachmentTypeBinder = TItemColumnBinder<&ItemUInt<AttrDict::ATTACHMENT_TYPE>>;
using AttachmentTitleBinder = TItemColumnBinder<&ItemName>;
using AttachmentCreatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
using AttachmentUpdatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
using AttachmentUserIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::ATTACHMENT_USERID>>;
using AttachmentShardIdBinder = TItemColumnBinder<&ItemShardId>;
using AttachmentSnippetBinder = TItemColumnBinder<&ItemSnippet>;
using AttachmentDontSyncBinder = TItemColumnBinder<&ItemFlagBit<AttrDict::LOCAL_FLAGS, 0>>;
using AttachmentItemUidBinder = TItemColumnBinder<&ItemItemUid>;
using AttachmentItemGuidBinder = TItemColumnBinder<&ItemItemGuid>;

constexpr AttrColumnDesc kColumns[] = {
    UidColumn(),
    IntColumn(1, u"message_uid"),
    IntColumn(2, u"type"),
    TextColumn(3, u"title"),
    RealColumn(4, u"date_created"),
    RealColumn(5, u"date_updated"),
    IntColumn(6, u"user_id"),
    {7, u"shard_id", u"TEXT", u"DEFAULT NULL", nullptr},
    TextColumn(8, u"snippet"),
    IntColumn(9, u"dont_sync"),
    IntColumn(10, u"item_uid"),
    {11, u"item_guid", u"TEXT", u"DEFAULT NULL", nullptr},
};

constexpr AttrColumnSource kSources[] = {
    UidSource(),
    {&StoredMessageUid, &ItemMessageUid},
    UIntSource<AttrDict::ATTACHMENT_TYPE>(),
    NameSource(),
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::DATE_UPDATED>(),
    UIntSource<AttrDict::ATTACHMENT_USERID>(),
    {&StoredText<AttrDict::ATTACHMENT_SHARDID>, &ItemShardId},
    {&StoredText<AttrDict::ATTACHMENT_SNIPPET>, &ItemSnippet},
    FlagBitSource<AttrDict::LOCAL_FLAGS, 0>(),
    {&StoredFirstLink<AttrDict::ATTACHMENT_ITEM, 0x90>, &ItemItemUid},
    {&StoredItemGuid, &ItemItemGuid},
};
static_assert(std::size(kSources) == std::size(kColumns));

using Key = AttrChangeKey;

constexpr AttrColumnUpdate kUpdates[] = {
    {u"message_uid", Key::AnyAfl(AttrDict::MESSAGE_ATTACHMENT), {}, &MakeBinder<AttachmentMessageUidBinder>},
    ExactUpdate<AttachmentTypeBinder>(u"type", AttrDict::ATTACHMENT_TYPE, atUInt),
    {u"title", Key::Name(), {}, &MakeBinder<AttachmentTitleBinder>},
    ExactUpdate<AttachmentCreatedDateBinder>(u"date_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<AttachmentUpdatedDateBinder>(u"date_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<AttachmentUserIdBinder>(u"user_id", AttrDict::ATTACHMENT_USERID, atUInt),
    ExactUpdate<AttachmentShardIdBinder>(u"shard_id", AttrDict::ATTACHMENT_SHARDID, atText),
    ExactUpdate<AttachmentSnippetBinder>(u"snippet", AttrDict::ATTACHMENT_SNIPPET, atText),
    ExactUpdate<AttachmentDontSyncBinder>(u"dont_sync", AttrDict::LOCAL_FLAGS, AFL_LOCAL_ONLY | atUInt),
    {u"item_uid", Key::AnyKind(AttrDict::ATTACHMENT_ITEM, 0x90), {}, &MakeBinder<AttachmentItemUidBinder>},
    ExactUpdate<AttachmentItemGuidBinder>(u"item_guid", AttrDict::ATTACHMENT_GUID, atGuid),
};

constexpr AttrDict kLists[] = {AttrDict::ATTACHMENTS};
constexpr UINT kItemTypes[] = {51};

}  // namespace

CAttachmentAttr::CAttachmentAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CAttachmentAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"attachment_attr",
        u"CAttachmentAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<ItemUidBinder>,
        kLists,
        kItemTypes,
        0x4000000,
        {BaseError::CANT_CREATE_ATTACHMENTATTR_TABLE, BaseError::CANT_INSERT_ATTACHMENTATTR_TABLE,
         BaseError::CANT_UPDATE_ATTACHMENTATTR_TABLE, BaseError::CANT_DELETE_ATTACHMENTATTR_TABLE,
         BaseError::CANT_SELECT_ATTACHMENTATTR_TABLE, BaseError::CANT_CREATE_ATTACHMENTATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* attachment attributes table rebuilt",
    });
    return schema;
}
