#include "qbclient/markup/clipboard/EditorHost.h"

#include <charconv>
#include <string>

namespace {

// The digits at `at`, moving past them; false when there are none or they
// do not fit.
bool ReadNumber(std::u16string_view text, size_t& at, UINT& value)
{
    std::string digits;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
        digits.push_back(static_cast<char>(text[at++]));
    if (digits.empty())
        return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
}

bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

}  // namespace

bool ParseResourceUrl(const CString& url, int& kind, std::vector<UINT>& numbers)
{
    numbers.clear();
    const std::u16string_view text = url.View();
    std::u16string_view rest;
    if (text.starts_with(u"qb-resource://database/")) {
        kind = kResourceUrlDatabase;
        rest = text.substr(23);
    } else if (text.starts_with(u"pprotect:")) {
        kind = kResourceUrlEncrypted;
        rest = text.substr(9);
    } else {
        return false;
    }
    size_t at = 0;
    while (at < rest.size() && !IsDigit(rest[at]))
        ++at;
    UINT value = 0;
    if (!ReadNumber(rest, at, value))
        return false;
    numbers.push_back(value);
    if (at + 1 < rest.size() && rest[at] == u':' && IsDigit(rest[at + 1])) {
        ++at;
        if (ReadNumber(rest, at, value)) {
            numbers.push_back(value);
            if (at + 1 < rest.size() && rest[at] == u'.' && IsDigit(rest[at + 1]) && (++at, ReadNumber(rest, at, value)))
                numbers.push_back(value);
        }
    }
    return true;
}

CString MakeResourceUrl(UINT uid, UINT reference)
{
    CString url;
    url.Format(u"qb-resource://database/%u:%u", uid, reference);
    return url;
}
