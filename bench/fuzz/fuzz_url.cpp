// Fuzz target of URL cracking, creation, escaping and query handling.
//
// Runs the input (read as UTF-8) through every URL function. Besides
// crashes and sanitizer reports, it checks that a cracked URL, created again
// from its components, names the same scheme, host and port: no user,
// password, path or query text can move the authority.

#include "qbclient/core/net/Url.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const CString text{std::string_view(bytes)};

    // A NUL is escaped but never unescaped, and the UTF-8 encoder writes the
    // non-characters U+FFFE and U+FFFF as "?", so texts holding them do not
    // come back as they were; the round trips are checked without them.
    const bool lossy = bytes.find('\0') != std::string::npos || text.Find(u'\uFFFE') >= 0 ||
                        text.Find(u'\uFFFF') >= 0;

    CUrlComponents components;
    if (CrackUrl(text, components)) {
        CUrlComponents rebuilt = components;
        BuildQueryFromParams(rebuilt);
        CString created;
        if (!lossy && CreateUrl(rebuilt, created)) {
            CUrlComponents again;
            if (!CrackUrl(created, again) || again.host != components.host ||
                again.schemeKind != components.schemeKind || again.port != components.port ||
                again.queryParams != components.queryParams)
                std::abort();
        }
        CString schemeAndHost;
        GetUrlSchemeAndHost(text, schemeAndHost);
    }
    CrackUrlPathAndQuery(text, components);

    CUrlQueryMap params;
    ParseQueryString(text, params);
    CString escaped = text;
    // An escaped component unescapes to itself.
    if (UrlEscape(escaped, URL_ESCAPE_MODE_COMPONENT) && !lossy && GetUrlUnescaped(escaped) != text)
        std::abort();
    GetUrlEscaped(text, URL_ESCAPE_MODE_DEFAULT);
    GetUrlUnescaped(text);

    CString canonical = text;
    CanonicalizeUrl(canonical);
    CString combined;
    CombineUrl(combined, u"https://host.example/a/b/c?q#f", text);
    CombineUrl(combined, text, u"../x?y#z");

    CString scheme;
    GetUrlScheme(text, scheme);
    PathFromFileUrl(text);
    GetPercentDecodedUtf8(text);
    FormUrlDecode(bytes);
    GetUrlForLog(text);

    CString appended = text;
    AppendUrlQueryParam(appended, u"name", text, true);
    return 0;
}
