// CQBBase: the two key/value maps of a note: the service's classifications,
// kept as one XML text, and the application data, kept as pairs of TEXT
// attributes under one index per pair.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/values/Attr.h"

#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLElement.h"

#include "platform/Unicode.h"

#include <algorithm>

namespace {

std::string ToUtf8(const CString& text)
{
    return winx::Utf16ToUtf8(text.GetString());
}

CString FromUtf8(const std::string& text)
{
    return CString(winx::Utf8ToUtf16(text).c_str());
}

// The indexes of the item's TEXT attributes APPDATA_KEY, in attribute order.
std::vector<UINT> AppDataIndexes(const CItem& item, UINT keyAid)
{
    std::vector<UINT> indexes;
    for (const auto& value : item.GetAttrs()) {
        if (value->GetAid() == keyAid && (value->GetAfl() & 0xF) == atText)
            indexes.push_back(value->GetAfl() >> 16);
    }
    return indexes;
}

}  // namespace

bool CQBBase::ParseClassifications(Utf8Map& map, const CString& text)
{
    CXMLDocument document;
    if (!document.LoadText(text.GetString(), text.GetLength()))
        return false;
    const CXMLElement* root = document.GetRoot();
    if (!root || root->GetName() != u"classifications")
        return false;
    map.clear();
    for (const auto& node : root->GetChildren()) {
        if (!node->IsElementNamed(u"classification"))
            continue;
        const auto& entry = static_cast<const CXMLElement&>(*node);
        const CXMLElement* key = entry.GetChildElement(u"key");
        const CXMLElement* value = entry.GetChildElement(u"value");
        if (!key || !value)
            continue;
        CString keyText;
        CString valueText;
        key->GetText(keyText, true);
        value->GetText(valueText, true);
        map.emplace(ToUtf8(keyText), ToUtf8(valueText));  // the first value of a key stays
    }
    return !map.empty();
}

bool CQBBase::BuildClassifications(CString& text, const Utf8Map& map)
{
    CXMLDocument document;
    if (!document.SetRoot(CXMLElement::Create(u"classifications")))
        return false;
    for (const auto& [key, value] : map) {
        CXMLElement* entry = document.GetRoot()->AddChildElement(u"classification");
        entry->AddChildElement(u"key")->AddText(FromUtf8(key));
        entry->AddChildElement(u"value")->AddText(FromUtf8(value));
    }
    text.Empty();
    return document.ToString(text, 0) && !text.IsEmpty();
}

bool CQBBase::GetItemAppData(const CItem* item, TextMap& map)
{
    if (item) {
        for (UINT index : AppDataIndexes(*item, Aid(AttrDict::APPDATA_KEY))) {
            CString key;
            CString value;
            item->GetTextAttr(Aid(AttrDict::APPDATA_KEY), key, index);
            item->GetTextAttr(Aid(AttrDict::APPDATA_VALUE), value, index);
            map[key] = value;  // a later equal key wins
        }
    }
    return !map.empty();
}

bool CQBBase::GetItemAppDataUtf8(const CItem* item, Utf8Map& map)
{
    if (item) {
        for (UINT index : AppDataIndexes(*item, Aid(AttrDict::APPDATA_KEY))) {
            std::string key;
            std::string value;
            item->GetTextAttrA(Aid(AttrDict::APPDATA_KEY), key, index);
            item->GetTextAttrA(Aid(AttrDict::APPDATA_VALUE), value, index);
            map[key] = value;
        }
    }
    return !map.empty();
}

bool CQBBase::GetAppDataInTran(CTran& tran, UINT uid, TextMap& map)
{
    CItem* item = LoadInTran(tran, uid);
    return item && GetItemAppData(item, map);
}

bool CQBBase::GetAppData(UINT uid, TextMap& map)
{
    CSharedLockGuard hold(GetLock());
    CTran tran(this);  // read only, never committed
    return GetAppDataInTran(tran, uid, map);
}

bool CQBBase::GetAppDataValueInTran(CTran& tran, UINT uid, const char16_t* key, CString& value)
{
    CItem* item = LoadInTran(tran, uid);
    if (!item || !key)
        return false;
    for (UINT index : AppDataIndexes(*item, Aid(AttrDict::APPDATA_KEY))) {
        CString stored;
        item->GetTextAttr(Aid(AttrDict::APPDATA_KEY), stored, index);
        if (stored == key) {
            value.Empty();
            item->GetTextAttr(Aid(AttrDict::APPDATA_VALUE), value, index);
            return true;
        }
    }
    return false;
}

bool CQBBase::GetAppDataValue(UINT uid, const char16_t* key, CString& value)
{
    CSharedLockGuard hold(GetLock());
    CTran tran(this);
    return GetAppDataValueInTran(tran, uid, key, value);
}

bool CQBBase::SetItemAppData(CItem* item, const char16_t* key, const char16_t* value)
{
    if (!item || !key)
        return false;
    const UINT keyAid = Aid(AttrDict::APPDATA_KEY);
    const UINT valueAid = Aid(AttrDict::APPDATA_VALUE);
    const std::vector<UINT> indexes = AppDataIndexes(*item, keyAid);
    for (UINT index : indexes) {
        CString stored;
        item->GetTextAttr(keyAid, stored, index);
        if (stored != key)
            continue;
        if (value)
            return item->SetTextAttr(valueAid, value, index) != nullptr;
        item->RemoveAttr(keyAid, TypedAttrAfl(index, atText));
        item->RemoveAttr(valueAid, TypedAttrAfl(index, atText));
        return true;
    }
    if (!value)
        return true;
    const UINT next = (indexes.empty() ? 0 : *std::max_element(indexes.begin(), indexes.end())) + 1;
    return item->SetTextAttr(keyAid, key, next) && item->SetTextAttr(valueAid, value, next);
}

bool CQBBase::SetAppDataInTran(CTran& tran, UINT uid, const char16_t* key, const char16_t* value)
{
    CSharedLockGuard hold(GetLock());
    CItem* item = LoadInTran(tran, uid);
    return item && SetItemAppData(item, key, value);
}

bool CQBBase::SetAppData(UINT uid, const char16_t* key, const char16_t* value)
{
    CTran tran(this);
    return SetAppDataInTran(tran, uid, key, value) && tran.Commit(0);
}

bool CQBBase::ReplaceItemAppData(CTran&, CItem* item, const Utf8Map& map)
{
    if (!item)
        return false;
    item->DeleteAttrs(Aid(AttrDict::APPDATA_KEY));
    item->DeleteAttrs(Aid(AttrDict::APPDATA_VALUE));
    UINT index = 1;
    for (const auto& [key, value] : map) {
        item->SetTextAttrA(Aid(AttrDict::APPDATA_KEY), key.c_str(), index);
        item->SetTextAttrA(Aid(AttrDict::APPDATA_VALUE), value.c_str(), index);
        ++index;
    }
    return true;
}
