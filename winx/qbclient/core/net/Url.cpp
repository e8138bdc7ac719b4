#include "qbclient/core/net/Url.h"

#include "qbclient/core/encoding/Utf8.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

using View = std::u16string_view;

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsAsciiAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool IsEscapeAt(View text, size_t i)
{
    return i + 2 < text.size() && text[i] == u'%' && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0;
}

CString LowerAscii(View text)
{
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return CString(std::move(out));
}

// ---------------------------------------------------------------------------
// Escaping

enum class EscapeSet {
    Unsafe,     // what may never stand literally in a URL
    PathPart,   // Unsafe, plus what would end a path ("?", "#")
    Component,  // everything but unreserved characters and a few harmless marks
    Userinfo,   // Component, keeping nothing that could end the authority
};

bool MustEscape(char16_t c, EscapeSet set)
{
    if (c <= 0x20 || c >= 0x7F)
        return true;
    if (std::strchr("\"<>\\^`{|}", static_cast<char>(c)))
        return true;
    switch (set) {
    case EscapeSet::Unsafe:
        return false;
    case EscapeSet::PathPart:
        return c == u'?' || c == u'#';
    case EscapeSet::Component:
        return std::strchr("#%&+/=?[]", static_cast<char>(c)) != nullptr;
    case EscapeSet::Userinfo:
        return std::strchr("#%&+/=?[]:@;", static_cast<char>(c)) != nullptr;
    }
    return false;
}

void AppendEscaped(std::u16string& out, View text, EscapeSet set)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!MustEscape(c, set)) {
            out += c;
            continue;
        }
        char bytes[4];
        UINT used = 1;
        const UINT count = EncodeUtf8Char(text.data() + i, static_cast<UINT>(text.size() - i), used, bytes);
        for (UINT b = 0; b < count; ++b) {
            const auto byte = static_cast<unsigned char>(bytes[b]);
            out += u'%';
            out += static_cast<char16_t>(kHexDigits[byte >> 4]);
            out += static_cast<char16_t>(kHexDigits[byte & 0x0F]);
        }
        i += used - 1;
    }
}

// Decodes %XX escapes: runs of escaped bytes are read as UTF-8 where they
// form it, other bytes stand for themselves; "%00" stays as it is.
std::u16string Unescaped(View text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (!IsEscapeAt(text, i) || (text[i + 1] == u'0' && text[i + 2] == u'0')) {
            out += text[i++];
            continue;
        }
        std::string bytes;
        while (IsEscapeAt(text, i) && !(text[i + 1] == u'0' && text[i + 2] == u'0')) {
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 3;
        }
        size_t b = 0;
        while (b < bytes.size()) {
            UINT codePoint = 0;
            const UINT used = DecodeUtf8Char(bytes.data() + b, static_cast<UINT>(bytes.size() - b), codePoint);
            if (used == 0 || codePoint > 0x10FFFF) {
                out += static_cast<char16_t>(static_cast<unsigned char>(bytes[b]));
                ++b;
                continue;
            }
            if (codePoint >= 0x10000) {
                codePoint -= 0x10000;
                out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
                out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
            } else {
                out += static_cast<char16_t>(codePoint);
            }
            b += used;
        }
    }
    return out;
}

bool Fits(size_t length, int room)
{
    return length < static_cast<size_t>(room);
}

// ---------------------------------------------------------------------------
// Splitting

// The generic parts of a URL reference.
struct UriParts {
    View scheme;  // empty for a relative reference
    bool hasAuthority = false;
    View authority;
    View path;
    bool hasQuery = false;
    View query;
    bool hasFragment = false;
    View fragment;
};

// The length of a scheme at the start of the text, 0 when there is none.
size_t SchemeLength(View text)
{
    if (text.empty() || !IsAsciiAlpha(text[0]))
        return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u':')
            return i;
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return 0;
    }
    return 0;
}

UriParts SplitReference(View text)
{
    UriParts parts;
    if (const size_t length = SchemeLength(text)) {
        parts.scheme = text.substr(0, length);
        text.remove_prefix(length + 1);
    }
    if (text.substr(0, 2) == u"//") {
        text.remove_prefix(2);
        const size_t end = text.find_first_of(u"/?#");
        parts.hasAuthority = true;
        parts.authority = text.substr(0, end);
        text = end == View::npos ? View() : text.substr(end);
    }
    const size_t hash = text.find(u'#');
    if (hash != View::npos) {
        parts.hasFragment = true;
        parts.fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    const size_t question = text.find(u'?');
    if (question != View::npos) {
        parts.hasQuery = true;
        parts.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    parts.path = text;
    return parts;
}

int SchemeKind(View scheme)
{
    static const struct {
        const char16_t* name;
        int kind;
    } kSchemes[] = {
        {u"ftp", INTERNET_SCHEME_FTP},       {u"gopher", INTERNET_SCHEME_GOPHER},
        {u"http", INTERNET_SCHEME_HTTP},     {u"https", INTERNET_SCHEME_HTTPS},
        {u"file", INTERNET_SCHEME_FILE},     {u"news", INTERNET_SCHEME_NEWS},
        {u"mailto", INTERNET_SCHEME_MAILTO}, {u"socks", INTERNET_SCHEME_SOCKS},
        {u"javascript", INTERNET_SCHEME_JAVASCRIPT}, {u"vbscript", INTERNET_SCHEME_VBSCRIPT},
        {u"res", INTERNET_SCHEME_RES},
    };
    const CString lower = LowerAscii(scheme);
    for (const auto& entry : kSchemes) {
        if (lower == entry.name)
            return entry.kind;
    }
    return INTERNET_SCHEME_UNKNOWN;
}

const char16_t* SchemeName(int kind)
{
    switch (kind) {
    case INTERNET_SCHEME_FTP: return u"ftp";
    case INTERNET_SCHEME_GOPHER: return u"gopher";
    case INTERNET_SCHEME_HTTP: return u"http";
    case INTERNET_SCHEME_HTTPS: return u"https";
    case INTERNET_SCHEME_FILE: return u"file";
    case INTERNET_SCHEME_NEWS: return u"news";
    case INTERNET_SCHEME_MAILTO: return u"mailto";
    case INTERNET_SCHEME_SOCKS: return u"socks";
    case INTERNET_SCHEME_JAVASCRIPT: return u"javascript";
    case INTERNET_SCHEME_VBSCRIPT: return u"vbscript";
    case INTERNET_SCHEME_RES: return u"res";
    default: return u"";
    }
}

WORD DefaultPort(int kind)
{
    switch (kind) {
    case INTERNET_SCHEME_HTTP: return 80;
    case INTERNET_SCHEME_HTTPS: return 443;
    case INTERNET_SCHEME_FTP: return 21;
    case INTERNET_SCHEME_GOPHER: return 70;
    default: return 0;
    }
}

bool NeedsHost(int kind)
{
    return kind == INTERNET_SCHEME_HTTP || kind == INTERNET_SCHEME_HTTPS || kind == INTERNET_SCHEME_FTP ||
           kind == INTERNET_SCHEME_GOPHER;
}

// A URL split into the fields of CUrlComponents, nothing unescaped.
struct RawUrl {
    int kind = INTERNET_SCHEME_UNKNOWN;
    View scheme, user, password, host, path;
    View extra;  // from the "?" or "#" to the end
    WORD port = 0;
};

bool SplitUrl(View url, RawUrl& raw)
{
    const size_t schemeLength = SchemeLength(url);
    if (schemeLength == 0)
        return false;
    raw = RawUrl();
    raw.scheme = url.substr(0, schemeLength);
    raw.kind = SchemeKind(raw.scheme);
    const UriParts parts = SplitReference(url);

    const size_t extraStart = url.find_first_of(u"?#", schemeLength);
    raw.extra = extraStart == View::npos ? View() : url.substr(extraStart);
    raw.path = parts.path;

    if (parts.hasAuthority) {
        View hostPort = parts.authority;
        const size_t at = hostPort.rfind(u'@');
        if (at != View::npos) {
            const View userinfo = hostPort.substr(0, at);
            const size_t colon = userinfo.find(u':');
            raw.user = userinfo.substr(0, colon);
            if (colon != View::npos)
                raw.password = userinfo.substr(colon + 1);
            hostPort = hostPort.substr(at + 1);
        }
        View portText;
        bool hasPort = false;
        if (!hostPort.empty() && hostPort[0] == u'[') {
            const size_t close = hostPort.find(u']');
            if (close == View::npos)
                return false;
            raw.host = hostPort.substr(0, close + 1);
            const View rest = hostPort.substr(close + 1);
            if (!rest.empty()) {
                if (rest[0] != u':')
                    return false;
                hasPort = true;
                portText = rest.substr(1);
            }
        } else {
            const size_t colon = hostPort.find(u':');
            raw.host = hostPort.substr(0, colon);
            if (colon != View::npos) {
                hasPort = true;
                portText = hostPort.substr(colon + 1);
            }
        }
        raw.port = DefaultPort(raw.kind);
        if (hasPort && !portText.empty()) {
            if (portText.size() > 5)
                return false;
            unsigned value = 0;
            for (char16_t c : portText) {
                if (!IsAsciiDigit(c))
                    return false;
                value = value * 10 + (c - u'0');
            }
            if (value == 0 || value > 65535)
                return false;
            raw.port = static_cast<WORD>(value);
        }
    }
    if (NeedsHost(raw.kind) && raw.host.empty())
        return false;
    return Fits(raw.scheme.size(), kUrlSchemeChars) && Fits(raw.host.size(), kUrlHostChars);
}

// The query map of an extra: split as it stands, then each name and value
// unescaped. The cracked query remembers each pair as it stood, and the
// fragment.
void FillUnescapedQuery(View extra, CUrlQueryMap& params, CCrackedQuery& cracked)
{
    const size_t hash = extra.find(u'#');
    cracked.fragment = hash == View::npos ? CString() : CString(extra.substr(hash));
    extra = extra.substr(0, hash);
    CUrlQueryMap raw;
    ParseQueryString(CString(extra), raw);
    params.clear();
    cracked.pairs.clear();
    for (const auto& [name, value] : raw) {
        const CString unescapedName(Unescaped(name.View()));
        const CString unescapedValue(Unescaped(value.View()));
        params[unescapedName] = unescapedValue;
        cracked.pairs[unescapedName] = {name, value, unescapedValue};
    }
}

// Removes "." and ".." segments (RFC 3986, 5.2.4).
std::u16string RemoveDotSegments(View input)
{
    std::u16string output;
    while (!input.empty()) {
        if (input.substr(0, 3) == u"../") {
            input.remove_prefix(3);
        } else if (input.substr(0, 2) == u"./") {
            input.remove_prefix(2);
        } else if (input.substr(0, 3) == u"/./") {
            input.remove_prefix(2);
        } else if (input == u"/.") {
            input = u"/";
        } else if (input.substr(0, 4) == u"/../" || input == u"/..") {
            input = input.size() == 3 ? View(u"/") : input.substr(3);
            const size_t slash = output.rfind(u'/');
            output.erase(slash == std::u16string::npos ? 0 : slash);
        } else if (input == u"." || input == u"..") {
            input = View();
        } else {
            const size_t next = input.find(u'/', input[0] == u'/' ? 1 : 0);
            output += input.substr(0, next);
            input = next == View::npos ? View() : input.substr(next);
        }
    }
    return output;
}

std::u16string Recompose(View scheme, bool hasAuthority, View authority, View path, bool hasQuery, View query,
                         bool hasFragment, View fragment)
{
    std::u16string out;
    if (!scheme.empty()) {
        out += LowerAscii(scheme).View();
        out += u':';
    }
    if (hasAuthority) {
        out += u"//";
        out += authority;
    }
    AppendEscaped(out, path, EscapeSet::PathPart);
    if (hasQuery) {
        out += u'?';
        AppendEscaped(out, query, EscapeSet::Unsafe);
    }
    if (hasFragment) {
        out += u'#';
        AppendEscaped(out, fragment, EscapeSet::Unsafe);
    }
    return out;
}

void EmptyTexts(CUrlComponents& components)
{
    components.scheme.Empty();
    components.host.Empty();
    components.user.Empty();
    components.password.Empty();
    components.path.Empty();
    components.extra.Empty();
}

}  // namespace

// ---------------------------------------------------------------------------

bool CrackUrl(const CString& url, CUrlComponents& components)
{
    components.queryParams.clear();
    components.cracked = CCrackedQuery();
    RawUrl raw;
    if (!SplitUrl(url.View(), raw)) {
        EmptyTexts(components);
        return false;
    }
    // The buffers hold the unescaped texts.
    std::u16string user = Unescaped(raw.user);
    std::u16string password = Unescaped(raw.password);
    std::u16string path = Unescaped(raw.path);
    std::u16string extra = Unescaped(raw.extra);
    if (!Fits(user.size(), kUrlUserChars) || !Fits(password.size(), kUrlPasswordChars) ||
        !Fits(path.size(), kUrlPathChars) || !Fits(extra.size(), kUrlExtraChars)) {
        EmptyTexts(components);
        return false;
    }
    components.schemeKind = raw.kind;
    components.scheme = CString(raw.scheme);
    components.host = CString(raw.host);
    components.user = CString(std::move(user));
    components.password = CString(std::move(password));
    components.path = CString(std::move(path));
    components.extra = CString(std::move(extra));
    components.port = raw.port;
    FillUnescapedQuery(raw.extra, components.queryParams, components.cracked);
    return true;
}

bool CrackUrlPathAndQuery(const CString& url, CUrlComponents& components)
{
    RawUrl raw;
    if (!SplitUrl(url.View(), raw) || !Fits(raw.path.size(), kUrlPathChars) || !Fits(raw.extra.size(), kUrlExtraChars))
        return false;
    components.path = CString(raw.path);
    components.extra = CString(raw.extra);
    // The map is read from the extra as it stands: its names and values are
    // already what they were in the URL, fragment and all, so the cracked
    // query holds them unchanged and no separate fragment.
    ParseQueryString(components.extra, components.queryParams);
    components.cracked = CCrackedQuery();
    for (const auto& [name, value] : components.queryParams)
        components.cracked.pairs[name] = {name, value, value};
    return true;
}

void ParseQueryString(const CString& text, CUrlQueryMap& params)
{
    params.clear();
    View rest = text.View();
    if (!rest.empty() && rest[0] == u'?')
        rest.remove_prefix(1);
    while (!rest.empty()) {
        const size_t amp = rest.find(u'&');
        const View piece = rest.substr(0, amp);
        rest = amp == View::npos ? View() : rest.substr(amp + 1);
        if (piece.empty())
            continue;
        const size_t equals = piece.find(u'=');
        if (equals == View::npos)
            params[CString(piece)] = CString();
        else
            params[CString(piece.substr(0, equals))] = CString(piece.substr(equals + 1));
    }
}

void BuildQueryFromParams(CUrlComponents& components)
{
    std::u16string extra;
    for (const auto& [name, value] : components.queryParams) {
        extra += extra.empty() ? u'?' : u'&';
        const auto cracked = components.cracked.pairs.find(name);
        if (cracked != components.cracked.pairs.end() && cracked->second.mappedValue == value) {
            extra += cracked->second.rawName.View();
            extra += u'=';
            extra += cracked->second.rawValue.View();
            continue;
        }
        AppendEscaped(extra, name.View(), EscapeSet::Component);
        extra += u'=';
        AppendEscaped(extra, value.View(), EscapeSet::Component);
    }
    extra += components.cracked.fragment.View();
    components.extra = CString(std::move(extra));
}

bool CreateUrl(const CUrlComponents& components, CString& url)
{
    const int kind = components.schemeKind != INTERNET_SCHEME_UNKNOWN ? components.schemeKind
                                                                      : SchemeKind(components.scheme.View());
    const CString scheme = !components.scheme.IsEmpty() ? components.scheme : CString(SchemeName(kind));
    if (scheme.IsEmpty() || SchemeLength((scheme + u":").View()) != static_cast<size_t>(scheme.GetLength()))
        return false;
    // A host is a name or a bracketed IPv6 address; nothing in it may end
    // the authority or be read as a port.
    const View host = components.host.View();
    const bool bracketed = host.size() >= 2 && host.front() == u'[' && host.back() == u']';
    const View hostName = bracketed ? host.substr(1, host.size() - 2) : host;
    for (char16_t c : hostName) {
        if (c <= 0x20 || c == 0x7F || (c < 0x80 && std::strchr("/?#@\\[]", static_cast<char>(c))))
            return false;
        if (c == u':' && !bracketed)
            return false;
    }

    std::u16string out = scheme.Str() + u":";
    // A path that starts with "//" would be read as an authority unless an
    // (empty) authority stands before it.
    const bool explicitPort = components.port != 0 && components.port != DefaultPort(kind);
    const bool hasAuthority = NeedsHost(kind) || kind == INTERNET_SCHEME_FILE || !components.host.IsEmpty() ||
                              !components.user.IsEmpty() || explicitPort ||
                              components.path.View().substr(0, 2) == u"//";
    if (hasAuthority) {
        out += u"//";
        if (!components.user.IsEmpty()) {
            AppendEscaped(out, components.user.View(), EscapeSet::Userinfo);
            if (!components.password.IsEmpty()) {
                out += u':';
                AppendEscaped(out, components.password.View(), EscapeSet::Userinfo);
            }
            out += u'@';
        }
        out += components.host.View();
        if (explicitPort) {
            out += u':';
            for (char digit : std::to_string(components.port))
                out += static_cast<char16_t>(digit);
        }
        if (!components.path.IsEmpty() && components.path[0] != u'/')
            out += u'/';
    }
    AppendEscaped(out, components.path.View(), EscapeSet::PathPart);
    AppendEscaped(out, components.extra.View(), EscapeSet::Unsafe);
    if (!Fits(out.size(), kUrlCreateChars))
        return false;
    url = CString(std::move(out));
    return true;
}

bool AppendUrlQueryParam(CString& url, const CString& name, const CString& value, bool escapeValue)
{
    if (url.IsEmpty() || name.IsEmpty())
        return false;
    std::u16string tail(url.Find(u'?') >= 0 ? u"&" : u"?");
    AppendEscaped(tail, name.View(), EscapeSet::Component);
    tail += u'=';
    if (escapeValue)
        AppendEscaped(tail, value.View(), EscapeSet::Component);
    else
        tail += value.View();
    url += CString(std::move(tail));
    return true;
}

bool UrlEscape(CString& text, int mode)
{
    std::u16string out;
    if (mode == URL_ESCAPE_MODE_COMPONENT) {
        AppendEscaped(out, text.View(), EscapeSet::Component);
    } else {
        const View whole = text.View();
        const size_t end = whole.find_first_of(u"?#");
        AppendEscaped(out, whole.substr(0, end), EscapeSet::Unsafe);
        if (end != View::npos)
            out += whole.substr(end);
    }
    if (!Fits(out.size(), kUrlShellChars))
        return false;
    text = CString(std::move(out));
    return true;
}

CString GetUrlEscaped(const CString& text, int mode)
{
    CString copy(text);
    UrlEscape(copy, mode);
    return copy;
}

CString GetUrlUnescaped(const CString& text)
{
    std::u16string out = Unescaped(text.View());
    return Fits(out.size(), kUrlShellChars) ? CString(std::move(out)) : text;
}

void UnescapeUrlInPlace(CString& text)
{
    text = GetUrlUnescaped(text);
}

bool CanonicalizeUrl(CString& url)
{
    const UriParts parts = SplitReference(url.View());
    if (parts.scheme.empty())
        return false;
    const std::u16string path = parts.hasAuthority || (!parts.path.empty() && parts.path[0] == u'/')
                                    ? RemoveDotSegments(parts.path)
                                    : std::u16string(parts.path);
    std::u16string out = Recompose(parts.scheme, parts.hasAuthority, parts.authority, path, parts.hasQuery,
                                   parts.query, parts.hasFragment, parts.fragment);
    if (!Fits(out.size(), kUrlShellChars))
        return false;
    url = CString(std::move(out));
    return true;
}

bool CombineUrl(CString& result, const CString& base, const CString& relative)
{
    const UriParts b = SplitReference(base.View());
    const UriParts r = SplitReference(relative.View());
    if (b.scheme.empty())
        return false;

    UriParts t;
    std::u16string path;
    if (!r.scheme.empty()) {
        t = r;
        path = RemoveDotSegments(r.path);
    } else {
        t.scheme = b.scheme;
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            path = RemoveDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
            if (r.path.empty()) {
                path = std::u16string(b.path);
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                if (r.path[0] == u'/') {
                    path = RemoveDotSegments(r.path);
                } else {
                    std::u16string merged;
                    if (b.hasAuthority && b.path.empty()) {
                        merged = u"/";
                    } else {
                        const size_t slash = b.path.rfind(u'/');
                        if (slash != View::npos)
                            merged = std::u16string(b.path.substr(0, slash + 1));
                    }
                    merged += r.path;
                    path = RemoveDotSegments(merged);
                }
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
        }
        t.hasFragment = r.hasFragment;
        t.fragment = r.fragment;
    }
    std::u16string out =
        Recompose(t.scheme, t.hasAuthority, t.authority, path, t.hasQuery, t.query, t.hasFragment, t.fragment);
    if (!Fits(out.size(), kUrlShellChars))
        return false;
    result = CString(std::move(out));
    return true;
}

bool GetUrlSchemeAndHost(const CString& url, CString& schemeAndHost)
{
    schemeAndHost.Empty();
    CUrlComponents components;
    if (!CrackUrl(url, components))
        return false;
    schemeAndHost = components.scheme + u"://" + components.host;
    return !schemeAndHost.IsEmpty();
}

bool GetUrlScheme(const CString& url, CString& scheme)
{
    const size_t length = SchemeLength(url.View());
    scheme = CString(url.View().substr(0, length));
    return length > 0 && Fits(length, kUrlSchemeChars);
}

CString PathFromFileUrl(const CString& url)
{
    const UriParts parts = SplitReference(url.View());
    if (LowerAscii(parts.scheme) != u"file")
        return CString();
    if (parts.hasAuthority && !parts.authority.empty() && LowerAscii(parts.authority) != u"localhost")
        return CString();
    if (parts.path.empty() || parts.path[0] != u'/')
        return CString();
    std::u16string path = Unescaped(parts.path);
    if (!Fits(path.size(), kFilePathChars))
        return CString();
    return CString(std::move(path));
}

bool PercentDecodeUtf8(CString& text)
{
    const View in = text.View();
    std::string bytes;
    bytes.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        if (IsEscapeAt(in, i)) {
            bytes += static_cast<char>(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]));
            i += 3;
        } else {
            bytes += static_cast<char>(in[i] & 0xFF);
            ++i;
        }
    }
    if (bytes.find('\0') != std::string::npos)
        return false;
    if (!bytes.empty() && CountUtf8Chars(bytes.data(), static_cast<UINT>(bytes.size())) == 0)
        return false;
    CString decoded;
    AppendUtf8ToString(bytes.data(), static_cast<UINT>(bytes.size()), decoded);
    text = decoded;
    return true;
}

CString GetPercentDecodedUtf8(const CString& text)
{
    CString copy(text);
    PercentDecodeUtf8(copy);
    return copy;
}

std::string FormUrlDecode(const std::string& text)
{
    const auto hex = [](char c) { return HexValue(static_cast<unsigned char>(c)); };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size() || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0)
                break;
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

CString GetUrlForLog(const CString& url)
{
    const UriParts parts = SplitReference(url.View());
    if (parts.scheme.empty())
        return CString();
    std::u16string out = LowerAscii(parts.scheme).Str() + u":";
    if (parts.hasAuthority) {
        View hostPort = parts.authority;
        const size_t at = hostPort.rfind(u'@');
        if (at != View::npos)
            hostPort = hostPort.substr(at + 1);
        out += u"//";
        out += hostPort;
    }
    out += parts.path;
    return CString(std::move(out));
}
