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
