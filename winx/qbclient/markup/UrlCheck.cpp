#include "qbclient/markup/UrlCheck.h"

#include "qbclient/markup/QBMLWriter.h"

#include <string>

namespace {

char16_t LowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool IsUrlNoise(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r';
}

// The value as a browser parses it: leading spaces and C0 controls dropped,
// tabs and line ends removed, ASCII letters in lower case.
std::u16string BrowserForm(std::u16string_view url)
{
    std::size_t first = 0;
    while (first < url.size() && url[first] <= u' ') {
        ++first;
    }
    std::u16string form;
    form.reserve(url.size() - first);
    for (std::size_t i = first; i < url.size(); ++i) {
        if (!IsUrlNoise(url[i])) {
            form += LowerAscii(url[i]);
        }
    }
    return form;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

int ValidateLinkUrl(std::u16string_view url)
{
    if (url.empty()) {
        return kLinkCheckEmpty;
    }
    const std::size_t colon = url.find(u':');
    if (colon == std::u16string_view::npos || colon == 0) {
        return kLinkCheckInvalidValue;
    }
    const std::u16string form = BrowserForm(url);
    for (std::u16string_view textData : {u"data:text", u"data:;base64", u"data:;charset", u"data:,"}) {
        if (StartsWith(form, textData)) {
            return kLinkCheckInvalidValue;
        }
    }
    const std::size_t formColon = form.find(u':');
    if (std::u16string_view(form).substr(0, formColon).find(u"script") != std::u16string_view::npos) {
        return kLinkCheckInvalidValue;
    }
    return kLinkCheckValid;
}

CString GetLinkCheckResultText(int code)
{
    static const char16_t* const kTexts[] = {u"OK",       u"can't be empty", u"too short",        u"too long",
                                             u"too many", u"has invalid characters", u"has invalid value"};
    if (code >= 0 && code < static_cast<int>(std::size(kTexts))) {
        return kTexts[code];
    }
    CString text;
    text.Format(u"code: %d", code);
    return text;
}

bool IsScriptCapableUrl(std::u16string_view url)
{
    const std::u16string form = BrowserForm(url);
    const std::size_t colon = form.find(u':');
    const std::u16string_view scheme = std::u16string_view(form).substr(0, colon);
    for (std::size_t at = scheme.find(u'&'); at != std::u16string_view::npos; at = scheme.find(u'&', at + 1)) {
        if (IsCharacterReferenceAt(scheme, at)) {
            return true;
        }
    }
    if (colon == std::u16string::npos) {
        return false;  // a relative address
    }
    if (scheme.find(u"script") != std::u16string_view::npos) {
        return true;
    }
    if (scheme == u"data") {
        return !StartsWith(form, u"data:image/") || StartsWith(form, u"data:image/svg");
    }
    return false;
}
