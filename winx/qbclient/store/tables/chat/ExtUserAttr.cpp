#include "qbclient/store/tables/chat/ExtUserAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"

using namespace attrcolumns;

namespace {

// The name has no uid fallback here: a nameless external user has none.
CAttrColumnValue ItemExtUserName(CQBBase&, CTran&, CItem& item)
{
    CString name;
    item.GetTextAttr(0, name);
    return CAttrColumnValue::Text(name);
}
CAttrColumnValue ItemExtUserId(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetExtUserId(&item));
}
CAttrColumnValue ItemExtUserComment(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetExtUserComment(&item));
}
CAttrColumnValue ItemExtUserSource(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetExtUserSource(&item));
}
CAttrColumnValue ItemExtUserSourceData(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetExtUserSourceData(&item));
}

using ExtUserUidBinder = TItemColumnBinder<&ItemUid>;
using ExtUserNameBinder = TItemColumnBinder<&ItemExtUserName>;
using ExtUserIdBinder = TItemColumnBinder<&ItemExtUserId>;
using ExtUserCommentBinder = TItemColumnBinder<&ItemExtUserComment>;
using ExtUserSourceBinder = TItemColumnBinder<&ItemExtUserSource>;
using ExtUserSourceDataBinder = TItemColumnBinder<&ItemExtUserSourceData>;

constexpr AttrColumnDesc kColumns[] = {
    UidColumn(),
    TextColumn(1, u"name"),
    TextColumn(2, u"id"),
    TextColumn(3, u"comment"),
    TextColumn(4, u"source"),
    TextColumn(5, u"source_data"),
};

constexpr AttrColumnSource kSources[] = {
    UidSource(),
    {&StoredName, &ItemExtUserName},
    {&StoredText<AttrDict::EXTUSER_ID>, &ItemExtUserId},
    {&StoredText<AttrDict::EXTUSER_COMMENT>, &ItemExtUserComment},
    {&StoredText<AttrDict::EXTUSER_SOURCE>, &ItemExtUserSource},
    {&StoredText<AttrDict::EXTUSER_SOURCEDATA>, &ItemExtUserSourceData},
};
static_assert(std::size(kSources) == std::size(kColumns));

using Key = AttrChangeKey;

constexpr AttrColumnUpdate kUpdates[] = {
    {u"name", Key::Name(), {}, &MakeBinder<ExtUserNameBinder>},
    ExactUpdate<ExtUserIdBinder>(u"id", AttrDict::EXTUSER_ID, atText),
    ExactUpdate<ExtUserCommentBinder>(u"comment", AttrDict::EXTUSER_COMMENT, atText),
    ExactUpdate<ExtUserSourceBinder>(u"source", AttrDict::EXTUSER_SOURCE, atText),
    ExactUpdate<ExtUserSourceDataBinder>(u"source_data", AttrDict::EXTUSER_SOURCEDATA, atText),
};

constexpr AttrDict kLists[] = {AttrDict::EXTUSERS};
constexpr UINT kItemTypes[] = {15};

}  // namespace

CExtUserAttr::CExtUserAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CExtUserAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"extUser_attr",
        u"CExtUserAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<ExtUserUidBinder>,
        kLists,
        kItemTypes,
        0x2000000,
        {BaseError::CANT_CREATE_EXTUSERATTR_TABLE, BaseError::CANT_INSERT_EXTUSERATTR_TABLE,
         BaseError::CANT_UPDATE_EXTUSERATTR_TABLE, BaseError::CANT_DELETE_EXTUSERATTR_TABLE,
         BaseError::CANT_SELECT_EXTUSERATTR_TABLE, BaseError::CANT_CREATE_EXTUSERATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* external user attributes table rebuilt",
    });
    return schema;
}
