#include "qbclient/store/search/QBTASWordScanner.h"

#include "qbclient/store/search/CjkScriptClass.h"
#include "qbclient/store/search/QBTASWordLists.h"
#include "qbclient/store/tests/CaseNames.h"

#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every token of a text as "text start+length" and its marks: B phrase
// break, C CJK, & ampersand only, U URL piece. Tokens joined by ", ".
std::string Describe(std::u16string_view text)
{
    CQBTASWordScanner scanner(text.data(), static_cast<UINT>(text.size()));
    QBTASToken token;
    std::string result;
    while (scanner.GetIndex() < scanner.GetLength()) {
        scanner.NextToken(token);
        if (token.length == 0)
            continue;
        EXPECT_LE(token.start + token.length, text.size());
        EXPECT_EQ(token.textPointer, text.data() + token.start);
        if (!result.empty())
            result += ", ";
        result += winx::Utf16ToUtf8(text.substr(token.start, token.length)) + " " + std::to_string(token.start) +
                  "+" + std::to_string(token.length);
        std::string marks;
        if (token.phraseBreak)
            marks += "B";
        if (token.isCJK)
            marks += "C";
        if (token.ampersandOnly)
            marks += "&";
        if (scanner.IsUrlPart(token))
            marks += "U";
        if (!marks.empty())
            result += " " + marks;
    }
    return result;
}

struct ScanCase {
    const char16_t* text;
    const char* tokens;
};

void PrintTo(const ScanCase& row, std::ostream* out)
{
    if (*row.text == 0)
        *out << "empty";
    else
        storetest::PrintCaseName(std::u16string_view(row.text), out);
}

class QBTASWordScannerTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(QBTASWordScannerTest, CutsTextIntoTokensWithTheirMarks)
{
    EXPECT_EQ(Describe(GetParam().text), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QBTASWordScannerTest,
    ::testing::Values(
        ScanCase{u"Hello, world", "Hello 0+5 B, world 7+5 B"},
        ScanCase{u"Hello world", "Hello 0+5 B, world 6+5"},
        ScanCase{u"AT&T and e-mail", "AT&T 0+4 B, and 5+3, e-mail 9+6"},
        ScanCase{u"end-", "end 0+3 B"},
        ScanCase{u"__init__", "init 2+4 B"},
        ScanCase{u"cats & dogs", "cats 0+4 B, & 5+1 &, dogs 7+4"},
        ScanCase{u"&", "& 0+1 B&"},
        ScanCase{u"end_ a&", "end 0+3 B, a 5+1"},
        ScanCase{u"abc\u7814\u7A76", "abc 0+3 B, \u7814\u7A76 3+2 C"},
        ScanCase{u"\u7814\u7A76\u6240", "\u7814\u7A76 0+2 BC, \u6240 2+1 C"},
        ScanCase{u"\u4E2D\u56FD\u4EBA\u6C11", "\u4E2D 0+1 BC, \u56FD 1+1 C, \u4EBA 2+1 C, \u6C11 3+1 C"},
        ScanCase{u"\u30A2\u30A4\u30A6\u30A8\u30AA\u30AB\u30AD\u30AF\u30B1\u30B3"
                 u"\u30B5\u30B7\u30B9\u30BB\u30BD\u30BF\u30C1\u30C4\u30C6\u30C8",
                 "\u30A2\u30A4\u30A6\u30A8\u30AA\u30AB\u30AD\u30AF\u30B1\u30B3\u30B5\u30B7\u30B9\u30BB\u30BD"
                 " 0+15 BC, \u30BF\u30C1\u30C4\u30C6\u30C8 15+5 C"},
        ScanCase{u"\u3042\u305D\u3073\u306F", "\u3042\u305D\u3073 0+3 BC, \u306F 3+1 C"},
        ScanCase{u"path/page?id=42", "path 0+4 B, page 5+4 BU, id 10+2 BU, 42 13+2 BU"},
        ScanCase{u"one.two.three", "one 0+3 B, two 4+3 BU, three 8+5 B"},
        ScanCase{u"\uD559\uAD50\uC5D0\uC11C", "\uD559\uAD50\uC5D0\uC11C 0+4 B"},
        ScanCase{u"\uD559\uAD50abc", "\uD559\uAD50abc 0+5 B"},
        ScanCase{u"\u30A2\u30FB\u30A4", "\u30A2 0+1 BC, \u30A4 2+1 C"},  // a middle dot is soft
        ScanCase{u"one\ntwo\tthree", "one 0+3 B, two 4+3 B, three 8+5"},
        ScanCase{u"abc-\u7814\u7A76", "abc 0+3 B, \u7814\u7A76 4+2 BC"},  // no hyphen left on "abc"
        ScanCase{u"caf\u0065\u0301 au lait", "caf\u0065\u0301 0+5 B, au 6+2, lait 9+4"},
        ScanCase{u"ab\xD800", "ab 0+2 B"},                 // lone surrogate at the end
        ScanCase{u"ab\xDC00 cd", "ab 0+2 B, cd 4+2 B"},    // a lone surrogate is a hard separator
        ScanCase{u"a\U0001D400b", "a\U0001D400b 0+4 B"},   // a supplementary letter joins the word
        ScanCase{u"__ , x", "x 5+1 B"},
        ScanCase{u"", ""}));

TEST(QBTASWordScannerBoundsTest, NeverReadsPastTheGivenLength)
{
    // The scanner sees the first 9 units only: "path/page" without its tail.
    const std::u16string text = u"path/page.html";
    CQBTASWordScanner scanner(text.data(), 9);
    QBTASToken token;
    std::string seen;
    while (scanner.GetIndex() < scanner.GetLength()) {
        scanner.NextToken(token);
        if (token.length > 0)
            seen += winx::Utf16ToUtf8(text.substr(token.start, token.length)) +
                    (scanner.IsUrlPart(token) ? "(url) " : " ");
    }
    EXPECT_EQ(seen, "path page(url) ");
}

struct MarksCase {
    const char16_t* text;
    const char* marks;
};

void PrintTo(const MarksCase& row, std::ostream* out)
{
    storetest::PrintCaseName(std::u16string_view(row.text), out);
}

// The first token of the text, analysed: "lowered" and its set marks.
std::string DescribeMarks(std::u16string_view text)
{
    CQBTASWordScanner scanner(text.data(), static_cast<UINT>(text.size()));
    QBTASToken token;
    scanner.NextToken(token);
    token.Analyze();
    std::string result = winx::Utf16ToUtf8(token.lowered.View()) + " class" + std::to_string(token.scriptClass);
    const std::pair<bool, const char*> marks[] = {
        {token.hasHangul, "hangul"}, {token.weak, "weak"},         {token.blocked, "blocked"},
        {token.stop, "stop"},        {token.isShort, "short"},     {token.hasDigit, "digit"},
        {token.weakWord, "weakWord"},
    };
    for (const auto& [set, name] : marks) {
        if (set)
            result += std::string(" ") + name;
    }
    return result;
}

class QBTASTokenMarksTest : public ::testing::TestWithParam<MarksCase> {};

TEST_P(QBTASTokenMarksTest, AnalyzeMarksTheToken)
{
    EXPECT_EQ(DescribeMarks(GetParam().text), GetParam().marks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QBTASTokenMarksTest,
    ::testing::Values(MarksCase{u"The", "the class0 weak stop weakWord"},
                      MarksCase{u"An", "an class0 weak stop short weakWord"},
                      MarksCase{u"ab", "ab class0 weak short"},
                      MarksCase{u"mp3", "mp3 class0 weak digit"},
                      MarksCase{u"Photo", "photo class0 weakWord"},
                      MarksCase{u"Zebra", "zebra class0"},
                      MarksCase{u"\u30B3\u30FC\u30D2\u30FC", "\u30B3\u30FC\u30D2\u30FC class3"},
                      MarksCase{u"\u306E", "\u306E class2 weak stop"},
                      MarksCase{u"\u7684", "\u7684 class1 weak stop"},
                      MarksCase{u"\u7814\u7A76", "\u7814\u7A76 class1"},
                      MarksCase{u"\uD559\uAD50", "\uD559\uAD50 class5 hangul weak short"},
                      MarksCase{u"ABC\uD559\uAD50", "abc\uD559\uAD50 class0 hangul"}));

TEST(QBTASWordListsTest, KoreanParticlesAreStrippedFromTheEndOnly)
{
    struct Case {
        const char16_t* word;
        const char16_t* stripped;
    };
    const Case cases[] = {
        {u"\uD559\uAD50\uC5D0\uC11C", u"\uD559\uAD50"},  // 학교에서 -> 학교
        {u"\uC774\uAC00", u""},                          // 이가: all particle
        {u"\uC774", u"\uC774"},                          // one character: never stripped
        {u"\uCC45\uC740", u"\uCC45"},                    // 책은: the topic particle
        {u"\uD559\uAD50", u"\uD559\uAD50"},              // no particle
        {u"\uC0AC\uB78C\uC73C\uB85C\uBD80\uD130", u"\uC0AC\uB78C\uC73C"},  // 사람으로부터: tails are 3 long at most
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripKoreanParticle(c.word), CString(c.stripped)) << winx::Utf16ToUtf8(c.word);
}

TEST(QBTASWordListsTest, ListsMatchExactlyAndCaseSensitively)
{
    EXPECT_TRUE(IsStopWord(u"_qb_crypt"));
    EXPECT_FALSE(IsStopWord(u"The"));
    EXPECT_TRUE(IsWeakWord(u"make"));
    EXPECT_TRUE(IsHanSingleWord(u"\u7684"));  // every Chinese stop character stands alone
    EXPECT_TRUE(IsConnector(u"And"));
    EXPECT_FALSE(IsConnector(u"and"));
    EXPECT_TRUE(HasMixedCase(u"iPhone", 6));
    EXPECT_FALSE(HasMixedCase(u"iPhone", 1));
    EXPECT_FALSE(HasMixedCase(u"SALT", 4));
}

TEST(CjkScriptClassTest, RangesAndTheirEdges)
{
    struct Case {
        char16_t unit;
        UINT scriptClass;
    };
    const Case cases[] = {
        {u'A', 0},     {0x10FF, 0}, {0x1100, 5}, {0x11FF, 5}, {0x2FFF, 0}, {0x3000, 1}, {0x303F, 1},
        {0x3041, 2},   {0x30A1, 3}, {0x30FF, 3}, {0x3105, 4}, {0x3131, 5}, {0x3190, 4}, {0x31C0, 0},
        {0x31F0, 3},   {0x4E00, 1}, {0x9FFF, 1}, {0xA000, 0}, {0xA960, 5}, {0xAC00, 5}, {0xD7FF, 5},
        {0xD800, 0},   {0xF900, 1}, {0xFF65, 3}, {0xFF9F, 3}, {0xFFA0, 5}, {0xFFDC, 5}, {0xFFDD, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCjkScriptClass(c.unit), c.scriptClass) << std::hex << static_cast<unsigned>(c.unit);
}

}  // namespace
