#include "qbclient/core/encoding/GuidText.h"

#include "qbclient/core/text/BoundedText.h"

#include <limits>

namespace {

template <class C>
int ParseGuid(const C* text, GUID& guid, const C* bracedLayout, const C* bareLayout)
{
    if (!text || !*text)
        return 0;
    unsigned data1 = 0, data2 = 0, data3 = 0, bytes[8] = {};
    int consumed = -1;
    const C* layout = *text == '{' ? bracedLayout : bareLayout;
    const int fields = ScanText(text, std::numeric_limits<size_t>::max(), layout, &data1, &data2, &data3, &bytes[0],
                                &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5], &bytes[6], &bytes[7],
                                &consumed);
    if (fields != 11 || consumed <= 0)
        return 0;
    guid.Data1 = data1;
    guid.Data2 = static_cast<WORD>(data2);
    guid.Data3 = static_cast<WORD>(data3);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<BYTE>(bytes[i]);
    return consumed;
}

}  // namespace

CString& FormatGuidInto(const GUID& guid, CString& out, bool noBraces)
{
    out = winx::GuidToString(guid, !noBraces);
    return out;
}

void FormatGuidAnsi(const GUID& guid, std::string& out, bool noBraces)
{
    out = winx::GuidToString(guid, !noBraces).ToUtf8();
}

int StringToGuid(const char16_t* text, GUID& guid)
{
    return ParseGuid(text, guid, u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}%n",
                     u"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X%n");
}

int ParseGuidAnsi(const char* text, GUID& guid)
{
    return ParseGuid(text, guid, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}%n",
                     "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X%n");
}
