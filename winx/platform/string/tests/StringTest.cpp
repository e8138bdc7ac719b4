#include "platform/String.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::string Utf8(const CString& text) { return text.ToUtf8(); }

}  // namespace

TEST(StringTest, PiecesAreClampedToTheText)
{
    const CString s(u"abcdef");
    const std::pair<CString, const char16_t*> cases[] = {
        {s.Left(3), u"abc"},   {s.Left(-1), u""},     {s.Left(99), u"abcdef"},
        {s.Right(2), u"ef"},   {s.Right(-1), u""},    {s.Right(99), u"abcdef"},
        {s.Mid(2), u"cdef"},   {s.Mid(99), u""},      {s.Mid(-1, 2), u"ab"},
        {s.Mid(4, 99), u"ef"}, {s.Mid(2, -1), u""},   {s.Mid(6, 1), u""},
        {s.SpanIncluding(u"cba"), u"abc"},            {s.SpanExcluding(u"dx"), u"abc"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected) << Utf8(actual);
}

TEST(StringTest, FindGivesMinusOneOutsideTheText)
{
    const CString s(u"abcabc");
    const std::pair<int, int> cases[] = {
        {s.Find(u'c'), 2},        {s.Find(u'c', 3), 5},   {s.Find(u'a', -1), -1},   {s.Find(u'a', 6), -1},
        {s.Find(u"ca"), 2},       {s.Find(u"", 4), 4},    {s.Find(u"a", 7), -1},    {s.Find(u"x"), -1},
        {s.Find(nullptr), -1},    {s.ReverseFind(u'b'), 4}, {s.ReverseFind(u'x'), -1},
        {s.FindOneOf(u"xc"), 2},  {s.FindOneOf(u""), -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

TEST(StringTest, TokenizeSkipsDelimiterRunsAndEnds)
{
    const CString s(u"  alpha,beta;;gamma ");
    std::vector<CString> tokens;
    int start = 0;
    for (CString token = s.Tokenize(u" ,;", start); start != -1; token = s.Tokenize(u" ,;", start))
        tokens.push_back(token);
    EXPECT_EQ(tokens, (std::vector<CString>{u"alpha", u"beta", u"gamma"}));

    start = 2;
    EXPECT_EQ(s.Tokenize(u"", start), u"alpha,beta;;gamma ");  // no delimiters: the rest
    s.Tokenize(u"", start);
    EXPECT_EQ(start, -1);

    start = -5;
    EXPECT_TRUE(s.Tokenize(u",", start).IsEmpty());
    EXPECT_EQ(start, -1);
}

TEST(StringTest, ReplaceAndRemoveCountTheirChanges)
{
    struct Case { const char16_t* text; const char16_t* from; const char16_t* to; int count; const char16_t* result; };
    const Case cases[] = {
        {u"aaaa", u"aa", u"a", 2, u"aa"},
        {u"aba", u"a", u"aa", 2, u"aabaa"},  // inserted text is not searched again
        {u"abc", u"", u"x", 0, u"abc"},
        {u"abcb", u"b", nullptr, 2, u"ac"},
    };
    for (const Case& c : cases) {
        CString s(c.text);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << Utf8(CString(c.text));
        EXPECT_EQ(s, c.result);
    }
    CString s(u"banana");
    EXPECT_EQ(s.Replace(u'a', u'a'), 0);
    EXPECT_EQ(s.Replace(u'a', u'o'), 3);
    EXPECT_EQ(s.Remove(u'n'), 2);
    EXPECT_EQ(s, u"booo");
}

TEST(StringTest, TrimRemovesUnicodeSpaceOrTheGivenSet)
{
    CString s(u"\u3000 \t x y\u00A0\n");
    EXPECT_EQ(s.Trim(), u"x y");
    CString set(u"xy-abc-yx");
    EXPECT_EQ(set.Trim(u"xy"), u"-abc-");
    EXPECT_EQ(set.TrimLeft(u'-'), u"abc-");
    EXPECT_EQ(set.TrimRight(u"-"), u"abc");
    EXPECT_EQ(set.Trim(nullptr), u"abc");
}

TEST(StringTest, CaseMappingIsSimpleAndKeepsTheLength)
{
    CString upper(u"stra\u00DFe \u01C6 \u00E9 \U00010428");
    EXPECT_EQ(upper.MakeUpper(), u"STRA\u00DFE \u01C4 \u00C9 \U00010400");
    CString lower(u"\u03A3\u0391\u03A3 \u0130");
    EXPECT_EQ(lower.MakeLower(), u"\u03C3\u03B1\u03C3 i");
}

TEST(StringTest, CompareNoCaseUsesSimpleFolding)
{
    struct Case { const char16_t* a; const char16_t* b; int expected; };
    const Case cases[] = {
        {u"\u00C9COLE", u"\u00E9cole", 0},
        {u"\u03C2", u"\u03A3", 0},                 // final sigma folds to sigma
        {u"Stra\u00DFe", u"STRASSE", 1},            // no expansion of sharp s
        {u"a", u"B", -1},
        {u"abc", nullptr, 1},
        {u"\U00010400", u"\U00010428", 0},         // Deseret, beyond the BMP
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.a).CompareNoCase(c.b), c.expected) << Utf8(CString(c.a));
    EXPECT_EQ(CString(u"a").Compare(u"b"), -1);
}

TEST(StringTest, BufferAccessAndEditing)
{
    CString s(u"ab");
    char16_t* buffer = s.GetBuffer(10);
    buffer[2] = u'c';
    buffer[3] = 0;
    s.ReleaseBuffer();
    EXPECT_EQ(s, u"abc");
    s.GetBufferSetLength(5)[4] = u'e';
    s.ReleaseBuffer(5);
    EXPECT_EQ(s.GetLength(), 5);
    s.Truncate(3);
    EXPECT_EQ(s.Insert(99, u"!"), 4);
    EXPECT_EQ(s.Insert(-3, u'<'), 5);
    EXPECT_EQ(s, u"<abc!");
    EXPECT_EQ(s.Delete(3, 99), 3);
    EXPECT_EQ(s, u"<ab");

    CString pair(u"a\U0001F600b");
    EXPECT_EQ(pair.MakeReverse(), u"b\U0001F600a");
}

TEST(StringTest, Utf8ConversionsReplaceWhatIsNotWellFormed)
{
    EXPECT_EQ(CString("caf\xC3\xA9 \xFF"), u"caf\u00E9 \uFFFD");
    EXPECT_EQ(CString(u"\u20AC").ToUtf8(), "\xE2\x82\xAC");
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
}
