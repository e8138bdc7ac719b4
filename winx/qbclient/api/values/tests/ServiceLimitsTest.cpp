// The service's limits: patterns on their edge cases, lengths in UTF-16
// units, and the text sets.

#include "qbclient/api/values/ServiceLimits.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillbox::orbis;

TEST(ServiceLimitsTest, PatternsOnTheirEdges)
{
    using L = ServiceLimits;
    struct Case {
        const char* pattern;
        std::string text;
        bool matches;
    };
    const std::string longTag(100, 't');
    const Case cases[] = {
        {L::LIMIT_TAG_NAME_PATTERN, "work", true},
        {L::LIMIT_TAG_NAME_PATTERN, "a,b", false},
        {L::LIMIT_TAG_NAME_PATTERN, ",b", false},
        {L::LIMIT_TAG_NAME_PATTERN, " work", false},
        {L::LIMIT_TAG_NAME_PATTERN, "work ", false},
        {L::LIMIT_TAG_NAME_PATTERN, "two words", true},
        {L::LIMIT_TAG_NAME_PATTERN, longTag, true},
        {L::LIMIT_TAG_NAME_PATTERN, longTag + "t", false},
        {L::LIMIT_NOTE_TITLE_PATTERN, "x", true},
        {L::LIMIT_NOTE_TITLE_PATTERN, "   ", false},
        {L::LIMIT_NOTE_TITLE_PATTERN, "\xe4\xbd\xa0\xe5\xa5\xbd", true},         // two CJK characters
        {L::LIMIT_NOTE_TITLE_PATTERN, "\xe3\x80\x80title", false},                 // ideographic space first
        {L::LIMIT_NOTE_TITLE_PATTERN, "title\n", false},                           // a line feed at the end
        {L::LIMIT_NOTE_TITLE_PATTERN, std::string("ti\0tle", 6), false},           // a NUL inside
        {L::LIMIT_NOTE_TITLE_PATTERN, "bad \xff utf-8", false},
        {L::LIMIT_PUBLISHING_URI_PATTERN, ".", true},
        {L::LIMIT_PUBLISHING_URI_PATTERN, "my-notes_1", true},
        {L::LIMIT_PUBLISHING_URI_PATTERN, "a/b", false},
        {L::LIMIT_MOBILE_PHONE_PATTERN, "13812345678", true},
        {L::LIMIT_MOBILE_PHONE_PATTERN, "17012345678", false},
        {L::LIMIT_MOBILE_PHONE_PATTERN_2, "17012345678", true},
        {L::LIMIT_MOBILE_PHONE_PATTERN_2, "17112345678", true},
        {L::LIMIT_MOBILE_PHONE_PATTERN_2, "1701234567", false},
        {L::LIMIT_MOBILE_PHONE_PATTERN, "1381234567\xd9\xa8", false},             // an Arabic-Indic digit
        {L::LIMIT_EMAIL_PATTERN, "ann.lee@example.com", true},
        {L::LIMIT_EMAIL_PATTERN, "ann@example", false},
        {L::LIMIT_EMAIL_PATTERN, "ann..lee@example.com", false},
        {L::LIMIT_USER_NAME_PATTERN, "ann_lee-2", true},
        {L::LIMIT_USER_NAME_PATTERN, "Ann", false},
        {L::LIMIT_USER_NAME_PATTERN, "ann-", false},
        {L::LIMIT_PASSWORD_PATTERN, "pa[ss]\\-word", true},
        {L::LIMIT_PASSWORD_PATTERN, "short", false},
        {L::LIMIT_PASSWORD_PATTERN, "with space", false},
        {L::LIMIT_GUID_PATTERN, "0123abcd-0000-1111-2222-333344445555", true},
        {L::LIMIT_GUID_PATTERN, "0123ABCD-0000-1111-2222-333344445555", false},
        {L::LIMIT_SEARCH_QUERY_PATTERN, "", true},
        {L::LIMIT_ATTRIBUTE_PATTERN, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesLimitPattern(c.pattern, c.text), c.matches) << c.pattern << " on \"" << c.text << "\"";
    }
}

TEST(ServiceLimitsTest, LengthsCountUtf16Units)
{
    EXPECT_EQ(LimitTextLength(""), 0);
    EXPECT_EQ(LimitTextLength("\xe4\xbd\xa0"), 1);       // one BMP character, three bytes
    EXPECT_EQ(LimitTextLength("\xf0\x9f\x98\x80"), 2);   // one emoji, a surrogate pair
    EXPECT_EQ(LimitTextLength("\xc0\x80"), -1);          // an overlong form

    using L = ServiceLimits;
    const std::string emojiTitle = std::string(253, 'a') + "\xf0\x9f\x98\x80";  // 255 units
    EXPECT_TRUE(IsValidLimitText(emojiTitle, L::LIMIT_NOTE_TITLE_LENGTH_MIN, L::LIMIT_NOTE_TITLE_LENGTH_MAX,
                                 L::LIMIT_NOTE_TITLE_PATTERN));
    EXPECT_FALSE(IsValidLimitText(emojiTitle + "b", L::LIMIT_NOTE_TITLE_LENGTH_MIN,
                                  L::LIMIT_NOTE_TITLE_LENGTH_MAX, L::LIMIT_NOTE_TITLE_PATTERN));
    EXPECT_TRUE(IsValidLimitText("", L::LIMIT_NOTE_CONTENT_LENGTH_MIN, L::LIMIT_NOTE_CONTENT_LENGTH_MAX, nullptr));
}

TEST(ServiceLimitsTest, TextSetsAndValues)
{
    using L = ServiceLimits;
    EXPECT_TRUE(LimitSetContains(L::LIMIT_PUBLISHING_URI_RESERVED, "."));
    EXPECT_TRUE(LimitSetContains(L::LIMIT_PUBLISHING_URI_RESERVED, ".."));
    EXPECT_FALSE(LimitSetContains(L::LIMIT_PUBLISHING_URI_RESERVED, "..."));
    EXPECT_TRUE(LimitSetContains(L::LIMIT_OFFICE_MIME_TYPES, "application/vnd.apple.pages"));
    EXPECT_TRUE(LimitSetContains(L::LIMIT_MEDIA_MIME_TYPES, L::LIMIT_MIME_TYPE_PDF));
    EXPECT_FALSE(LimitSetContains(L::LIMIT_MEDIA_MIME_TYPES, "image/tiff"));
    EXPECT_EQ(g_ServiceLimits.LIMIT_LEVEL30_MIND_MAP_NODES_MAX, 2147483647);
    EXPECT_EQ(g_ServiceLimits.LIMIT_LEVEL30_UPLOAD_MAX, 21474836480);
}
