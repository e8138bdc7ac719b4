#include "qbclient/messaging/MyMessageItem.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"

namespace {

constexpr double kUnixEpochDay = 719163.0;

CString FormatLocalTime(std::int64_t unixMs)
{
    CDateTime fields;
    fields.FromDate(UtcDateToLocal(kUnixEpochDay + static_cast<double>(unixMs / 1000) / 86400.0));
    CString text;
    text.Format(u"%04d/%02d/%02d %02d:%02d", fields.year, fields.month, fields.day, fields.hour, fields.minute);
    return text;
}

void ReadInt(const CJSONObject& object, const char16_t* key, std::int32_t& out)
{
    int value = 0;
    if (object.GetInt(key, value))
        out = value;
}

void ReadText(const CJSONObject& object, const char16_t* key, CString& out)
{
    CString value;
    if (object.GetString(key, value))
        out = value;
}

}  // namespace

bool ParseMyMessageItem(const std::string& text, MyMessageItem& item)
{
    CJSONReader reader;
    const std::unique_ptr<CJSONObject> root = reader.ParseObjectUtf8(text);
    const CJSONObject* data = root ? root->GetObject(u"data") : nullptr;
    if (!data)
        return false;
    MyMessageItem parsed;
    ReadText(*root, u"id", parsed.id);
    ReadInt(*root, u"type", parsed.notifyType);
    ReadInt(*data, u"msgType", parsed.msgType);
    ReadInt(*data, u"clientActionType", parsed.clientActionType);
    ReadInt(*data, u"agree", parsed.agree);
    ReadInt(*data, u"read", parsed.read);
    data->GetUInt(u"receiverId", parsed.receiverId);
    data->GetUInt(u"senderId", parsed.senderId);
    data->GetInt64(u"time", parsed.time);
    ReadText(*data, u"title", parsed.title);
    ReadText(*data, u"content", parsed.content);
    ReadText(*data, u"guid", parsed.guid);
    ReadText(*data, u"shard", parsed.shard);
    ReadText(*data, u"customData", parsed.customData);
    ReadText(*data, u"url", parsed.url);
    parsed.timeText = FormatLocalTime(parsed.time);
    for (const auto& member : *data)
        parsed.dataKeys.push_back(member.first);
    item = std::move(parsed);
    return true;
}
