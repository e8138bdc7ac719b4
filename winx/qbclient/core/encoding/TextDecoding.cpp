#include "qbclient/core/encoding/TextDecoding.h"

#include "platform/CodePage.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/resources/ResourceData.h"
#include "qbclient/core/encoding/Utf8.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <string>

namespace {

char16_t ReadUnit(const BYTE* at, bool bigEndian)
{
    return bigEndian ? static_cast<char16_t>((at[0] << 8) | at[1]) : static_cast<char16_t>(at[0] | (at[1] << 8));
}

// The units after a two-byte mark, up to the first zero unit.
void AppendUtf16(const BYTE* bytes, UINT length, bool bigEndian, CString& out)
{
    std::u16string text;
    text.reserve((length - 2) / 2);
    for (UINT at = 2; at + 1 < length; at += 2) {
        const char16_t unit = ReadUnit(bytes + at, bigEndian);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    out += CString(std::move(text));
}

bool HasPrefix(const BYTE* bytes, UINT length, std::initializer_list<BYTE> mark)
{
    if (length <= mark.size())
        return false;
    UINT at = 0;
    for (BYTE expected : mark)
        if (bytes[at++] != expected)
            return false;
    return true;
}

void AppendAnsi(const BYTE* bytes, UINT length, CString& out)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    const int count = static_cast<int>(std::min<UINT>(length, INT_MAX));
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, count, nullptr, 0);
    if (needed <= 0)
        return;
    std::u16string decoded(static_cast<size_t>(needed), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text, count, decoded.data(), needed) == needed)
        out += CString(std::move(decoded));
}

}  // namespace

bool DecodeTextBytes(const BYTE* bytes, UINT length, CString& out)
{
    if (!bytes || length == 0)
        return !out.IsEmpty();
    if (HasPrefix(bytes, length, {0xFF, 0xFE}))
        AppendUtf16(bytes, length, false, out);
    else if (HasPrefix(bytes, length, {0xFE, 0xFF}))
        AppendUtf16(bytes, length, true, out);
    else if (HasPrefix(bytes, length, {0xEF, 0xBB, 0xBF}))
        AppendUtf8ToString(reinterpret_cast<const char*>(bytes) + 3, length - 3, out);
    else if (IsLikelyUtf8(reinterpret_cast<const char*>(bytes), length))
        AppendUtf8ToString(reinterpret_cast<const char*>(bytes), length, out);
    else
        AppendAnsi(bytes, length, out);
    return !out.IsEmpty();
}

bool LoadSearchStopWords(const char16_t* name, std::set<CString>& words)
{
    if (!name || !*name)
        return true;
    CBuffer data;
    if (!LoadResourceData(data, name, true))
        return false;
    CString text;
    if (!DecodeTextBytes(data.GetData(), data.GetSize(), text))
        return false;
    const std::u16string_view view = text.View();
    size_t start = 0;
    while (start <= view.size()) {
        size_t end = view.find(u';', start);
        if (end == std::u16string_view::npos)
            end = view.size();
        if (end > start)
            words.insert(CString(view.substr(start, end - start)));
        start = end + 1;
    }
    return !words.empty();
}
