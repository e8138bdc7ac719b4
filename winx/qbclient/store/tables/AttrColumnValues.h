#pragma once
// The column values most attribute tables share, one template per kind of
// mirrored attribute, in the two forms every column has: read from the
// stored item by uid (the initial fill) and from the item of a committing
// transaction (inserts and UPDATE binders). A missing attribute reads as 0,
// 0.0 or the empty text.

#include "qbclient/store/tables/AttrTable.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"

#include <vector>

namespace attrcolumns {

inline UINT FirstOf(const std::vector<UINT>& uids)
{
    return uids.empty() ? 0 : uids.front();
}

inline UINT ItemFirstLink(const CItem& item, UINT aid, UINT afl)
{
    std::vector<UINT> uids;
    item.GetLinks(aid, afl, uids);
    return FirstOf(uids);
}

inline bool ItemIsMember(const CItem& item, UINT list)
{
    return list != 0 && item.HasLink(list, 0xA0, list);
}

// ---- the uid and the name ----
inline CAttrColumnValue StoredUid(CQBBase&, UINT uid)
{
    return CAttrColumnValue::UInt(uid);
}
inline CAttrColumnValue ItemUid(CQBBase&, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(item.GetUid());
}
inline CAttrColumnValue StoredName(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Text(base.GetText(uid, 0));
}
inline CAttrColumnValue ItemName(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetLoadedItemName(&item));
}

// ---- typed values ----
template <AttrDict A>
CAttrColumnValue StoredText(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Text(base.GetText(uid, base.Aid(A)));
}
template <AttrDict A>
CAttrColumnValue ItemText(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(GetItemTextAttr(&item, base.Aid(A)));
}
template <AttrDict A>
CAttrColumnValue StoredUInt(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetUInt(uid, base.Aid(A)));
}
template <AttrDict A>
CAttrColumnValue ItemUInt(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(GetItemUIntAttr(&item, base.Aid(A)));
}
// 1 when the UINT is present and not 0.
template <AttrDict A>
CAttrColumnValue StoredNonZero(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(base.GetUInt(uid, base.Aid(A)) != 0);
}
template <AttrDict A>
CAttrColumnValue ItemNonZero(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(GetItemUIntAttr(&item, base.Aid(A)) != 0);
}
template <AttrDict A>
CAttrColumnValue StoredDate(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Real(base.GetDate(uid, base.Aid(A)));
}
template <AttrDict A>
CAttrColumnValue ItemDate(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Real(GetItemDoubleAttr(&item, base.Aid(A)));
}
// A TEXT attribute read as a number ("%lf"); 0 when it is none.
template <AttrDict A>
CAttrColumnValue StoredGeo(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Real(base.GetTextAsDouble(uid, base.Aid(A)));
}
template <AttrDict A>
CAttrColumnValue ItemGeo(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Real(GetItemTextAttrAsDouble(&item, base.Aid(A)));
}
// 1 when the TEXT attribute is not empty.
template <AttrDict A>
CAttrColumnValue StoredHasText(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(!base.GetText(uid, base.Aid(A)).IsEmpty());
}
template <AttrDict A>
CAttrColumnValue ItemHasText(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(!GetItemTextAttr(&item, base.Aid(A)).IsEmpty());
}

// A LONG attribute, bound as a 64-bit integer.
template <AttrDict A>
CAttrColumnValue StoredLong(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Long(base.GetLong(uid, base.Aid(A)));
}
template <AttrDict A>
CAttrColumnValue ItemLong(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Long(GetItemLongAttr(&item, base.Aid(A)));
}
// One bit of a flag word (LOCAL_FLAGS read with its local-only bit).
template <AttrDict A, UINT Bit>
CAttrColumnValue StoredFlagBit(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt((base.GetFlags(uid, base.Aid(A)) >> Bit) & 1);
}
template <AttrDict A, UINT Bit>
CAttrColumnValue ItemFlagBit(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt((base.GetItemUIntValue(&item, base.Aid(A)) >> Bit) & 1);
}
// A colour: -1 when the attribute is missing.
inline constexpr UINT kColorMissing = static_cast<UINT>(-1);
template <AttrDict A>
CAttrColumnValue StoredColorOrMissing(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetUIntAttrOrDefault(uid, base.Aid(A), kColorMissing));
}
template <AttrDict A>
CAttrColumnValue ItemColorOrMissing(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetItemUIntAttrOrDefault(&item, base.Aid(A), kColorMissing));
}
// A GUID as its 16 bytes; NULL when the attribute is missing.
template <AttrDict A>
CAttrColumnValue StoredGuidBlob(CQBBase& base, UINT uid)
{
    GUID guid = GUID_NULL;
    return base.GetGuid(uid, base.Aid(A), guid) ? CAttrColumnValue::GuidBlob(guid) : CAttrColumnValue::Null();
}
template <AttrDict A>
CAttrColumnValue ItemGuidBlob(CQBBase& base, CTran&, CItem& item)
{
    GUID guid = GUID_NULL;
    return GetItemGuidAttr(&item, base.Aid(A), guid) ? CAttrColumnValue::GuidBlob(guid) : CAttrColumnValue::Null();
}
// The name, or the uid as decimal text when it has none.
inline CAttrColumnValue StoredNameOrUid(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Text(base.GetItemNameString(uid, true));
}
// An empty name falls back as a missing one does, as in the stored form.
inline CAttrColumnValue ItemNameOrUid(CQBBase& base, CTran&, CItem& item)
{
    CString name = base.GetLoadedItemName(&item);
    if (name.IsEmpty())
        name.Format(u"%u", item.GetUid());
    return CAttrColumnValue::Text(name);
}

// ---- links ----
// The first target of a link, its kind bits ignored.
template <AttrDict A, UINT Afl>
CAttrColumnValue StoredFirstLink(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetFirstLink(uid, base.Aid(A), Afl));
}
template <AttrDict A, UINT Afl>
CAttrColumnValue ItemFirstLinkValue(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(ItemFirstLink(item, base.Aid(A), Afl));
}
template <AttrDict A, UINT Afl>
CAttrColumnValue StoredLinkCount(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetLinkCount(uid, base.Aid(A), Afl));
}
template <AttrDict A, UINT Afl>
CAttrColumnValue ItemLinkCount(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(item.GetLinkCount(base.Aid(A), Afl));
}
// 1 for a member of the list.
template <AttrDict List>
CAttrColumnValue StoredMember(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(base.IsInList(uid, base.Aid(List)));
}
template <AttrDict List>
CAttrColumnValue ItemMember(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(ItemIsMember(item, base.Aid(List)));
}

// ---- descriptors, sources and change keys of the common kinds ----
constexpr AttrColumnDesc UidColumn()
{
    return {0, u"uid", u"INTEGER", u"PRIMARY KEY", nullptr};
}
constexpr AttrColumnDesc TextColumn(int index, const char16_t* name)
{
    return {index, name, u"TEXT", u"DEFAULT NULL", u"NOCASEUTF8"};
}
constexpr AttrColumnDesc IntColumn(int index, const char16_t* name)
{
    return {index, name, u"INTEGER", u"DEFAULT NULL", nullptr};
}
constexpr AttrColumnDesc RealColumn(int index, const char16_t* name)
{
    return {index, name, u"REAL", u"DEFAULT NULL", nullptr};
}

template <AttrDict A>
constexpr AttrColumnSource TextSource()
{
    return {&StoredText<A>, &ItemText<A>};
}
template <AttrDict A>
constexpr AttrColumnSource UIntSource()
{
    return {&StoredUInt<A>, &ItemUInt<A>};
}
template <AttrDict A>
constexpr AttrColumnSource NonZeroSource()
{
    return {&StoredNonZero<A>, &ItemNonZero<A>};
}
template <AttrDict A>
constexpr AttrColumnSource DateSource()
{
    return {&StoredDate<A>, &ItemDate<A>};
}
template <AttrDict A>
constexpr AttrColumnSource GeoSource()
{
    return {&StoredGeo<A>, &ItemGeo<A>};
}
template <AttrDict A>
constexpr AttrColumnSource HasTextSource()
{
    return {&StoredHasText<A>, &ItemHasText<A>};
}
template <AttrDict List>
constexpr AttrColumnSource MemberSource()
{
    return {&StoredMember<List>, &ItemMember<List>};
}

template <AttrDict A>
constexpr AttrColumnSource LongSource()
{
    return {&StoredLong<A>, &ItemLong<A>};
}
template <AttrDict A, UINT Bit>
constexpr AttrColumnSource FlagBitSource()
{
    return {&StoredFlagBit<A, Bit>, &ItemFlagBit<A, Bit>};
}
template <AttrDict A, UINT Afl>
constexpr AttrColumnSource FirstLinkSource()
{
    return {&StoredFirstLink<A, Afl>, &ItemFirstLinkValue<A, Afl>};
}
template <AttrDict A, UINT Afl>
constexpr AttrColumnSource LinkCountSource()
{
    return {&StoredLinkCount<A, Afl>, &ItemLinkCount<A, Afl>};
}
template <AttrDict A>
constexpr AttrColumnSource GuidBlobSource()
{
    return {&StoredGuidBlob<A>, &ItemGuidBlob<A>};
}
constexpr AttrColumnSource UidSource()
{
    return {&StoredUid, &ItemUid};
}
constexpr AttrColumnSource NameSource()
{
    return {&StoredName, &ItemName};
}
constexpr AttrColumnDesc BlobColumn(int index, const char16_t* name)
{
    return {index, name, u"BLOB", u"DEFAULT NULL", nullptr};
}

// A column rewritten when the value with exactly (attribute, afl) changes.
template <class Binder>
constexpr AttrColumnUpdate ExactUpdate(const char16_t* column, AttrDict number, UINT afl)
{
    return {column, AttrChangeKey::Exact(number, afl), {}, &MakeBinder<Binder>};
}

// A column filled after the items are written: nothing to bind before.
inline CAttrColumnValue NotYet(CQBBase&, CTran&, CItem&)
{
    return CAttrColumnValue::Null();
}

}  // namespace attrcolumns

namespace attrcolumns {

// 1 when the item is not a member of the list (a space the user belongs
// to, not one only known as discoverable).
template <AttrDict List>
CAttrColumnValue StoredNotMember(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(!base.IsInList(uid, base.Aid(List)));
}
template <AttrDict List>
CAttrColumnValue ItemNotMember(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(!ItemIsMember(item, base.Aid(List)));
}
template <AttrDict List>
constexpr AttrColumnSource NotMemberSource()
{
    return {&StoredNotMember<List>, &ItemNotMember<List>};
}
// A colour kept as stored (NULL would read back as "no colour").
template <AttrDict A>
constexpr AttrColumnSource ColorSource()
{
    return {&StoredColorOrMissing<A>, &ItemColorOrMissing<A>, ATTR_INSERT_KEEP_ZERO};
}
constexpr AttrColumnSource NameOrUidSource()
{
    return {&StoredNameOrUid, &ItemNameOrUid};
}

}  // namespace attrcolumns
