#include "qbclient/store/search/CjkScriptClass.h"

#include <algorithm>
#include <array>

namespace {

struct ScriptRange {
    char16_t first;
    char16_t last;
    UINT scriptClass;
};

// Sorted by range; the ranges do not overlap.
constexpr std::array<ScriptRange, 14> kScriptRanges{{
    {0x1100, 0x11FF, kScriptHangul},    // Hangul jamo
    {0x3000, 0x303F, kScriptHan},       // CJK symbols and punctuation
    {0x3040, 0x309F, kScriptHiragana},
    {0x30A0, 0x30FF, kScriptKatakana},
    {0x3100, 0x312F, kScriptBopomofo},
    {0x3130, 0x318F, kScriptHangul},    // compatibility jamo
    {0x3190, 0x31BF, kScriptBopomofo},  // Kanbun, Bopomofo extended
    {0x31F0, 0x31FF, kScriptKatakana},  // phonetic extensions
    {0x3200, 0x9FFF, kScriptHan},       // enclosed, compatibility, extension A, unified ideographs
    {0xA960, 0xA97F, kScriptHangul},    // jamo extended A
    {0xAC00, 0xD7FF, kScriptHangul},    // syllables, jamo extended B
    {0xF900, 0xFAFF, kScriptHan},       // compatibility ideographs
    {0xFF65, 0xFF9F, kScriptKatakana},  // halfwidth Katakana
    {0xFFA0, 0xFFDC, kScriptHangul},    // halfwidth Hangul
}};

}  // namespace

UINT GetCjkScriptClass(char16_t unit)
{
    if (unit < kScriptRanges.front().first)
        return kScriptOther;  // most text: no search
    // The first range whose end is not below the unit, then its start.
    const auto range = std::lower_bound(kScriptRanges.begin(), kScriptRanges.end(), unit,
                                        [](const ScriptRange& r, char16_t u) { return r.last < u; });
    if (range == kScriptRanges.end() || unit < range->first)
        return kScriptOther;
    return range->scriptClass;
}
