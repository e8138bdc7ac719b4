#include "qbclient/sync/download/ItemStyles.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncLog.h"

#include <array>
#include <cstdio>

namespace qbsync {

namespace {

struct StyleWord {
    const char16_t* word;
    UINT bit;
};

constexpr std::array<StyleWord, 4> kStyleWords{{
    {u"bold", 0x1},
    {u"italic", 0x2},
    {u"underline", 0x4},
    {u"strikeout", 0x8},
}};

constexpr UINT kWhite = 0xFFFFFF;

// "#rrggbb" as 0x00BBGGRR; no colour for anything else and for white.
UINT ColorFromText(const CString& text)
{
    const std::string utf8 = text.ToUtf8();
    unsigned red = 0;
    unsigned green = 0;
    unsigned blue = 0;
    if (std::sscanf(utf8.c_str(), "#%02x%02x%02x", &red, &green, &blue) != 3)
        return kNoItemColor;
    const UINT color = (blue << 16) | (green << 8) | red;
    return color == kWhite ? kNoItemColor : color;
}

}  // namespace

bool ItemStyleBitFromName(const CString& word, UINT& bit)
{
    for (const StyleWord& entry : kStyleWords) {
        if (word.CompareNoCase(entry.word) == 0) {
            bit = entry.bit;
            return true;
        }
    }
    return false;
}

bool ItemStyleNameFromBits(UINT bits, CString& word)
{
    for (const StyleWord& entry : kStyleWords) {
        if (bits & entry.bit) {
            word = entry.word;
            return true;
        }
    }
    return false;
}

CSyncItemStylesWriterTask::CSyncItemStylesWriterTask(CQBBase* base, void* context, std::vector<std::string> styles)
    : CSyncBaseWriterTask(base, context, u"itemStylesWriterTask"), m_styles(std::move(styles))
{
}

bool CSyncItemStylesWriterTask::Execute()
{
    SyncLogDebug(u"CSyncItemStylesWriterTask::Execute: %u item styles(s)\n", static_cast<UINT>(m_styles.size()));
    return WriteItemStyles();
}

bool CSyncItemStylesWriterTask::WriteItemStyles()
{
    const UINT count = static_cast<UINT>(m_styles.size());
    CString prefix;
    prefix.Format(u"CSyncItemStylesWriterTask::WriteItemStyles: %u item style(s) written in ", count);
    CBlockProfile profile(prefix, u"\n");
    CTran tran(GetBase());
    SyncLogInfo(u"Updating %u local %s", count, count == 1 ? u"item style" : u"item styles");
    {
        CSharedLockGuard hold(GetBase()->GetLock());
        for (const std::string& style : m_styles) {
            if (!WriteItemStyle(tran, style))
                SyncLogError(u"Failed to save item style: %S", style.c_str());
        }
    }
    return Commit(tran, u"writeItemStyles", 0);
}

bool CSyncItemStylesWriterTask::WriteItemStyle(CTran& tran, const std::string& text)
{
    CJSONReader reader;
    const std::unique_ptr<CJSONObject> record = reader.ParseObjectUtf8(text);
    if (!record)
        return false;
    const CJSONValue* guidValue = record->GetValue(u"guid");
    CString guidText;
    if (!guidValue || !guidValue->IsString() || !record->GetString(u"guid", guidText))
        return false;
    const GUID guid = ParseGuid(guidText.ToUtf8());
    if (guid == GUID_NULL)
        return false;
    CQBBase& base = *GetBase();
    CItem* item = tran.GetItemByGuid(guid);
    if (!item)
        return false;

    const CJSONValue* colorValue = record->GetValue(u"color");
    CString colorText;
    const UINT color = colorValue && colorValue->IsString() && record->GetString(u"color", colorText)
                           ? ColorFromText(colorText)
                           : kNoItemColor;
    const UINT colorAid = base.Aid(AttrDict::ITEM_COLOR);
    const UINT storedColor = item->FindAttr(colorAid) ? GetItemUIntAttr(item, colorAid) : kNoItemColor;
    if (storedColor != color)
        SetItemUIntAttr(item, colorAid, color);

    const CJSONArray* words = record->GetArray(u"style");
    if (words && words->GetCount() > 0) {
        UINT style = 0;
        for (int i = 0; i < words->GetCount(); ++i) {
            CString word;
            UINT bit = 0;
            if (words->GetStringAt(i, word) && ItemStyleBitFromName(word, bit))
                style |= bit;
        }
        const UINT styleAid = base.Aid(AttrDict::ITEM_STYLE);
        if (GetItemUIntAttr(item, styleAid) != style)
            SetItemUIntAttr(item, styleAid, style);
    }
    return true;
}

}  // namespace qbsync
