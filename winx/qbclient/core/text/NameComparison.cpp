#include "qbclient/core/text/NameComparison.h"

#include "platform/Unicode.h"

#include <atomic>
#include <string>
#include <string_view>

namespace {

std::atomic<CompareNamesFunction> g_compareNames{&CompareNamesDefault};

std::u16string_view ViewOf(const char16_t* text, int length)
{
    if (!text)
        return {};
    if (length < 0)
        return std::u16string_view(text);
    return std::u16string_view(text, static_cast<size_t>(length));
}

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int Sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// Compares the digit runs that start at a[i] and b[j] by value and moves both
// past them; 0 when the values are equal.
int CompareDigitRuns(std::u16string_view a, size_t& i, std::u16string_view b, size_t& j)
{
    while (i < a.size() && a[i] == u'0')
        ++i;
    while (j < b.size() && b[j] == u'0')
        ++j;
    const size_t startA = i;
    const size_t startB = j;
    while (i < a.size() && IsAsciiDigit(a[i]))
        ++i;
    while (j < b.size() && IsAsciiDigit(b[j]))
        ++j;
    const std::u16string_view runA = a.substr(startA, i - startA);
    const std::u16string_view runB = b.substr(startB, j - startB);
    if (runA.size() != runB.size())
        return runA.size() < runB.size() ? -1 : 1;
    return Sign(runA.compare(runB));
}

// The shell's logical order, for when no collator can be had.
int CompareLogicalFallback(std::u16string_view a, std::u16string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsAsciiDigit(a[i]) && IsAsciiDigit(b[j])) {
            if (const int order = CompareDigitRuns(a, i, b, j))
                return order;
            continue;
        }
        const char32_t ca = winx::ToLower(static_cast<char32_t>(a[i]));
        const char32_t cb = winx::ToLower(static_cast<char32_t>(b[j]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

}  // namespace

int CompareNamesDefault(const char16_t* text1, int length1, const char16_t* text2, int length2)
{
    const std::u16string_view a = ViewOf(text1, length1);
    const std::u16string_view b = ViewOf(text2, length2);
    int order = 0;
    if (winx::CompareLogical(a, b, {}, order))
        return order;
    return CompareLogicalFallback(a, b);
}

CompareNamesFunction GetCompareNamesFunction()
{
    return g_compareNames.load(std::memory_order_acquire);
}

CompareNamesFunction SetCompareNamesFunction(CompareNamesFunction compare)
{
    return g_compareNames.exchange(compare ? compare : &CompareNamesDefault, std::memory_order_acq_rel);
}
