// The paste side of the HTML clipboard format.
#include "qbclient/markup/clipboard/HTMLClipboard.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/markup/HtmlToQbml.h"
#include "qbclient/ui/common/ClipboardGuard.h"

#include <pcre2posix.h>

#include <charconv>
#include <mutex>
#include <string>
#include <string_view>

namespace {

constexpr const char* kHeaderPattern =
    "Version:\\d\\.\\d\\r\\nStartHTML:(\\d+)\\r\\nEndHTML:(\\d+)\\r\\n"
    "(?:StartFragment:(\\d+)\\r\\nEndFragment:(\\d+)\\r\\n)?"
    "(?:StartSelection:(\\d+)\\r\\nEndSelection:(\\d+)\\r\\n)?"
    "(?:SourceURL:(.+)\\r\\n)?";

class CHeaderExpression {
public:
    CHeaderExpression() : m_compiled(regcomp(&m_regex, kHeaderPattern, REG_EXTENDED) == 0) {}
    ~CHeaderExpression()
    {
        if (m_compiled)
            regfree(&m_regex);
    }
    CHeaderExpression(const CHeaderExpression&) = delete;
    CHeaderExpression& operator=(const CHeaderExpression&) = delete;

    // Searches within the `size` bytes only (NULs inside do not end them).
    bool Search(const char* data, size_t size, regmatch_t (&groups)[8]) const
    {
        if (!m_compiled)
            return false;
        groups[0].rm_so = 0;
        groups[0].rm_eo = static_cast<regoff_t>(size);
        return regexec(&m_regex, data, 8, groups, REG_STARTEND) == 0;
    }

private:
    regex_t m_regex{};
    bool m_compiled = false;
};

const CHeaderExpression& HeaderExpression()
{
    static const CHeaderExpression expression;  // a one-time guard of its own
    return expression;
}

// A decimal offset of any length; false when it does not fit a size_t.
bool ReadOffset(const char* data, const regmatch_t& group, size_t& value)
{
    const char* first = data + group.rm_so;
    const char* last = data + group.rm_eo;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

bool StartsWithHtmlDocument(std::string_view html)
{
    if (html.size() > 20 && html.starts_with("<!DOCTYPE HTML "))
        return true;
    if (html.size() <= 12 || html[0] != '<')
        return false;
    const std::string_view tag = html.substr(1, 4);
    for (size_t n = 0; n < 4; ++n) {
        if ((tag[n] | 0x20) != "html"[n])
            return false;
    }
    return html[5] == '>' || html[5] == ' ';
}

void RemoveAll(std::string& text, std::string_view marker)
{
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
        text.erase(at, marker.size());
}

}  // namespace

bool ParseCFHTMLHeader(const BYTE* data, size_t size, size_t& startHtml, size_t& endHtml, CString& sourceUrl)
{
    startHtml = endHtml = 0;
    sourceUrl.Empty();
    if (!data || size == 0)
        return false;
    const auto* text = reinterpret_cast<const char*>(data);
    regmatch_t groups[8] = {};
    if (!HeaderExpression().Search(text, size, groups))
        return false;
    if (!ReadOffset(text, groups[1], startHtml) || !ReadOffset(text, groups[2], endHtml)) {
        startHtml = endHtml = 0;
        return false;
    }
    if (groups[7].rm_so >= 0)
        sourceUrl = CString(std::string_view(text + groups[7].rm_so, static_cast<size_t>(groups[7].rm_eo - groups[7].rm_so)));
    return startHtml > 0 && startHtml < endHtml && endHtml <= size;
}

bool PasteHTMLClipboardData(const BYTE* data, size_t size, CBuffer& out, CMetaList& metas, CString& sourceUrl)
{
    size_t startHtml = 0;
    size_t endHtml = 0;
    if (!ParseCFHTMLHeader(data, size, startHtml, endHtml, sourceUrl))
        return false;
    std::string_view html(reinterpret_cast<const char*>(data) + startHtml, endHtml - startHtml);
    html.remove_prefix(std::min(html.find_first_not_of("\r\n\t "), html.size()));
    if (!StartsWithHtmlDocument(html))
        return false;
    std::string document(html);
    RemoveAll(document, "<!--StartFragment-->\r\n");
    RemoveAll(document, "<!--EndFragment-->\r\n");
    // Safari wraps a copy in a styled span; as a span it would swallow the
    // structure of the page, so it is made an element the converter drops.
    constexpr std::string_view kAppleWrapper = "<html>\r\n<body>\r\n<span class=\"Apple-style-span\" style=\"";
    if (document.starts_with(kAppleWrapper))
        document[std::string_view("<html>\r\n<body>\r\n<").size()] = 'x';

    CString baseUrl;
    if (!sourceUrl.IsEmpty())
        GetUrlSchemeAndHost(sourceUrl, baseUrl);
    CHTMLToBufRef stream(out);
    CHTMLConvertor convertor(&stream, nullptr);
    if (!convertor.Convert(document.data(), static_cast<int>(document.size()), baseUrl, 0))
        return false;
    metas.insert(metas.end(), convertor.GetMetas().begin(), convertor.GetMetas().end());
    return !out.IsEmpty();
}

bool PasteHTMLClipboard(CBuffer& out, CMetaList& metas, CString& sourceUrl, const CClipboardSnapshot& snapshot)
{
    const BYTE* data = nullptr;
    UINT size = 0;
    if (!CF_HTML || !snapshot.GetFormatData(CF_HTML, data, size))
        return false;
    return PasteHTMLClipboardData(data, size, out, metas, sourceUrl);
}
