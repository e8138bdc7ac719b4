#include "qbclient/markup/UrlCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlCheckTest, ValidateLinkUrl)
{
    const struct {
        const char16_t* url;
        int code;
    } cases[] = {
        {u"", 1},
        {u"no colon", 6},
        {u":starts", 6},
        {u"https://example.org/", 0},
        {u"mailto:a@example.org", 0},
        {u"javascript:alert(1)", 6},
        {u"JavaScript:alert(1)", 6},
        {u"vbscript:x", 6},
        {u"java\tscript:x", 6},
        {u"data:text/html,x", 6},
        {u"DATA:;base64,eA==", 6},
        {u"data:,x", 6},
        {u"data:image/png;base64,AAAA", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidateLinkUrl(c.url), c.code) << CString(c.url).ToUtf8();
    }
}

TEST(UrlCheckTest, ResultTexts)
{
    EXPECT_EQ(GetLinkCheckResultText(0), CString(u"OK"));
    EXPECT_EQ(GetLinkCheckResultText(1), CString(u"can't be empty"));
    EXPECT_EQ(GetLinkCheckResultText(6), CString(u"has invalid value"));
    EXPECT_EQ(GetLinkCheckResultText(7), CString(u"code: 7"));
}

TEST(UrlCheckTest, ScriptCapableUrls)
{
    const struct {
        const char16_t* url;
        bool scriptCapable;
    } cases[] = {
        {u"https://example.org/?a=1&b=2", false},
        {u"#top", false},
        {u"relative/page.html", false},
        {u"0123456789abcdef0123456789abcdef", false},
        {u"data:image/png;base64,AAAA", false},
        {u"javascript:alert(1)", true},
        {u"  \x01JAVASCRIPT:alert(1)", true},
        {u"jav\tas\ncript:alert(1)", true},
        {u"javascri&#112;t:alert(1)", true},
        {u"javascript&colon;alert(1)", true},
        {u"vbscript:x", true},
        {u"data:text/html,<script>x</script>", true},
        {u"data:image/svg+xml,<svg/>", true},
        {u"data:application/xhtml+xml,x", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsScriptCapableUrl(c.url), c.scriptCapable) << CString(c.url).ToUtf8();
    }
}

}  // namespace
