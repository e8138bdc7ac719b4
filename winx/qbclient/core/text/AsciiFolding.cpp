#include "qbclient/core/text/AsciiFolding.h"

#include "qbclient/core/text/AsciiFoldingTable.h"

#include <algorithm>
#include <string>

namespace {

constexpr char16_t kFirstFolded = 0x00AB;
constexpr char16_t kLastFolded = 0xFF5E;
constexpr int kLongestString = 0x20000000;

template <class Output>
void FoldUnits(const char16_t* units, size_t count, Output&& put)
{
    for (size_t i = 0; i < count; ++i) {
        if (const char* fold = FindAsciiFolding(units[i])) {
            for (; *fold; ++fold)
                put(static_cast<char16_t>(*fold));
        } else {
            put(units[i]);
        }
    }
}

}  // namespace

const char* FindAsciiFolding(char16_t unit)
{
    if (unit < kFirstFolded || unit > kLastFolded)
        return nullptr;
    const AsciiFoldingRow* end = kAsciiFoldingRows + kAsciiFoldingRowCount;
    const AsciiFoldingRow* row = std::lower_bound(
        kAsciiFoldingRows, end, unit, [](const AsciiFoldingRow& r, char16_t u) { return r.unit < u; });
    return row != end && row->unit == unit ? row->text : nullptr;
}

UINT FoldToAscii(const char16_t* text, char16_t* out)
{
    if (!text || !out)
        return 0;
    UINT written = 0;
    FoldUnits(text, std::char_traits<char16_t>::length(text), [&](char16_t unit) { out[written++] = unit; });
    return written;
}

bool FoldStringToAscii(CString& text)
{
    if (text.GetLength() >= kLongestString)
        return false;
    if (text.IsEmpty())
        return true;
    std::u16string folded;
    folded.reserve(static_cast<size_t>(text.GetLength()));
    FoldUnits(text.GetString(), static_cast<size_t>(text.GetLength()), [&](char16_t unit) { folded.push_back(unit); });
    text = CString(std::move(folded));
    return true;
}
