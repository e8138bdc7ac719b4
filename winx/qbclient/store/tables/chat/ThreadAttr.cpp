#include "qbclient/store/tables/chat/ThreadAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"

using namespace attrcolumns;

namespace {

CAttrColumnValue ItemSnippet(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetThreadSnippet(&item));
}
CAttrColumnValue ItemIsGroup(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetItemFlagBit1(&item));
}

using ThreadUidBinder = TItemColumnBinder<&ItemUid>;
using ThreadIdBinder = TItemColumnBinder<&ItemLong<AttrDict::THREAD_ID>>;
using ThreadNameBinder = TItemColumnBinder<&ItemName>;
using ThreadCreatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
using ThreadUpdatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
using ThreadMaxMessageIdBinder = TItemColumnBinder<&ItemLong<AttrDict::THREAD_MAXMESSAGEID>>;
using ThreadLastReadMessageIdBinder = TItemColumnBinder<&ItemLong<AttrDict::THREAD_LASTREADMESSAGEID>>;
using ThreadMaxDeletedMessageIdBinder = TItemColumnBinder<&ItemLong<AttrDict::THREAD_MAXDELETEDMESSAGEID>>;
using ThreadSnippetBinder = TItemColumnBinder<&ItemSnippet>;
using ThreadMessageCountBinder = TItemColumnBinder<&ItemLinkCount<AttrDict::MESSAGE_THREAD, 0x60>>;
using ThreadHasUnreadBinder = TItemColumnBinder<&ItemFlagBit<AttrDict::FLAGS, 0>>;
using ThreadIsDeletedBinder = TItemColumnBinder<&ItemMember<AttrDict::DELETED_THREADS>>;
using ThreadIsGroupBinder = TItemColumnBinder<&ItemIsGroup>;

constexpr AttrColumnDesc kColumns[] = {
    UidColumn(),
    IntColumn(1, u"id"),
    TextColumn(2, u"name"),
    RealColumn(3, u"date_created"),
    RealColumn(4, u"date_updated"),
    IntColumn(5, u"max_message_id"),
    IntColumn(6, u"last_read_message_id"),
    IntColumn(7, u"max_deleted_message_id"),
    TextColumn(8, u"snippet"),
    IntColumn(9, u"message_count"),
    IntColumn(10, u"has_unread"),
    IntColumn(11, u"is_deleted"),
    IntColumn(12, u"is_group"),
};

constexpr AttrColumnSource kSources[] = {
    UidSource(),
    LongSource<AttrDict::THREAD_ID>(),
    NameSource(),
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::DATE_UPDATED>(),
    LongSource<AttrDict::THREAD_MAXMESSAGEID>(),
    LongSource<AttrDict::THREAD_LASTREADMESSAGEID>(),
    LongSource<AttrDict::THREAD_MAXDELETEDMESSAGEID>(),
    {&StoredText<AttrDict::THREAD_SNIPPET>, &ItemSnippet},
    LinkCountSource<AttrDict::MESSAGE_THREAD, 0x60>(),
    FlagBitSource<AttrDict::FLAGS, 0>(),
    MemberSource<AttrDict::DELETED_THREADS>(),
    {&StoredFlagBit<AttrDict::FLAGS, 1>, &ItemIsGroup},
};
static_assert(std::size(kSources) == std::size(kColumns));

using Key = AttrChangeKey;

constexpr AttrColumnUpdate kUpdates[] = {
    ExactUpdate<ThreadIdBinder>(u"id", AttrDict::THREAD_ID, atLong),
    {u"name", Key::Name(), {}, &MakeBinder<ThreadNameBinder>},
    ExactUpdate<ThreadCreatedDateBinder>(u"date_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<ThreadUpdatedDateBinder>(u"date_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<ThreadMaxMessageIdBinder>(u"max_message_id", AttrDict::THREAD_MAXMESSAGEID, atLong),
    ExactUpdate<ThreadLastReadMessageIdBinder>(u"last_read_message_id", AttrDict::THREAD_LASTREADMESSAGEID, atLong),
    ExactUpdate<ThreadMaxDeletedMessageIdBinder>(u"max_deleted_message_id", AttrDict::THREAD_MAXDELETEDMESSAGEID,
                                                 atLong),
    ExactUpdate<ThreadSnippetBinder>(u"snippet", AttrDict::THREAD_SNIPPET, atText),
    {u"message_count", Key::AnyKind(AttrDict::MESSAGE_THREAD, 0x60), {}, &MakeBinder<ThreadMessageCountBinder>},
    ExactUpdate<ThreadHasUnreadBinder>(u"has_unread", AttrDict::FLAGS, atUInt),
    {u"is_deleted", Key::AnyKind(AttrDict::DELETED_THREADS, 0xA0), {}, &MakeBinder<ThreadIsDeletedBinder>},
    ExactUpdate<ThreadIsGroupBinder>(u"is_group", AttrDict::FLAGS, atUInt),
};

// A thread in both lists is one row (the fill takes each uid once).
constexpr AttrDict kLists[] = {AttrDict::ACTIVE_THREADS, AttrDict::DELETED_THREADS};
constexpr UINT kItemTypes[] = {52};

}  // namespace

CThreadAttr::CThreadAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CThreadAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"thread_attr",
        u"CThreadAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<ThreadUidBinder>,
        kLists,
        kItemTypes,
        0x200000,
        {BaseError::CANT_CREATE_THREADATTR_TABLE, BaseError::CANT_INSERT_THREADATTR_TABLE,
         BaseError::CANT_UPDATE_THREADATTR_TABLE, BaseError::CANT_DELETE_THREADATTR_TABLE,
         BaseError::CANT_SELECT_THREADATTR_TABLE, BaseError::CANT_CREATE_THREADATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* thread attributes table rebuilt",
    });
    return schema;
}
