#include "qbclient/core/encoding/TextDecoding.h"

#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextDecodingTest, DecodesByMarkOrContent)
{
    struct Case {
        const char* label;
        std::string bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {"UTF-16LE mark", std::string("\xFF\xFEh\0i\0", 6), u"hi"},
        {"UTF-16LE stops at a zero unit", std::string("\xFF\xFEh\0\0\0i\0", 8), u"h"},
        {"UTF-16BE mark", std::string("\xFE\xFF\0h\0i", 6), u"hi"},
        {"UTF-16BE cut at a zero unit", std::string("\xFE\xFF\0h\0\0\0i", 8), u"h"},
        {"UTF-8 mark", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e", u"Grüße"},
        {"UTF-8 without mark", "Gr\xC3\xBC\xC3\x9F" "e", u"Grüße"},
        // Well-formed UTF-8 without a mark: the zero bytes are characters.
        {"zero bytes", std::string("h\0i\0", 4), std::u16string(u"h\0i\0", 4)},
        {"plain ASCII", "stop;words", u"stop;words"},
        {"a mark alone is text", "\xFF\xFE", u"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        CString out;
        const bool decoded =
            DecodeTextBytes(reinterpret_cast<const BYTE*>(c.bytes.data()), static_cast<UINT>(c.bytes.size()), out);
        EXPECT_EQ(out.Str(), c.expected) << c.label;
        EXPECT_EQ(decoded, !c.expected.empty()) << c.label;
    }
}

TEST(TextDecodingTest, EmptyInputDecodesToNothing)
{
    CString out;
    EXPECT_FALSE(DecodeTextBytes(nullptr, 0, out));
    const BYTE mark[] = {0xFF, 0xFE, 0x00, 0x00};
    EXPECT_FALSE(DecodeTextBytes(mark, sizeof mark, out));
}

TEST(TextDecodingTest, LoadsStopWordsAsTheyStand)
{
    const std::string text = "\xEF\xBB\xBF" "a;;the; an;the";
    ASSERT_TRUE(winx::RegisterResource(u"", u"TXT", u"STOPWORDSFIXTURE", text.data(), text.size()));
    std::set<CString> words;
    EXPECT_TRUE(LoadSearchStopWords(u"StopWordsFixture.txt", words));
    EXPECT_EQ(words, (std::set<CString>{u"a", u"the", u" an"}));

    std::set<CString> none;
    EXPECT_TRUE(LoadSearchStopWords(u"", none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(LoadSearchStopWords(u"NoSuchStopWords.txt", none));

    const std::string separatorsOnly = ";;";
    ASSERT_TRUE(winx::RegisterResource(u"", u"TXT", u"EMPTYSTOPWORDS", separatorsOnly.data(), separatorsOnly.size()));
    EXPECT_FALSE(LoadSearchStopWords(u"EmptyStopWords.txt", none));
}
