#include "qbclient/core/net/Url.h"

#include <gtest/gtest.h>

namespace {

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

TEST(UrlTest, ParseQueryString)
{
    CUrlQueryMap params;
    ParseQueryString(u"?a=1&&b=2=3&c", params);
    EXPECT_EQ(params, (CUrlQueryMap{{u"a", u"1"}, {u"b", u"2=3"}, {u"c", u""}}));
    ParseQueryString(u"a=1&a=2", params);
    EXPECT_EQ(params, (CUrlQueryMap{{u"a", u"2"}}));
    ParseQueryString(u"x=%26", params);
    EXPECT_EQ(params, (CUrlQueryMap{{u"x", u"%26"}}));  // taken as it stands
    ParseQueryString(u"", params);
    EXPECT_TRUE(params.empty());
}

TEST(UrlTest, CrackUrl)
{
    struct Row {
        const char16_t* url;
        int kind;
        const char16_t* scheme;
        const char16_t* host;
        WORD port;
        const char16_t* user;
        const char16_t* password;
        const char16_t* path;
        const char16_t* extra;
        CUrlQueryMap query;
    };
    const Row rows[] = {
        {u"https://user%40x:p%3Aw@Host.example:8443/a%20b?q=1%262&r=%3D#frag", INTERNET_SCHEME_HTTPS, u"https",
         u"Host.example", 8443, u"user@x", u"p:w", u"/a b", u"?q=1&2&r==#frag", {{u"q", u"1&2"}, {u"r", u"="}}},
        // An escaped "@" or "/" in the authority never moves the host.
        {u"https://trusted.com%40evil.com/", INTERNET_SCHEME_HTTPS, u"https", u"trusted.com%40evil.com", 443, u"",
         u"", u"/", u"", {}},
        {u"https://trusted.com%2F@evil.com/", INTERNET_SCHEME_HTTPS, u"https", u"evil.com", 443, u"trusted.com/",
         u"", u"/", u"", {}},
        {u"http://h/a%2Fb%3Fc", INTERNET_SCHEME_HTTP, u"http", u"h", 80, u"", u"", u"/a/b?c", u"", {}},
        {u"http://[::1]:99", INTERNET_SCHEME_HTTP, u"http", u"[::1]", 99, u"", u"", u"", u"", {}},
        {u"mailto:someone@example.com", INTERNET_SCHEME_MAILTO, u"mailto", u"", 0, u"", u"", u"someone@example.com",
         u"", {}},
        {u"quillbox://view/note?guid=1", INTERNET_SCHEME_UNKNOWN, u"quillbox", u"view", 0, u"", u"", u"/note",
         u"?guid=1", {{u"guid", u"1"}}},
    };
    for (const Row& row : rows) {
        CUrlComponents c;
        ASSERT_TRUE(CrackUrl(row.url, c)) << Utf8(row.url);
        EXPECT_EQ(c.schemeKind, row.kind) << Utf8(row.url);
        EXPECT_EQ(c.scheme, row.scheme);
        EXPECT_EQ(c.host, row.host) << Utf8(row.url);
        EXPECT_EQ(c.port, row.port) << Utf8(row.url);
        EXPECT_EQ(c.user, row.user) << Utf8(row.url);
        EXPECT_EQ(c.password, row.password);
        EXPECT_EQ(c.path, row.path) << Utf8(row.url);
        EXPECT_EQ(c.extra, row.extra) << Utf8(row.url);
        EXPECT_EQ(c.queryParams, row.query) << Utf8(row.url);
    }

    const CString tooLongHost = CString(u"http://") + CString(u'h', 256) + u"/";
    for (const CString& bad : {CString(u"no scheme here"), CString(u"http://host:99999/"), CString(u"http://host:0/"), CString(u"http://host:8x/"),
                               CString(u"http:///path"), CString(u"http://[::1/"), tooLongHost}) {
        CUrlComponents c;
        c.host = u"stale";
        EXPECT_FALSE(CrackUrl(bad, c)) << Utf8(bad);
        EXPECT_TRUE(c.host.IsEmpty());
    }
}

TEST(UrlTest, CrackUrlPathAndQueryTouchesOnlyPathAndQuery)
{
    CUrlComponents c;
    c.host = u"kept";
    ASSERT_TRUE(CrackUrlPathAndQuery(u"https://h/a%20b?x=1%262", c));
    EXPECT_EQ(c.host, u"kept");
    EXPECT_EQ(c.path, u"/a%20b");
    EXPECT_EQ(c.extra, u"?x=1%262");
    EXPECT_EQ(c.queryParams, (CUrlQueryMap{{u"x", u"1%262"}}));

    // The map is read from the extra as it stands, fragment and all.
    ASSERT_TRUE(CrackUrlPathAndQuery(u"https://h/p?a=%20&b=2#top", c));
    EXPECT_EQ(c.extra, u"?a=%20&b=2#top");
    EXPECT_EQ(c.queryParams, (CUrlQueryMap{{u"a", u"%20"}, {u"b", u"2#top"}}));
    BuildQueryFromParams(c);
    EXPECT_EQ(c.extra, u"?a=%20&b=2#top");
}

TEST(UrlTest, ACrackedQueryIsRebuiltAsItStoodWhereNothingChanged)
{
    const struct {
        const char16_t* url;
        const char16_t* name;
        const char16_t* value;  // the value the map holds after cracking
        const char16_t* extra;  // the rebuilt extra, nothing changed
    } cases[] = {
        {u"https://h/p?q=a+b", u"q", u"a+b", u"?q=a+b"},
        {u"https://h/p?q=a%20b", u"q", u"a b", u"?q=a%20b"},
        {u"https://h/p?q=a%2Bb", u"q", u"a+b", u"?q=a%2Bb"},
        {u"https://h/p?q=a%26b", u"q", u"a&b", u"?q=a%26b"},
        {u"https://h/p?q=1#part%20two", u"q", u"1", u"?q=1#part%20two"},
        {u"https://h/p?q%2B=1", u"q+", u"1", u"?q%2B=1"},
    };
    for (const auto& c : cases) {
        CUrlComponents components;
        ASSERT_TRUE(CrackUrl(c.url, components)) << Utf8(c.url);
        EXPECT_EQ(components.queryParams, (CUrlQueryMap{{c.name, c.value}})) << Utf8(c.url);
        BuildQueryFromParams(components);
        EXPECT_EQ(components.extra, c.extra) << Utf8(c.url);
        CString rebuilt;
        ASSERT_TRUE(CreateUrl(components, rebuilt));
        EXPECT_EQ(rebuilt, c.url);
    }

    // Values set since the cracking are escaped; the untouched pair and the
    // fragment stay as they stood.
    CUrlComponents components;
    ASSERT_TRUE(CrackUrl(u"https://h/p?a=x+y&b=1#f", components));
    components.queryParams[u"b"] = u"1+1";
    components.queryParams[u"c"] = u"n&m";
    BuildQueryFromParams(components);
    EXPECT_EQ(components.extra, u"?a=x+y&b=1%2B1&c=n%26m#f");
}

TEST(UrlTest, QueryBuildersEscapeWhatTheyWrite)
{
    CUrlComponents c;
    c.queryParams = {{u"b", u"2"}, {u"a", u"1"}};
    BuildQueryFromParams(c);
    EXPECT_EQ(c.extra, u"?a=1&b=2");
    c.queryParams = {{u"q", u"a&b=c d"}, {u"n&x", u"\u00e9"}};
    BuildQueryFromParams(c);
    EXPECT_EQ(c.extra, u"?n%26x=%C3%A9&q=a%26b%3Dc%20d");
    c.queryParams.clear();
    BuildQueryFromParams(c);
    EXPECT_TRUE(c.extra.IsEmpty());

    // A cracked query survives a rebuild unchanged in meaning.
    CUrlComponents cracked;
    ASSERT_TRUE(CrackUrl(u"https://h/p?v=1%262%3D3", cracked));
    BuildQueryFromParams(cracked);
    EXPECT_EQ(cracked.extra, u"?v=1%262%3D3");

    const struct {
        const char16_t* url;
        const char16_t* name;
        const char16_t* value;
        bool escape;
        const char16_t* result;
    } appends[] = {
        {u"http://h/p", u"n", u"v", false, u"http://h/p?n=v"},
        {u"http://h/p?x=1", u"n", u"v", false, u"http://h/p?x=1&n=v"},
        {u"http://h/p", u"n", u"x=y", true, u"http://h/p?n=x%3Dy"},
        {u"http://h/p", u"n", u"a b&c", true, u"http://h/p?n=a%20b%26c"},
        {u"http://h/p", u"n&evil", u"pre%20escaped", false, u"http://h/p?n%26evil=pre%20escaped"},
    };
    for (const auto& row : appends) {
        CString url = row.url;
        EXPECT_TRUE(AppendUrlQueryParam(url, row.name, row.value, row.escape));
        EXPECT_EQ(url, row.result);
    }
    CString url = u"http://h/";
    EXPECT_FALSE(AppendUrlQueryParam(url, u"", u"v", true));
    CString empty;
    EXPECT_FALSE(AppendUrlQueryParam(empty, u"n", u"v", true));
    EXPECT_EQ(url, u"http://h/");
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(UrlTest, CreateUrl)
{
    CUrlComponents c;
    c.schemeKind = INTERNET_SCHEME_HTTPS;
    c.host = u"host";
    c.user = u"me@home";
    c.password = u"p:w";
    c.port = 8443;
    c.path = u"/a b?c";
    c.extra = u"?q=1";
    CString url;
    ASSERT_TRUE(CreateUrl(c, url));
    EXPECT_EQ(url, u"https://me%40home:p%3Aw@host:8443/a%20b%3Fc?q=1");

    c.user.Empty();
    c.port = 443;
    ASSERT_TRUE(CreateUrl(c, url));
    EXPECT_EQ(url, u"https://host/a%20b%3Fc?q=1");

    c.host = u"evil.com/x";
    EXPECT_FALSE(CreateUrl(c, url));
    c.host = u"host";
    c.path = CString(u'p', 2100);
    EXPECT_FALSE(CreateUrl(c, url));
}

TEST(UrlTest, EscapingAndUnescaping)
{
    EXPECT_EQ(GetUrlEscaped(u"x=y", URL_ESCAPE_MODE_COMPONENT), u"x%3Dy");
    EXPECT_EQ(GetUrlEscaped(u"a b/c?d#e%f&g+h\u00e9", URL_ESCAPE_MODE_COMPONENT),
              u"a%20b%2Fc%3Fd%23e%25f%26g%2Bh%C3%A9");
    EXPECT_EQ(GetUrlEscaped(u"http://h/a b?c d", URL_ESCAPE_MODE_DEFAULT), u"http://h/a%20b?c d");
    const CString huge(u' ', 1000);
    EXPECT_EQ(GetUrlEscaped(huge, URL_ESCAPE_MODE_COMPONENT), huge);  // 3,000 characters do not fit
    CString text = huge;
    EXPECT_FALSE(UrlEscape(text, URL_ESCAPE_MODE_COMPONENT));
    EXPECT_EQ(text, huge);

    EXPECT_EQ(GetUrlUnescaped(u"a%20b%C3%A9%F0%9F%98%80%FF%00%2"), u"a b\u00e9\U0001F600\u00ff%00%2");
    CString inPlace = u"x%41";
    UnescapeUrlInPlace(inPlace);
    EXPECT_EQ(inPlace, u"xA");

    CString decoded = u"caf%C3%a9";
    EXPECT_TRUE(PercentDecodeUtf8(decoded));
    EXPECT_EQ(decoded, u"caf\u00e9");
    for (const char16_t* invalid : {u"%FF", u"a%00b", u"%C3"}) {
        CString unchanged = invalid;
        EXPECT_FALSE(PercentDecodeUtf8(unchanged));
        EXPECT_EQ(unchanged, invalid);
    }
    EXPECT_EQ(GetPercentDecodedUtf8(u"%E2%82%AC"), u"\u20ac");

    EXPECT_EQ(FormUrlDecode("a+b%41%2"), "a bA");
    EXPECT_EQ(FormUrlDecode("%zz+rest"), "");
    EXPECT_EQ(FormUrlDecode("x%2b%2F"), "x+/");
}

TEST(UrlTest, CanonicalizeAndCombine)
{
    CString url = u"HTTP://h/a/./b/../c d?x y#f g";
    ASSERT_TRUE(CanonicalizeUrl(url));
    EXPECT_EQ(url, u"http://h/a/c%20d?x%20y#f%20g");
    CString relative = u"no/scheme";
    EXPECT_FALSE(CanonicalizeUrl(relative));
    EXPECT_EQ(relative, u"no/scheme");

    const CString base = u"http://a/b/c/d;p?q";
    const struct {
        const char16_t* relative;
        const char16_t* result;
    } rows[] = {
        {u"g", u"http://a/b/c/g"},     {u"./g/", u"http://a/b/c/g/"},  {u"../g", u"http://a/b/g"},
        {u"../../../g", u"http://a/g"}, {u"/./g", u"http://a/g"},      {u"//g", u"http://g"},
        {u"?y", u"http://a/b/c/d;p?y"}, {u"#s", u"http://a/b/c/d;p?q#s"}, {u"", u"http://a/b/c/d;p?q"},
        {u"g h", u"http://a/b/c/g%20h"}, {u"https://x/y/../z", u"https://x/z"},
    };
    for (const auto& row : rows) {
        CString combined;
        ASSERT_TRUE(CombineUrl(combined, base, row.relative)) << Utf8(row.relative);
        EXPECT_EQ(combined, row.result) << Utf8(row.relative);
    }
    CString combined;
    EXPECT_FALSE(CombineUrl(combined, u"relative/base", u"g"));
}

TEST(UrlTest, SchemesHostsAndFilePaths)
{
    CString text;
    ASSERT_TRUE(GetUrlSchemeAndHost(u"https://host.example:8443/p?q", text));
    EXPECT_EQ(text, u"https://host.example");
    EXPECT_FALSE(GetUrlSchemeAndHost(u"nothing", text));

    ASSERT_TRUE(GetUrlScheme(u"https://x/", text));
    EXPECT_EQ(text, u"https");
    EXPECT_FALSE(GetUrlScheme(u"%68ttps://x/", text));
    EXPECT_FALSE(GetUrlScheme(u"javascript%3Aalert(1)", text));

    EXPECT_EQ(PathFromFileUrl(u"file:///home/a%20b/c.txt"), u"/home/a b/c.txt");
    EXPECT_EQ(PathFromFileUrl(u"file://localhost/tmp/x"), u"/tmp/x");
    EXPECT_EQ(PathFromFileUrl(u"file://server/share/x"), u"");
    EXPECT_EQ(PathFromFileUrl(u"https://h/x"), u"");
    EXPECT_EQ(PathFromFileUrl(CString(u"file:///") + CString(u'a', 300)), u"");

    EXPECT_EQ(GetUrlForLog(u"https://user:pw@host:1/p/a?token=secret#f"), u"https://host:1/p/a");
    EXPECT_EQ(GetUrlForLog(u"not a url"), u"");
}

}  // namespace
