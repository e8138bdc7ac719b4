#include "qbclient/search/SearchSyntax.h"

#include "qbclient/core/text/TextFormat.h"
#include "qbclient/core/text/TextServices.h"
#include "qbclient/store/search/NormalizeText.h"
#include "qbclient/store/sql/SQLiteExtras.h"

#include <locale>
#include <sstream>

namespace qbsearch {

UINT PeekCodePoint(const char16_t* text, int& units)
{
    return DecodeUtf16(text, units);
}

bool IsSearchAlnum(UINT codePoint)
{
    return sqlite3QbUnicodeIsAlphanum(static_cast<int>(codePoint)) > 0;
}

bool IsSearchCjk(UINT codePoint)
{
    return sqlite3QbUnicodeIsCJK(static_cast<int>(codePoint)) > 0;
}

bool IsSearchSpace(UINT codePoint)
{
    return ::IsSearchSpace(static_cast<char32_t>(codePoint));
}

void SkipSearchSpaces(const char16_t*& cursor)
{
    int units = 0;
    while (*cursor && IsSearchSpace(PeekCodePoint(cursor, units)))
        cursor += units;
}

void ScanAlnum(const char16_t*& cursor)
{
    int units = 0;
    while (*cursor && IsSearchAlnum(PeekCodePoint(cursor, units)))
        cursor += units;
}

bool AtValueEnd(const char16_t* cursor)
{
    int units = 0;
    return *cursor == 0 || IsSearchSpace(PeekCodePoint(cursor, units));
}

bool ParseStringValue(const char16_t*& cursor, CString& value, bool& wildcard)
{
    value.Empty();
    wildcard = false;
    if (*cursor == 0)
        return false;
    std::u16string copied;
    if (*cursor == u'"') {
        const char16_t* p = cursor + 1;
        // An escaped "*" is a character of the name, never the wildcard.
        bool literalStar = false;
        for (;; ++p) {
            if (*p == 0)
                return false;
            if (*p == u'"')
                break;
            literalStar = false;
            if (*p == u'\\' && (p[1] == u'"' || p[1] == u'\\' || p[1] == u'*')) {
                copied.push_back(p[1]);
                literalStar = p[1] == u'*';
                ++p;
                continue;
            }
            copied.push_back(*p);
        }
        if (!copied.empty() && copied.back() == u'*' && !literalStar) {
            copied.pop_back();
            wildcard = true;
        }
        cursor = p + 1;
    } else {
        while (!AtValueEnd(cursor)) {
            if (*cursor == u'*' && AtValueEnd(cursor + 1)) {
                wildcard = true;
                ++cursor;
                break;
            }
            copied.push_back(*cursor++);
        }
    }
    value = CString(copied.c_str());
    return true;
}

bool ParseNumberValue(const char16_t*& cursor, double& value, bool& wildcard)
{
    if (*cursor == u'*') {
        ++cursor;
        wildcard = true;
        return true;
    }
    const char16_t* p = cursor;
    std::string number;
    if (*p == u'-')
        number.push_back(static_cast<char>(*p++));
    bool digits = false;
    const auto takeDigits = [&] {
        for (; *p >= u'0' && *p <= u'9'; ++p) {
            number.push_back(static_cast<char>(*p));
            digits = true;
        }
    };
    takeDigits();
    if (*p == u'.') {
        number.push_back('.');
        ++p;
        takeDigits();
    }
    if (!digits)
        return false;
    // The C locale's reading: a number in a query never depends on the
    // user's locale.
    std::istringstream reader(number);
    reader.imbue(std::locale::classic());
    reader >> value;
    cursor = p;
    return true;
}

bool ParseBooleanValue(const char16_t*& cursor, bool& value, bool& wildcard)
{
    const std::u16string_view text(cursor);
    if (text.starts_with(u"*")) {
        wildcard = true;
        cursor += 1;
    } else if (text.starts_with(u"true")) {
        value = true;
        cursor += 4;
    } else if (text.starts_with(u"false")) {
        value = false;
        cursor += 5;
    } else {
        return false;
    }
    return true;
}

bool ParseUidValue(const char16_t*& cursor, UINT& value)
{
    if (*cursor < u'0' || *cursor > u'9')
        return false;
    value = 0;
    while (*cursor >= u'0' && *cursor <= u'9')
        value = value * 10 + static_cast<UINT>(*cursor++ - u'0');
    return true;
}

CString QuoteIfNeeded(const CString& name)
{
    const std::u16string_view text = name.View();
    const bool needed = !text.empty() && (text.find_first_of(u" \"") != std::u16string_view::npos || text.back() == u'*');
    if (!needed) {
        // Other white space splits a value as a space does.
        bool hasSpace = false;
        int units = 0;
        for (const char16_t* p = name.GetString(); *p; p += units)
            hasSpace = hasSpace || IsSearchSpace(PeekCodePoint(p, units));
        if (!hasSpace)
            return name;
    }
    std::u16string quoted(1, u'"');
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        if (ch == u'"' || ch == u'\\' || (ch == u'*' && i + 1 == text.size()))
            quoted.push_back(u'\\');
        quoted.push_back(ch);
    }
    quoted.push_back(u'"');
    return CString(quoted.c_str());
}

CString MakeLikePattern(const CString& value, bool wildcard)
{
    std::u16string pattern;
    for (const char16_t ch : value.View()) {
        if (ch == u'%' || ch == u'_' || ch == u'\\')
            pattern.push_back(u'\\');
        pattern.push_back(ch);
    }
    if (wildcard)
        pattern.push_back(u'%');
    return CString(pattern.c_str());
}

CString MakeMatchPattern(const CString& value, bool wildcard)
{
    CString pattern = value;
    if (wildcard)
        pattern += u"%";
    return pattern;
}

std::string MakeFtsMatchText(const CString& searchText, bool wildcard)
{
    std::u16string text;
    for (const char16_t ch : searchText.View()) {
        if (ch != u'"')
            text.push_back(ch);
    }
    if (text.empty())
        return {};
    if (wildcard)
        text.push_back(u'*');
    return "\"" + CString(text.c_str()).ToUtf8() + "\"";
}

bool IsStopWord(const CString& word)
{
    return !word.IsEmpty() && GetSearchStopWords().count(word) != 0;
}

}  // namespace qbsearch
