#include "qbclient/store/tables/TagAttr.h"

#include "qbclient/store/items/BaseErrorCodes.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"

#include <array>

namespace {

// ---- tag_attr's values ----

constexpr UINT kItemColorMissing = static_cast<UINT>(-1);

UINT FirstOf(const std::vector<UINT>& uids)
{
    return uids.empty() ? 0 : uids.front();
}

UINT AccountBusinessId(CQBBase& base)
{
    return base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::BUSINESS_ID));
}

UINT AccountBusinessIdInTran(CQBBase& base, CTran& tran)
{
    return GetItemUIntAttr(tran.GetItem(base.GetBaseItemUid()), base.Aid(AttrDict::BUSINESS_ID));
}

// A tag of the business: a linked tag that no linked notebook lists.
bool IsStoredBusinessTag(CQBBase& base, UINT uid)
{
    return base.IsInList(uid, base.Aid(AttrDict::LINKED_TAGS)) &&
           base.GetLinkCount(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_TAGS), 0xE0) == 0;
}

bool IsLoadedLinkedTag(CQBBase& base, const CItem& item)
{
    const UINT list = base.Aid(AttrDict::LINKED_TAGS);
    return item.HasLink(list, 0xA0, list);
}

CAttrColumnValue StoredUid(CQBBase&, UINT uid)
{
    return CAttrColumnValue::UInt(uid);
}
CAttrColumnValue StoredParentUid(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetFirstLink(uid, base.Aid(AttrDict::SUBCATEGORY), 0xA0));
}
CAttrColumnValue StoredName(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Text(base.GetText(uid, 0));
}
CAttrColumnValue StoredCreatedDate(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Real(base.GetDate(uid, base.Aid(AttrDict::DATE_CREATED)));
}
CAttrColumnValue StoredUpdatedDate(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Real(base.GetDate(uid, base.Aid(AttrDict::DATE_UPDATED)));
}
CAttrColumnValue StoredItemColor(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetUIntAttrOrDefault(uid, base.Aid(AttrDict::ITEM_COLOR), kItemColorMissing));
}
CAttrColumnValue StoredItemStyle(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetUInt(uid, base.Aid(AttrDict::ITEM_STYLE)));
}
CAttrColumnValue StoredLocalFlags(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetFlags(uid, base.Aid(AttrDict::LOCAL_FLAGS)));
}
CAttrColumnValue StoredSubtagCount(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetLinkCount(uid, base.Aid(AttrDict::SUBCATEGORY), 0x50));
}
CAttrColumnValue StoredNoteCount(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetLinkCount(uid, base.Aid(AttrDict::CATEGORY), 0xE0));
}
CAttrColumnValue StoredIsLinked(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(base.IsInList(uid, base.Aid(AttrDict::LINKED_TAGS)));
}
CAttrColumnValue StoredBusinessId(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(IsStoredBusinessTag(base, uid) ? AccountBusinessId(base) : 0);
}

CAttrColumnValue ItemUid(CQBBase&, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(item.GetUid());
}
CAttrColumnValue ItemParentUid(CQBBase& base, CTran&, CItem& item)
{
    std::vector<UINT> parents;
    item.GetLinks(base.Aid(AttrDict::SUBCATEGORY), 0xA0, parents);
    return CAttrColumnValue::UInt(FirstOf(parents));
}
CAttrColumnValue ItemName(CQBBase&, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(GetItemTextAttr(&item, 0));
}
CAttrColumnValue ItemCreatedDate(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Real(GetItemDoubleAttr(&item, base.Aid(AttrDict::DATE_CREATED)));
}
CAttrColumnValue ItemUpdatedDate(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Real(GetItemDoubleAttr(&item, base.Aid(AttrDict::DATE_UPDATED)));
}
CAttrColumnValue ItemColor(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(
        base.GetItemUIntAttrOrDefault(&item, base.Aid(AttrDict::ITEM_COLOR), kItemColorMissing));
}
CAttrColumnValue ItemStyle(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(GetItemUIntAttr(&item, base.Aid(AttrDict::ITEM_STYLE)));
}
CAttrColumnValue ItemLocalFlags(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetItemUIntValue(&item, base.Aid(AttrDict::LOCAL_FLAGS)));
}
CAttrColumnValue ItemSubtagCount(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(item.GetLinkCount(base.Aid(AttrDict::SUBCATEGORY), 0x50));
}
CAttrColumnValue ItemNoteCount(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(item.GetLinkCount(base.Aid(AttrDict::CATEGORY), 0xE0));
}
CAttrColumnValue ItemIsLinked(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(IsLoadedLinkedTag(base, item));
}
CAttrColumnValue ItemBusinessId(CQBBase& base, CTran& tran, CItem& item)
{
    const bool business =
        IsLoadedLinkedTag(base, item) && item.GetLinkCount(base.Aid(AttrDict::LINKEDNOTEBOOK_TAGS), 0xE0) == 0;
    return CAttrColumnValue::UInt(business ? AccountBusinessIdInTran(base, tran) : 0);
}

// ---- the binders of an UPDATE ----

using TagUidBinder = TItemColumnBinder<&ItemUid>;
using TagParentUidBinder = TItemColumnBinder<&ItemParentUid>;
using TagNameBinder = TItemColumnBinder<&ItemName>;
using TagCreatedDateBinder = TItemColumnBinder<&ItemCreatedDate>;
using TagUpdatedDateBinder = TItemColumnBinder<&ItemUpdatedDate>;
using TagItemColorBinder = TItemColumnBinder<&ItemColor>;
using TagItemStyleBinder = TItemColumnBinder<&ItemStyle>;
using TagLocalFlagsBinder = TItemColumnBinder<&ItemLocalFlags>;
using TagSubtagCountBinder = TItemColumnBinder<&ItemSubtagCount>;
using TagNoteCountBinder = TItemColumnBinder<&ItemNoteCount>;
using TagIsLinkedBinder = TItemColumnBinder<&ItemIsLinked>;
using TagBusinessIdBinder = TItemColumnBinder<&ItemBusinessId>;

// ---- the table ----

constexpr AttrColumnDesc kColumns[] = {
    {0, u"uid", u"INTEGER", u"PRIMARY KEY", nullptr},
    {1, u"parent_uid", u"INTEGER", u"DEFAULT NULL", nullptr},
    {2, u"name", u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"},
    {3, u"date_created", u"REAL", u"DEFAULT NULL", nullptr},
    {4, u"date_updated", u"REAL", u"DEFAULT NULL", nullptr},
    {5, u"item_color", u"INTEGER", u"DEFAULT NULL", nullptr},
    {6, u"item_style", u"INTEGER", u"DEFAULT NULL", nullptr},
    {7, u"local_flags", u"INTEGER", u"DEFAULT NULL", nullptr},
    {8, u"subtag_count", u"INTEGER", u"DEFAULT NULL", nullptr},
    {9, u"note_count", u"INTEGER", u"DEFAULT NULL", nullptr},
    {10, u"is_linked", u"INTEGER", u"DEFAULT NULL", nullptr},
    {11, u"business_id", u"INTEGER", u"DEFAULT NULL", nullptr},
};

constexpr AttrColumnSource kSources[] = {
    {&StoredUid, &ItemUid},
    {&StoredParentUid, &ItemParentUid},
    {&StoredName, &ItemName},
    {&StoredCreatedDate, &ItemCreatedDate},
    {&StoredUpdatedDate, &ItemUpdatedDate},
    // A colour of 0 is a colour: NULL would read as "no colour".
    {&StoredItemColor, &ItemColor, ATTR_INSERT_KEEP_ZERO},
    {&StoredItemStyle, &ItemStyle},
    {&StoredLocalFlags, &ItemLocalFlags},
    {&StoredSubtagCount, &ItemSubtagCount},
    {&StoredNoteCount, &ItemNoteCount},
    {&StoredIsLinked, &ItemIsLinked},
    {&StoredBusinessId, &ItemBusinessId},
};
static_assert(std::size(kSources) == std::size(kColumns));

using Key = AttrChangeKey;

// The name is examined before the parent.
constexpr AttrColumnUpdate kUpdates[] = {
    {u"name", Key::Name(), {}, &MakeBinder<TagNameBinder>},
    {u"parent_uid", Key::AnyKind(AttrDict::SUBCATEGORY, 0xA0), {}, &MakeBinder<TagParentUidBinder>},
    {u"date_created", Key::Exact(AttrDict::DATE_CREATED, atDate), {}, &MakeBinder<TagCreatedDateBinder>},
    {u"date_updated", Key::Exact(AttrDict::DATE_UPDATED, atDate), {}, &MakeBinder<TagUpdatedDateBinder>},
    {u"item_color", Key::Exact(AttrDict::ITEM_COLOR, atUInt), {}, &MakeBinder<TagItemColorBinder>},
    {u"item_style", Key::Exact(AttrDict::ITEM_STYLE, atUInt), {}, &MakeBinder<TagItemStyleBinder>},
    {u"local_flags", Key::Exact(AttrDict::LOCAL_FLAGS, AFL_LOCAL_ONLY | atUInt), {}, &MakeBinder<TagLocalFlagsBinder>},
    {u"subtag_count", Key::AnyKind(AttrDict::SUBCATEGORY, 0x50), {}, &MakeBinder<TagSubtagCountBinder>},
    {u"note_count", Key::AnyKind(AttrDict::CATEGORY, 0xE0), {}, &MakeBinder<TagNoteCountBinder>},
    {u"is_linked", Key::Exact(AttrDict::LINKED_TAGS, 0xA0), {}, &MakeBinder<TagIsLinkedBinder>},
    {u"business_id", Key::Exact(AttrDict::LINKEDNOTEBOOK_TAGS, 0xE0), {}, &MakeBinder<TagBusinessIdBinder>},
};

constexpr AttrDict kLists[] = {AttrDict::CATEGORIES, AttrDict::LINKED_TAGS};
constexpr UINT kItemTypes[] = {2};

}  // namespace

CTagAttr::CTagAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CTagAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"tag_attr",
        u"CTagAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<TagUidBinder>,
        kLists,
        kItemTypes,
        0x10000,
        {BaseError::CANT_CREATE_TAGATTR_TABLE, BaseError::CANT_INSERT_TAGATTR_TABLE,
         BaseError::CANT_UPDATE_TAGATTR_TABLE, BaseError::CANT_DELETE_TAGATTR_TABLE,
         BaseError::CANT_SELECT_TAGATTR_TABLE, BaseError::CANT_CREATE_TAGATTR_TABLE_INDEX},
        0,
        u"* tag attributes table rebuilt",
    });
    return schema;
}
