#include "qbclient/core/text/DisplayTexts.h"

#include "qbclient/core/text/Rounding.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr UINT kDefaultTruncateLimit = 40;

bool IsHighSurrogate(char16_t ch)
{
    return ch >= 0xD800 && ch <= 0xDBFF;
}

// The first `count` characters, one fewer when the last would be the first
// half of a surrogate pair.
CString WholeCharacters(const CString& text, int count)
{
    if (count > 0 && count < text.GetLength() && IsHighSurrogate(text[count - 1]))
        --count;
    return text.Left(count);
}

}  // namespace

CString FormatDuration(double days)
{
    if (!(days >= 1.0 / kSecondsPerDay))
        return CString(u"0s");
    const double seconds = days * kSecondsPerDay;
    // Beyond 32 bits of seconds (136 years) the text is no longer meaningful.
    const auto total = seconds >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UINT>(seconds);
    const UINT d = total / 86400;
    const UINT h = (total % 86400) / 3600;
    const UINT m = (total % 3600) / 60;
    const UINT s = total % 60;
    CString text;
    if (d > 0)
        text.Format(u"%ud %uh %um %us", d, h, m, s);
    else if (h > 0)
        text.Format(u"%uh %um %us", h, m, s);
    else if (m > 0)
        text.Format(u"%um %us", m, s);
    else
        text.Format(u"%us", s);
    return text;
}

CString FormatPercent(UINT part, UINT total)
{
    double percent = 100;
    if (part < total)
        percent = LinearMapClamped(part, 0, total, 0, 100);
    else if (part == total && total == 0)
        percent = 0;
    CString text;
    text.Format(u"%u%%", static_cast<UINT>(RoundHalfDown(percent)));
    return text;
}

CString FormatLogLevelTag(UINT level)
{
    static constexpr const char16_t* kLevelNames[] = {u"ERROR", u"WARNING", u"INFO", u"VERBOSE", u"DEBUG"};
    const char16_t* name = level < std::size(kLevelNames) ? kLevelNames[level] : u"";
    CString text;
    text.Format(u"[%-7s]", name);
    return text;
}

CString FormatBracketNumber(UINT value)
{
    CString text;
    text.Format(u"[%u]", value);
    return text;
}

CString TruncateWithEllipsis(const CString& text, UINT limit)
{
    const int n = static_cast<int>(limit == 0 ? kDefaultTruncateLimit : std::min<UINT>(limit, 0x7FFFFFFF));
    if (text.GetLength() < n)
        return text;
    if (n <= 2)
        return WholeCharacters(text, n);
    return WholeCharacters(text, n - 3) + u"...";
}
