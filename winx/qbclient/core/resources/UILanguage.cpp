#include "qbclient/core/resources/UILanguage.h"

#include <algorithm>

namespace {

// One locale item read into a buffer of 32 characters, cut at its first zero.
CString LocaleItem(LCID locale, LCTYPE type)
{
    char16_t buffer[32] = {};
    if (GetLocaleInfoW(locale, type, buffer, 32) == 0)
        return CString();
    buffer[31] = 0;
    return CString(buffer);
}

}  // namespace

CString GetUserInterfaceLanguage()
{
    std::vector<CString> preferred;
    if (GetPreferredUILanguages(preferred) && !preferred.front().IsEmpty())
        return preferred.front();
    for (LCID locale : {static_cast<LCID>(GetUserDefaultUILanguage()), LOCALE_CUSTOM_UI_DEFAULT, LOCALE_SYSTEM_DEFAULT}) {
        CString tag = GetLocaleTag(locale);
        if (!tag.IsEmpty())
            return tag;
    }
    return CString(u"en-US");
}

bool GetPreferredUILanguages(std::vector<CString>& languages)
{
    ULONG count = 0;
    ULONG size = 0;
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0)
        return false;
    std::u16string buffer(size, u'\0');
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size))
        return false;
    buffer.resize(std::min<size_t>(size, buffer.size()));

    const size_t before = languages.size();
    for (size_t start = 0; start < buffer.size();) {
        const size_t end = buffer.find(u'\0', start);
        if (end == start || end == std::u16string::npos)
            break;
        languages.emplace_back(buffer.substr(start, end - start));
        start = end + 1;
    }
    return languages.size() > before;
}

CString GetLocaleTag(LCID locale)
{
    const CString language = LocaleItem(locale, LOCALE_SISO639LANGNAME);
    const CString country = LocaleItem(locale, LOCALE_SISO3166CTRYNAME);
    if (!language.IsEmpty() && !country.IsEmpty())
        return language + u"-" + country;
    return language.IsEmpty() ? country : language;
}

bool GetLocaleInfoText(const char16_t* localeName, LCTYPE type, CString& out)
{
    const int size = GetLocaleInfoEx(localeName, type, nullptr, 0);
    if (size <= 0)
        return false;
    std::u16string buffer(static_cast<size_t>(size), u'\0');
    if (GetLocaleInfoEx(localeName, type, buffer.data(), size) == 0)
        return false;
    buffer.resize(buffer.find(u'\0'));
    out = CString(std::move(buffer));
    return true;
}
