// ActivityLogEntry: the byte form of an activity log entry.

#include "qbclient/store/notedb/ActivityLogEntry.h"

#include "qbclient/core/xml/XMLDocument.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

template <class T>
void Put(BYTE* header, size_t offset, const T& value)
{
    std::memcpy(header + offset, &value, sizeof(T));
}

template <class T>
T Get(const BYTE* data, size_t offset)
{
    T value{};
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

}  // namespace

bool ActivityLogEntry::Serialize(CBuffer& out) const
{
    BYTE header[kActivityLogEntryHeaderSize] = {};
    Put(header, 0, time);
    header[8] = kind;
    header[9] = action;
    Put(header, 12, itemUid);
    Put(header, 16, value1);
    Put(header, 24, value2);
    Put(header, 32, value3);
    out.SetSize(0);
    if (!out.Append(header, sizeof(header)))
        return false;
    for (const CString& text : texts) {
        const std::string utf8 = text.ToUtf8();
        if (!out.Append(utf8.c_str(), static_cast<UINT>(utf8.size() + 1)))
            return false;
    }
    return true;
}

bool ActivityLogEntry::Parse(const BYTE* data, size_t size)
{
    if (!data || size <= kActivityLogEntryHeaderSize)
        return false;
    time = Get<double>(data, 0);
    kind = data[8];
    action = data[9];
    itemUid = Get<UINT>(data, 12);
    value1 = Get<ULONGLONG>(data, 16);
    value2 = Get<double>(data, 24);
    value3 = Get<ULONGLONG>(data, 32);
    size_t offset = kActivityLogEntryHeaderSize;
    for (CString& text : texts) {
        const char* start = reinterpret_cast<const char*>(data + offset);
        const void* nul = offset < size ? std::memchr(start, 0, size - offset) : nullptr;
        const size_t length = nul ? static_cast<const char*>(nul) - start : size - offset;
        text = CString(std::string_view(start, length));
        offset = std::min(size, offset + length + 1);
    }
    return true;
}

bool ActivityLogEntry::GetProperties(CXMLDocument& document) const
{
    const CString& properties = texts[4];
    return document.LoadText(properties.GetString(), static_cast<size_t>(properties.GetLength()));
}

bool ActivityLogEntry::SetProperties(const CXMLDocument& document)
{
    CString text;
    if (!document.ToString(text, 0))
        return false;
    texts[4] = text;
    return true;
}
