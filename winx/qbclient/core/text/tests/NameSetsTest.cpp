#include "qbclient/core/text/NameSets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <class Set>
void ExpectEveryListedNameFound(const Set& set, const char* what)
{
    for (std::size_t i = 0; i < set.ListedCount(); ++i) {
        const auto found = set.Find(set.NameAt(i));
        ASSERT_TRUE(found.has_value()) << what << " " << i;
        // A name listed twice is found at its first place.
        EXPECT_EQ(set.NameAt(*found), set.NameAt(i)) << what << " " << i;
        EXPECT_LE(*found, i) << what;
    }
}

TEST(NameSetsTest, HashIsFnv1OverLowBytes)
{
    static_assert(NameSetHash(u"") == 0x811C9DC5u);
    EXPECT_EQ(NameSetHash(u"a"), 0x050C5D7Eu);
    EXPECT_EQ(NameSetHash(u"foobar"), 0x31F0B262u);
    // Only the low byte of each unit counts.
    EXPECT_EQ(NameSetHash(u"\u0161"), NameSetHash(u"a"));
}

TEST(NameSetsTest, SizesOfTheSets)
{
    EXPECT_EQ(qbnames::kLineEndElements.LinkedCount(), 14u);
    EXPECT_EQ(qbnames::kMarkupElements.LinkedCount(), 9u);
    EXPECT_EQ(qbnames::kEntityConjunctions.LinkedCount(), 3u);
    EXPECT_EQ(qbnames::kStopWords.LinkedCount(), 506u);
    EXPECT_EQ(qbnames::kCommonWords.ListedCount(), 163u);
    EXPECT_EQ(qbnames::kCommonWords.LinkedCount(), 162u);
    EXPECT_EQ(qbnames::kBlockedWords.LinkedCount(), 377u);
    EXPECT_EQ(qbnames::kBlockedCjkWords.LinkedCount(), 40u);
    EXPECT_EQ(qbnames::kChineseStopCharacters.LinkedCount(), 46u);
    EXPECT_EQ(qbnames::kJapaneseParticles.LinkedCount(), 44u);
    EXPECT_EQ(qbnames::kKoreanParticles.LinkedCount(), 44u);
    EXPECT_EQ(qbnames::kCjkSingleCharacters.LinkedCount(), 90u);
    EXPECT_EQ(qbnames::kStopWords.BucketCount(), 3224u);
}

TEST(NameSetsTest, EveryListedNameIsFound)
{
    ExpectEveryListedNameFound(qbnames::kLineEndElements, "line end");
    ExpectEveryListedNameFound(qbnames::kStopWords, "stop");
    ExpectEveryListedNameFound(qbnames::kCommonWords, "common");
    ExpectEveryListedNameFound(qbnames::kBlockedWords, "blocked");
    ExpectEveryListedNameFound(qbnames::kBlockedCjkWords, "blocked cjk");
    ExpectEveryListedNameFound(qbnames::kChineseStopCharacters, "chinese");
    ExpectEveryListedNameFound(qbnames::kJapaneseParticles, "japanese");
    ExpectEveryListedNameFound(qbnames::kKoreanParticles, "korean");
    ExpectEveryListedNameFound(qbnames::kCjkSingleCharacters, "cjk single");
}

TEST(NameSetsTest, Membership)
{
    const struct {
        const char* set;
        bool (*contains)(std::u16string_view);
        const char16_t* name;
        bool expected;
    } rows[] = {
        {"line end", [](std::u16string_view n) { return qbnames::kLineEndElements.Contains(n); }, u"qb-todo", true},
        {"line end", [](std::u16string_view n) { return qbnames::kLineEndElements.Contains(n); }, u"span", false},
        {"line end", [](std::u16string_view n) { return qbnames::kLineEndElements.Contains(n); }, u"BR", false},
        {"conjunction", [](std::u16string_view n) { return qbnames::kEntityConjunctions.Contains(n); }, u"And", true},
        {"conjunction", [](std::u16string_view n) { return qbnames::kEntityConjunctions.Contains(n); }, u"and", false},
        {"conjunction", [](std::u16string_view n) { return qbnames::kEntityConjunctions.Contains(n); }, u"&", true},
        {"stop", [](std::u16string_view n) { return qbnames::kStopWords.Contains(n); }, u"a", true},
        {"stop", [](std::u16string_view n) { return qbnames::kStopWords.Contains(n); }, u"\u0161", false},
        {"stop", [](std::u16string_view n) { return qbnames::kStopWords.Contains(n); }, u"i'm", true},
        {"stop", [](std::u16string_view n) { return qbnames::kStopWords.Contains(n); }, u"мочь", true},
        {"stop", [](std::u16string_view n) { return qbnames::kStopWords.Contains(n); }, u"_qb_todo_checked", true},
        {"stop", [](std::u16string_view n) { return qbnames::kStopWords.Contains(n); }, u"note", false},
        {"common", [](std::u16string_view n) { return qbnames::kCommonWords.Contains(n); }, u"into", true},
        {"common", [](std::u16string_view n) { return qbnames::kCommonWords.Contains(n); }, u"wohin", true},
        {"blocked", [](std::u16string_view n) { return qbnames::kBlockedWords.Contains(n); }, u"adult", true},
        {"blocked", [](std::u16string_view n) { return qbnames::kBlockedWords.Contains(n); }, u"amateur", true},
        {"blocked", [](std::u16string_view n) { return qbnames::kBlockedWords.Contains(n); }, u"meeting", false},
        {"chinese", [](std::u16string_view n) { return qbnames::kChineseStopCharacters.Contains(n); }, u"的", true},
        {"japanese", [](std::u16string_view n) { return qbnames::kJapaneseParticles.Contains(n); }, u"から", true},
        {"korean", [](std::u16string_view n) { return qbnames::kKoreanParticles.Contains(n); }, u"께서는", true},
        {"cjk single", [](std::u16string_view n) { return qbnames::kCjkSingleCharacters.Contains(n); }, u"中", true},
        {"cjk single", [](std::u16string_view n) { return qbnames::kCjkSingleCharacters.Contains(n); }, u"的的", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.contains(row.name), row.expected) << row.set << " " << std::u16string(row.name).size();
}

TEST(NameSetsTest, NamesSharingAHashAreToldApart)
{
    // Both "a" and U+0161 hash alike; a set holding both finds each.
    constexpr CStaticNameSet<3, 2> set({u"a", u"\u0161", u"b"});
    static_assert(set.Contains(u"\u0161") && set.Contains(u"a") && !set.Contains(u"\u0162"));
    EXPECT_EQ(set.Find(u"\u0161"), 1u);
    EXPECT_EQ(set.Find(u"a"), 0u);
}

TEST(NameSetsTest, MarkupElementHandlers)
{
    EXPECT_EQ(FindMarkupElementHandler(u"qb-note"), MarkupElementHandler::Note);
    EXPECT_EQ(FindMarkupElementHandler(u"a"), MarkupElementHandler::Anchor);
    EXPECT_EQ(FindMarkupElementHandler(u"script"), MarkupElementHandler::Script);
    EXPECT_EQ(FindMarkupElementHandler(u"div"), std::nullopt);
    EXPECT_EQ(FindMarkupElementHandler(u"A"), std::nullopt);
}

}  // namespace
