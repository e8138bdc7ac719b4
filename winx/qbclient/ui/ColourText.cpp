#include "qbclient/ui/ColourText.h"

#include "qbclient/core/text/TextFormat.h"

namespace {

bool IsBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// One "%2s" group at `p`: blanks skipped, then one or two characters that
// are not blanks. False when there is none.
bool ReadGroup(const char16_t*& p, DWORD& value)
{
    while (IsBlank(*p))
        ++p;
    const char16_t* start = p;
    while (p - start < 2 && *p != 0 && !IsBlank(*p))
        ++p;
    if (p == start)
        return false;
    value = 0;
    BYTE digit = 0;
    for (const char16_t* c = start; c < p && HexDigitValue(*c, digit); ++c)
        value = value * 16 + digit;
    return true;
}

}  // namespace

COLORREF ParseColourText(const char16_t* text)
{
    if (text == nullptr || text[0] != u'#')
        return 0;
    std::size_t length = 0;
    while (text[length] != 0 && length < 8)
        ++length;
    if (length != 7)
        return 0;
    const char16_t* p = text + 1;
    DWORD red = 0, green = 0, blue = 0;
    if (!ReadGroup(p, red) || !ReadGroup(p, green) || !ReadGroup(p, blue))
        return 0;
    return red | green << 8 | blue << 16;
}
