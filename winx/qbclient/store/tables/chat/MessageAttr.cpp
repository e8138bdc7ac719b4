#include "qbclient/store/tables/chat/MessageAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"

using namespace attrcolumns;

namespace {

// ---- message_attr ----

CAttrColumnValue StoredMessageThreadId(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Long(base.GetMessageThreadId(uid));
}
// Through the transaction: a thread created or renumbered in the same
// commit counts.
CAttrColumnValue ItemMessageThreadId(CQBBase& base, CTran& tran, CItem& item)
{
    return CAttrColumnValue::Long(base.GetMessageThreadIdInTran(tran, item.GetUid()));
}
CAttrColumnValue StoredAttachmentsCount(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetMessageAttachmentCount(uid));
}
CAttrColumnValue ItemAttachmentsCount(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetItemMessageAttachmentCount(&item));
}

using MessageUidBinder = TItemColumnBinder<&ItemUid>;
using MessageThreadUidBinder = TItemColumnBinder<&ItemFirstLinkValue<AttrDict::MESSAGE_THREAD, 0x90>>;
using MessageIdBinder = TItemColumnBinder<&ItemLong<AttrDict::MESSAGE_ID>>;
using MessageThreadIdBinder = TItemColumnBinder<&ItemMessageThreadId>;
using MessageSenderIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::MESSAGE_SENDERID>>;
using MessageCreatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
using MessageUpdatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
using MessageSentDateBinder = TItemColumnBinder<&ItemDate<AttrDict::MESSAGE_SENTDATE>>;
using MessageBodyBinder = TItemColumnBinder<&ItemName>;
using MessageReshareBinder = TItemColumnBinder<&ItemFlagBit<AttrDict::FLAGS, 0>>;
using MessageAttachmentsCountBinder = TItemColumnBinder<&ItemAttachmentsCount>;
using MessageSpecialTagBinder = TItemColumnBinder<&ItemUInt<AttrDict::MESSAGE_SPECIAL_TAG>>;

constexpr AttrColumnDesc kMessageColumns[] = {
    UidColumn(),
    IntColumn(1, u"thread_uid"),
    IntColumn(2, u"id"),
    IntColumn(3, u"thread_id"),
    IntColumn(4, u"sender_id"),
    RealColumn(5, u"date_created"),
    RealColumn(6, u"date_updated"),
    RealColumn(7, u"sent_date"),
    TextColumn(8, u"body"),
    IntColumn(9, u"is_reshare"),
    IntColumn(10, u"attachments_count"),
    IntColumn(11, u"special_tag"),
};

constexpr AttrColumnSource kMessageSources[] = {
    UidSource(),
    FirstLinkSource<AttrDict::MESSAGE_THREAD, 0x90>(),
    LongSource<AttrDict::MESSAGE_ID>(),
    {&StoredMessageThreadId, &ItemMessageThreadId},
    UIntSource<AttrDict::MESSAGE_SENDERID>(),
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::DATE_UPDATED>(),
    DateSource<AttrDict::MESSAGE_SENTDATE>(),
    NameSource(),
    FlagBitSource<AttrDict::FLAGS, 0>(),
    {&StoredAttachmentsCount, &ItemAttachmentsCount},
    UIntSource<AttrDict::MESSAGE_SPECIAL_TAG>(),
};
static_assert(std::size(kMessageSources) == std::size(kMessageColumns));

using Key = AttrChangeKey;

// is_reshare is examined before body; the statement texts (and the cache's
// keys) follow this order.
constexpr AttrColumnUpdate kMessageUpdates[] = {
    {u"thread_uid", Key::AnyKind(AttrDict::MESSAGE_THREAD, 0x90), {}, &MakeBinder<MessageThreadUidBinder>},
    ExactUpdate<MessageIdBinder>(u"id", AttrDict::MESSAGE_ID, atLong),
    {u"thread_id", Key::AnyKind(AttrDict::MESSAGE_THREAD, 0x90), {}, &MakeBinder<MessageThreadIdBinder>,
     ATTR_UPDATE_NULL_ON_ANY_AFL},
    ExactUpdate<MessageSenderIdBinder>(u"sender_id", AttrDict::MESSAGE_SENDERID, atUInt),
    ExactUpdate<MessageCreatedDateBinder>(u"date_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<MessageUpdatedDateBinder>(u"date_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<MessageSentDateBinder>(u"sent_date", AttrDict::MESSAGE_SENTDATE, atDate),
    {u"is_reshare", Key::Exact(AttrDict::FLAGS, atUInt), {}, &MakeBinder<MessageReshareBinder>,
     ATTR_UPDATE_NULL_ON_ANY_AFL},
    {u"body", Key::Name(), {}, &MakeBinder<MessageBodyBinder>},
    {u"attachments_count", Key::AnyAfl(AttrDict::MESSAGE_ATTACHMENT), {}, &MakeBinder<MessageAttachmentsCountBinder>,
     ATTR_UPDATE_EVERY_VALUE_OF_AID},
    {u"special_tag", Key::AnyAfl(AttrDict::MESSAGE_SPECIAL_TAG), {}, &MakeBinder<MessageSpecialTagBinder>,
     ATTR_UPDATE_EVERY_VALUE_OF_AID},
};

constexpr AttrDict kMessageLists[] = {AttrDict::MESSAGES};
constexpr UINT kMessageTypes[] = {50};

// ---- threadchange_attr ----

CAttrColumnValue StoredChangeThreadId(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Long(base.GetThreadChangeThreadId(uid));
}
CAttrColumnValue ItemChangeThreadId(CQBBase& base, CTran& tran, CItem& item)
{
    return CAttrColumnValue::Long(base.GetThreadChangeThreadIdInTran(tran, item.GetUid()));
}

using ThreadChangeUidBinder = TItemColumnBinder<&ItemUid>;
using ThreadChangeThreadUidBinder = TItemColumnBinder<&ItemFirstLinkValue<AttrDict::THREADCHANGE_THREAD, 0xA0>>;
using ThreadChangeIdBinder = TItemColumnBinder<&ItemLong<AttrDict::THREADCHANGE_ID>>;
using ThreadChangeThreadIdBinder = TItemColumnBinder<&ItemChangeThreadId>;
using ThreadChangeUserIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::THREADCHANGE_USERID>>;
using ThreadChangeEventIdBinder = TItemColumnBinder<&ItemLong<AttrDict::THREADCHANGE_EVENTID>>;
using ThreadChangeTypeBinder = TItemColumnBinder<&ItemUInt<AttrDict::THREADCHANGE_TYPE>>;
using ThreadChangeCreatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
using ThreadChangeUpdatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
using ThreadChangeDateBinder = TItemColumnBinder<&ItemDate<AttrDict::THREADCHANGE_DATE>>;
using ThreadChangeIdentityIdBinder = TItemColumnBinder<&ItemLong<AttrDict::THREADCHANGE_IDENTITYID>>;
using ThreadChangeStringValueBinder = TItemColumnBinder<&ItemText<AttrDict::THREADCHANGE_STRING>>;

constexpr AttrColumnDesc kChangeColumns[] = {
    UidColumn(),
    IntColumn(1, u"thread_uid"),
    IntColumn(2, u"id"),
    IntColumn(3, u"thread_id"),
    IntColumn(4, u"user_id"),
    IntColumn(5, u"event_id"),
    IntColumn(6, u"type"),
    RealColumn(7, u"date_created"),
    RealColumn(8, u"date_updated"),
    RealColumn(9, u"change_date"),
    IntColumn(10, u"identity_id"),
    TextColumn(11, u"string_value"),
};

constexpr AttrColumnSource kChangeSources[] = {
    UidSource(),
    FirstLinkSource<AttrDict::THREADCHANGE_THREAD, 0xA0>(),
    LongSource<AttrDict::THREADCHANGE_ID>(),
    {&StoredChangeThreadId, &ItemChangeThreadId},
    UIntSource<AttrDict::THREADCHANGE_USERID>(),
    LongSource<AttrDict::THREADCHANGE_EVENTID>(),
    UIntSource<AttrDict::THREADCHANGE_TYPE>(),
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::DATE_UPDATED>(),
    DateSource<AttrDict::THREADCHANGE_DATE>(),
    LongSource<AttrDict::THREADCHANGE_IDENTITYID>(),
    TextSource<AttrDict::THREADCHANGE_STRING>(),
};
static_assert(std::size(kChangeSources) == std::size(kChangeColumns));

constexpr AttrColumnUpdate kChangeUpdates[] = {
    {u"thread_uid", Key::AnyKind(AttrDict::THREADCHANGE_THREAD, 0xA0), {}, &MakeBinder<ThreadChangeThreadUidBinder>},
    ExactUpdate<ThreadChangeIdBinder>(u"id", AttrDict::THREADCHANGE_ID, atLong),
    {u"thread_id", Key::AnyKind(AttrDict::THREADCHANGE_THREAD, 0xA0), {}, &MakeBinder<ThreadChangeThreadIdBinder>,
     ATTR_UPDATE_NULL_ON_ANY_AFL},
    ExactUpdate<ThreadChangeUserIdBinder>(u"user_id", AttrDict::THREADCHANGE_USERID, atUInt),
    {u"event_id", Key::Exact(AttrDict::THREADCHANGE_EVENTID, atLong), {}, &MakeBinder<ThreadChangeEventIdBinder>,
     ATTR_UPDATE_NULL_ON_ANY_AFL},
    ExactUpdate<ThreadChangeTypeBinder>(u"type", AttrDict::THREADCHANGE_TYPE, atUInt),
    ExactUpdate<ThreadChangeCreatedDateBinder>(u"date_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<ThreadChangeUpdatedDateBinder>(u"date_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<ThreadChangeDateBinder>(u"change_date", AttrDict::THREADCHANGE_DATE, atDate),
    ExactUpdate<ThreadChangeIdentityIdBinder>(u"identity_id", AttrDict::THREADCHANGE_IDENTITYID, atLong),
    ExactUpdate<ThreadChangeStringValueBinder>(u"string_value", AttrDict::THREADCHANGE_STRING, atText),
};

constexpr AttrDict kChangeLists[] = {AttrDict::THREAD_CHANGES};
constexpr UINT kChangeTypes[] = {55};

}  // namespace

CMessageAttr::CMessageAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CMessageAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"message_attr",
        u"CMessageAttr",
        kMessageColumns,
        kMessageSources,
        kMessageUpdates,
        &MakeBinder<MessageUidBinder>,
        kMessageLists,
        kMessageTypes,
        0x100000,
        {BaseError::CANT_CREATE_MESSAGEATTR_TABLE, BaseError::CANT_INSERT_MESSAGEATTR_TABLE,
         BaseError::CANT_UPDATE_MESSAGEATTR_TABLE, BaseError::CANT_DELETE_MESSAGEATTR_TABLE,
         BaseError::CANT_SELECT_MESSAGEATTR_TABLE, BaseError::CANT_CREATE_MESSAGEATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* message attributes table rebuilt",
    });
    return schema;
}

CThreadChangeAttr::CThreadChangeAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CThreadChangeAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"threadchange_attr",
        u"CThreadChangeAttr",
        kChangeColumns,
        kChangeSources,
        kChangeUpdates,
        &MakeBinder<ThreadChangeUidBinder>,
        kChangeLists,
        kChangeTypes,
        0x8000000,
        {BaseError::CANT_CREATE_THREADCHANGEATTR_TABLE, BaseError::CANT_INSERT_THREADCHANGEATTR_TABLE,
         BaseError::CANT_UPDATE_THREADCHANGEATTR_TABLE, BaseError::CANT_DELETE_THREADCHANGEATTR_TABLE,
         BaseError::CANT_SELECT_THREADCHANGEATTR_TABLE, BaseError::CANT_CREATE_THREADCHANGEATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* thread change attributes table rebuilt",
    });
    return schema;
}
