#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/store/values/Attr.h"
#include "qbclient/store/items/Item.h"

#include "platform/Unicode.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

CAttr* FindValue(const CItem* item, UINT aid, UINT type, UINT index)
{
    return item ? item->GetAttrs().FindByKey(aid, TypedAttrAfl(index, type)) : nullptr;
}

}  // namespace

bool GetItemBoolAttr(const CItem* item, UINT aid, UINT index)
{
    CAttr* value = FindValue(item, aid, atUInt, index);
    return value && value->GetUInt() != 0;
}

UINT GetItemUIntAttr(const CItem* item, UINT aid, UINT index)
{
    CAttr* value = FindValue(item, aid, atUInt, index);
    return value ? value->GetUInt() : 0;
}

LONGLONG GetItemLongAttr(const CItem* item, UINT aid, UINT index)
{
    return GetAttrLongValue(FindValue(item, aid, atLong, index));
}

LONGLONG GetAttrLongValue(CAttr* value)
{
    return value ? value->GetLong() : 0;
}

double GetItemDoubleAttr(const CItem* item, UINT aid, UINT index)
{
    CAttr* value = FindValue(item, aid, atDate, index);
    return value ? value->GetDate() : 0.0;
}

bool GetItemGuidAttr(const CItem* item, UINT aid, GUID& guid, UINT index)
{
    CAttr* value = FindValue(item, aid, atGuid, index);
    if (!value)
        return false;
    guid = value->GetGuid();
    return true;
}

CString GetItemTextAttr(const CItem* item, UINT aid, UINT index)
{
    CString text;
    if (CAttr* value = FindValue(item, aid, atText, index))
        value->GetText(text);
    return text;
}

double GetItemTextAttrAsDouble(const CItem* item, UINT aid, UINT index)
{
    return ParseDouble(GetItemTextAttr(item, aid, index));
}

bool SetItemBoolAttr(CItem* item, UINT aid, bool value, UINT index)
{
    return item && item->SetUIntAttr(aid, value ? 1 : 0, index) != nullptr;
}

bool SetItemUIntAttr(CItem* item, UINT aid, UINT value, UINT index)
{
    return item && item->SetUIntAttr(aid, value, index) != nullptr;
}

bool SetItemLongAttr(CItem* item, UINT aid, LONGLONG value, UINT index)
{
    return item && item->SetLongAttr(aid, value, index) != nullptr;
}

bool SetItemDateAttr(CItem* item, UINT aid, double value, UINT index)
{
    return item && item->SetDateAttr(aid, value, index) != nullptr;
}

bool SetItemTextAttr(CItem* item, UINT aid, const char16_t* text, UINT index)
{
    return item && item->SetTextAttr(aid, text ? text : u"", index) != nullptr;
}

bool SetItemTextAttrA(CItem* item, UINT aid, const char* text, UINT index)
{
    return item && item->SetTextAttrA(aid, text ? text : "", index) != nullptr;
}

double ParseDouble(const CString& text)
{
    if (text.IsEmpty())
        return 0.0;
    const std::string utf8 = winx::Utf16ToUtf8(text.GetString());
    // Stored numbers are written in the C locale whatever the interface's
    // locale is.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    char* end = nullptr;
    const double value = strtod_l(utf8.c_str(), &end, cLocale);
    return end == utf8.c_str() ? 0.0 : value;
}

bool ItemIsInList(const CItem* item, UINT listUid, UINT listId)
{
    return item && listUid != 0 && item->HasLink(listId, 0xA0, listUid);
}

bool GetItemLinkAttr(const CItem* item, UINT aid, UINT afl, std::vector<UINT>& uids)
{
    if (item)
        item->GetLinks(aid, afl, uids);
    return !uids.empty();
}

UINT GetFirstItemLink(const CItem* item, UINT aid, UINT afl)
{
    std::vector<UINT> uids;
    return GetItemLinkAttr(item, aid, afl, uids) ? uids.front() : 0;
}

UINT GetItemLinkCount(const CItem* item, UINT aid, UINT afl)
{
    return item ? item->GetLinkCount(aid, afl) : 0;
}

CString FormatGeoCoordinate(double value)
{
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const locale_t previous = uselocale(cLocale);
    char text[400];
    std::snprintf(text, sizeof text, "%.14lf", value);
    uselocale(previous);
    return CString(text);
}
