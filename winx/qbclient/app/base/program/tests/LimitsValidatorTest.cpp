#include "qbclient/app/base/program/LimitsValidator.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

CString Repeat(char16_t ch, int count)
{
    return CString(ch, count);
}

TEST(LimitsValidatorTest, NamedChecksFollowTheServiceLimits)
{
    using Check = std::function<int(const CString&)>;
    struct Case {
        const char* what;
        Check check;
        CString text;
        int expected;
    };
    const Case cases[] = {
        {"empty tag", CLimitsValidator::ValidateTagName, u"", LIMITS_EMPTY},
        {"tag with comma", CLimitsValidator::ValidateTagName, u"a,b", LIMITS_INVALID_CHARACTERS},
        {"long tag", CLimitsValidator::ValidateTagName, Repeat(u'a', 101), LIMITS_TOO_LONG},
        {"tag", CLimitsValidator::ValidateTagName, u"Reisen 2024", LIMITS_VALID},
        {"empty password", CLimitsValidator::ValidatePassword, u"", LIMITS_TOO_SHORT},
        {"short password", CLimitsValidator::ValidatePassword, u"abcde", LIMITS_TOO_SHORT},
        {"long password", CLimitsValidator::ValidatePassword, Repeat(u'a', 65), LIMITS_TOO_LONG},
        {"password", CLimitsValidator::ValidatePassword, u"s3cret[x]\\y", LIMITS_VALID},
        {"notebook with leading space", CLimitsValidator::ValidateNotebookName, u" Work", LIMITS_INVALID_CHARACTERS},
        {"notebook of one letter", CLimitsValidator::ValidateNotebookName, u"W", LIMITS_VALID},
        {"notebook with line break", CLimitsValidator::ValidateNotebookName, u"Wo\nrk", LIMITS_INVALID_CHARACTERS},
        {"notebook in Chinese", CLimitsValidator::ValidateNotebookName, u"工作 笔记", LIMITS_VALID},
        {"publishing uri ..", CLimitsValidator::ValidatePublishingUri, u"..", LIMITS_INVALID_VALUE},
        {"publishing uri .", CLimitsValidator::ValidatePublishingUri, u".", LIMITS_INVALID_VALUE},
        {"publishing uri", CLimitsValidator::ValidatePublishingUri, u"my-notes", LIMITS_VALID},
        {"empty stack", CLimitsValidator::ValidateNotebookStack, u"", LIMITS_VALID},
        {"stack with trailing space", CLimitsValidator::ValidateNotebookStack, u"Stack ", LIMITS_INVALID_CHARACTERS},
        {"e-mail", CLimitsValidator::ValidateEmail, u"ann@example.com", LIMITS_VALID},
        {"e-mail without domain", CLimitsValidator::ValidateEmail, u"ann@example", LIMITS_INVALID_CHARACTERS},
        {"short e-mail", CLimitsValidator::ValidateEmail, u"a@b.c", LIMITS_TOO_SHORT},
        {"user name", CLimitsValidator::ValidateUsername, u"ann_1", LIMITS_VALID},
        {"user name in capitals", CLimitsValidator::ValidateUsername, u"Ann", LIMITS_INVALID_CHARACTERS},
        {"groupspace of 31", CLimitsValidator::ValidateGroupspaceName, Repeat(u'g', 31), LIMITS_TOO_LONG},
        {"empty query", CLimitsValidator::ValidateSearchQuery, u"", LIMITS_VALID},
        {"query with tab", CLimitsValidator::ValidateSearchQuery, u"tag:a\tb", LIMITS_INVALID_CHARACTERS},
        {"workspace description", CLimitsValidator::ValidateWorkspaceDescription, Repeat(u'd', 301), LIMITS_TOO_LONG},
        {"empty description", CLimitsValidator::ValidateWorkspaceDescription, u"", LIMITS_VALID},
        {"mobile number", CLimitsValidator::ValidateMobileNumber, u"13812345678", LIMITS_VALID},
        {"mobile number 170", CLimitsValidator::ValidateMobileNumber, u"17012345678", LIMITS_VALID},
        {"short mobile number", CLimitsValidator::ValidateMobileNumber, u"1381234567", LIMITS_INVALID_CHARACTERS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.check(c.text), c.expected) << c.what;
}

TEST(LimitsValidatorTest, LinkTargetsWithoutSchemeOrWithScriptAreRefused)
{
    struct Case {
        const char16_t* target;
        int expected;
    };
    const Case cases[] = {
        {u"", LIMITS_EMPTY},
        {u"no colon here", LIMITS_INVALID_VALUE},
        {u":starts-with-colon", LIMITS_INVALID_VALUE},
        {u"data:text/html,<b>x</b>", LIMITS_INVALID_VALUE},
        {u"DATA:TEXT/HTML,<b>x</b>", LIMITS_INVALID_VALUE},
        {u"data:;base64,PGI+", LIMITS_INVALID_VALUE},
        {u"javascript:alert(1)", LIMITS_INVALID_VALUE},
        {u"JavaScript:alert(1)", LIMITS_INVALID_VALUE},
        {u"VBSCRIPT:msgbox", LIMITS_INVALID_VALUE},
        {u"https://example.com/a?b=c", LIMITS_VALID},
        {u"quillbox:///view/1/s1/abc/abc/", LIMITS_VALID},
        {u"mailto:ann@example.com", LIMITS_VALID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLimitsValidator::ValidateUrl(c.target), c.expected) << CString(c.target).ToUtf8();
}

TEST(LimitsValidatorTest, PatternsAreMatchedWhole)
{
    EXPECT_EQ(AnchorRegexPattern(""), "^$");
    EXPECT_EQ(AnchorRegexPattern("^a$"), "^a$");
    EXPECT_EQ(AnchorRegexPattern("^a"), "^a$");
    EXPECT_EQ(AnchorRegexPattern("a"), "^a$");
    EXPECT_EQ(AnchorRegexPattern("a$"), "^a$");
    EXPECT_TRUE(CLimitsValidator::MatchRegex("abc", "b*abc"));
    EXPECT_FALSE(CLimitsValidator::MatchRegex("xabcx", "abc"));
    EXPECT_FALSE(CLimitsValidator::MatchRegex("ABC", "abc"));
    EXPECT_TRUE(CLimitsValidator::MatchRegex("ABC", "abc", true));
    EXPECT_FALSE(CLimitsValidator::MatchRegex("abc", "(unclosed"));  // a pattern that does not compile matches nothing
}

TEST(LimitsValidatorTest, ResultTextsAndLimits)
{
    EXPECT_EQ(CLimitsValidator::GetResultText(0), u"OK");
    EXPECT_EQ(CLimitsValidator::GetResultText(4), u"too many");
    EXPECT_EQ(CLimitsValidator::GetResultText(5), u"has invalid characters");
    EXPECT_EQ(CLimitsValidator::GetResultText(7), u"code: 7");
    EXPECT_EQ(CLimitsValidator::GetResultText(-1), u"code: -1");
    EXPECT_EQ(CLimitsValidator::GetDeviceIdentifierLenMax(), 32);
    EXPECT_EQ(CLimitsValidator::GetDeviceDescriptionLenMax(), 64);
    EXPECT_EQ(CLimitsValidator::GetUploadLimitMax(), 21474836480LL);
    EXPECT_EQ(CLimitsValidator::GetNoteTitleLenMax(), 255);
}

TEST(LimitsValidatorTest, ResourceMimeTypes)
{
    const CString word = u"application/msword";
    EXPECT_TRUE(IsIndexableMimeType(word));
    EXPECT_TRUE(IsIndexableMimeType(u"application/pdf"));
    EXPECT_FALSE(IsIndexableMimeType(u"APPLICATION/MSWORD"));
    EXPECT_TRUE(IsKnownResourceMimeType(u"APPLICATION/MSWORD"));  // the prefix test ignores case
    EXPECT_TRUE(IsKnownResourceMimeType(u"application/vnd.ms-excel.sheet.macroEnabled.12"));
    EXPECT_TRUE(IsKnownResourceMimeType(u"application/wps-writer"));
    EXPECT_TRUE(IsKnownResourceMimeType(u"audio/amr"));
    EXPECT_FALSE(IsKnownResourceMimeType(u"IMAGE/PNG"));
    EXPECT_FALSE(IsKnownResourceMimeType(u"text/plain"));
}

}  // namespace
