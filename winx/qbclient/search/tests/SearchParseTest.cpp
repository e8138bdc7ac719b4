// The search language without a database: the keyword table, the grammar,
// syntax errors, free-text terms, the query text and the inspection and
// editing of a parsed query.

#include "qbclient/search/Search.h"
#include "qbclient/search/SearchKeywords.h"
#include "qbclient/search/SearchSyntax.h"
#include "qbclient/store/values/UidVector.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace qbsearch;

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

// The query's terms as "text|search text or value|flags", for comparing.
std::vector<std::string> Terms(const CSearch& search)
{
    std::vector<std::string> terms;
    for (const auto& term : search.m_terms) {
        CString value;
        term->GetValueText(value);
        std::string row = Utf8(term->m_strText) + "|" + Utf8(value);
        if (term->m_bNegated)
            row += "|neg";
        if (term->m_bWildcard)
            row += "|wild";
        if (term->m_nFlags & kTermCjk)
            row += "|cjk";
        terms.push_back(row);
    }
    return terms;
}

TEST(SearchKeywordTableTest, ThirtyFiveKeywordsEachFoundByItsHash)
{
    size_t count = 0;
    const KeywordSpec* const* table = GetKeywordTable(count);
    ASSERT_EQ(count, 35u);
    std::set<std::u16string> keywords;
    std::set<int> ids;
    for (size_t i = 0; i < count; ++i) {
        keywords.insert(table[i]->keyword);
        ids.insert(table[i]->id);
        const std::u16string_view text(table[i]->keyword);
        EXPECT_EQ(FindKeyword(text.data(), text.size(), nullptr), table[i]);
    }
    EXPECT_EQ(keywords.size(), 35u);
    EXPECT_EQ(ids.size(), 35u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 35);
    // FNV-1 over the low bytes: a few rows worked by hand.
    EXPECT_EQ(KeywordHash(u"", 0), 0x811C9DC5u);
    EXPECT_EQ(KeywordHash(u"a", 1), (0x811C9DC5u * 16777619u) ^ 0x61u);
    EXPECT_EQ(FindKeyword(u"tag:", 4, nullptr)->kind, 0x20u);
    EXPECT_EQ(FindKeyword(u"uid:", 4, nullptr)->kind, 0x100000000u);
    EXPECT_EQ(FindKeyword(u"foo:", 4, nullptr), nullptr);
    EXPECT_EQ(FindKeyword(u"tag", 3, nullptr), nullptr);
}

TEST(SearchStopWordsTest, TheLandedSetHasThirtyThreeWords)
{
    for (const char16_t* word : {u"a", u"the", u"with", u"will", u"their"})
        EXPECT_TRUE(IsStopWord(word)) << CString(word).ToUtf8();
    EXPECT_FALSE(IsStopWord(u""));
    EXPECT_FALSE(IsStopWord(u"The"));
    EXPECT_FALSE(IsStopWord(u"cat"));
}

struct ParseCase {
    const char16_t* query;
    std::vector<std::string> terms;
};

TEST(SearchParseTest, TermsOfTheGrammar)
{
    const ParseCase cases[] = {
        {u"", {}},
        {u"  \t\u3000 ", {}},
        {u"TAG:Work", {"TAG:Work|Work"}},
        {u"foo:bar", {"foo:bar|foo bar|wild"}},
        {u"the", {}},
        {u"The", {}},
        {u"the*", {"the*|the|wild"}},
        {u"the cat", {"cat|cat|wild"}},
        {u"-foo", {"-foo|foo|neg"}},
        {u"- foo", {"foo|foo|wild"}},
        {u"--x", {"x|x|wild"}},
        {u"(#foo", {"foo|foo|wild"}},
        {u"\"foo bar\"", {"\"foo bar\"|foo bar"}},
        {u"\"foo bar*\"", {"\"foo bar*\"|foo bar|wild"}},
        {u"\"ab\"c", {"\"ab\"|ab", "c|c|wild"}},
        {u"\"open quote", {"\"open quote|open quote"}},
        {u"abc\u4e2d\u6587", {"abc\u4e2d\u6587|abc \u4e2d \u6587|wild|cjk"}},
        {u"\u4e2d\u6587", {"\u4e2d\u6587|\u4e2d \u6587|cjk"}},
        {u"e-mail", {"e-mail|e mail|wild"}},
        {u"CAF\u00c9", {"CAF\u00c9|caf\u00e9|wild"}},
        {u"-Tag:\"my tag\"", {"-Tag:\"my tag\"|my tag|neg"}},
        {u"tag:work* tag:x\\\"", {"tag:work*|work*|wild", "tag:x\\\"|x\\\""}},
        {u"tag: x", {"tag:|", "x|x|wild"}},
        {u"todo:truex", {"todo:true|true", "x|x|wild"}},
        {u"uid:12s", {"uid:12|", "s|s|wild"}},
        {u"notebook:A notebook:a", {}},
        {u"notebook:X any:", {}},
        {u"encryption:", {"encryption:|"}},
        {u"latitude:-12.5 uid:42", {"latitude:-12.5|", "uid:42|"}},
    };
    for (const ParseCase& c : cases) {
        CSearch search(nullptr);
        EXPECT_TRUE(search.Parse(c.query)) << Utf8(c.query);
        EXPECT_EQ(Terms(search), c.terms) << Utf8(c.query);
    }
}

TEST(SearchParseTest, FlagTwoTurnsOffTheImplicitPrefixAndFlagOneKeepsTheQuery)
{
    CSearch search(nullptr);
    ASSERT_TRUE(search.Parse(u"apple", SEARCH_PARSE_NO_PREFIX));
    EXPECT_EQ(Terms(search), std::vector<std::string>{"apple|apple"});
    search.SetScopeKind(1);
    ASSERT_TRUE(search.Parse(u"pear", SEARCH_PARSE_KEEP));
    EXPECT_EQ(search.m_terms.size(), 2u);
    EXPECT_EQ(search.m_uNotebook, kSearchScopeAllPersonal);
    ASSERT_TRUE(search.Parse(u"pear"));
    EXPECT_EQ(search.m_terms.size(), 1u);
    EXPECT_EQ(search.m_uNotebook, 0u);
}

TEST(SearchKeywordTableTest, TheScopeKeywordsCannotRunByThemselves)
{
    // Each factory advances its own cursor.
    const char16_t* notebook = u"X";
    const char16_t* stack = u"X";
    const char16_t* nothing = u"";
    CUidVector candidates;
    CUidVector found;
    const std::pair<std::unique_ptr<CSearchTerm>, int> terms[] = {
        {CExprNotebook::Create(notebook, false), 15},
        {CExprStack::Create(stack, false), 23},
        {CExprAny::Create(nothing, false), 2},
    };
    for (const auto& [term, keyword] : terms) {
        try {
            term->Execute(nullptr, candidates, found);
            ADD_FAILURE() << keyword;
        } catch (const CSearchException& error) {
            EXPECT_EQ(error.GetCode(), kErrCannotRun);
            EXPECT_EQ(error.GetKeyword(), keyword);
        }
    }
}

struct ErrorCase {
    const char16_t* query;
    int code;
    int keyword;
    size_t termsKept;
};

TEST(SearchParseTest, SyntaxErrorsCarryCodeAndKeyword)
{
    const ErrorCase cases[] = {
        {u"tag:a any:", 4, 2, 1},
        {u"any: any:", 2, 2, 0},
        {u"any: notebook:X", 4, 15, 0},
        {u"notebook:A stack:B", 3, 23, 0},
        {u"stack:B notebook:A", 3, 15, 0},
        {u"notebook:A notebook:B", 2, 15, 0},
        {u"-notebook:A", 1, 15, 0},
        {u"-any:", 1, 2, 0},
        {u"notebook:*", 10, 15, 0},
        {u"stack:", 9, 23, 0},
        {u"latitude:-", 5, 13, 0},
        {u"todo:maybe", 6, 30, 0},
        {u"attachment:yes", 6, 4, 0},
        {u"created:201513", 7, 9, 0},
        {u"created:Day", 7, 9, 0},
        {u"uid:abc", 8, 34, 0},
        {u"foo tag:\"x", 9, 25, 1},
        {u"author:", 9, 5, 0},
        {u"encryption:x", 11, 10, 0},
        {u"any:x", 11, 2, 0},
    };
    for (const ErrorCase& c : cases) {
        CSearch search(nullptr);
        EXPECT_FALSE(search.Parse(c.query)) << Utf8(c.query);
        EXPECT_EQ(search.m_nError, c.code) << Utf8(c.query);
        EXPECT_EQ(search.m_nErrorKeyword, c.keyword) << Utf8(c.query);
        EXPECT_EQ(search.m_terms.size(), c.termsKept) << Utf8(c.query);
        CUidVector found;
        EXPECT_FALSE(search.Execute(found));
    }
}

TEST(SearchQueryTextTest, TheTextReadsBackAsTheSameQuery)
{
    const char16_t* queries[] = {
        u"notebook:\"My Notes\" any: tag:work -foo",
        u"tag:work -foo created:day-7",
        u"stack:Work intitle:\"Hello, World\" \"AND\"",
        u"-Tag:\"my tag\" resource:image/* todo:*",
        u"tag:\"say \\\"hi\\\"\" author:Mat*",
    };
    for (const char16_t* query : queries) {
        CSearch search(nullptr);
        ASSERT_TRUE(search.Parse(query)) << Utf8(query);
        CString text;
        ASSERT_TRUE(search.GetQueryText(text));
        EXPECT_EQ(Utf8(text), Utf8(query));
    }
}

TEST(SearchQueryTextTest, NamesAreQuotedAndEscapedToReadBack)
{
    const char16_t* names[] = {u"My Notes", u"a\"b", u"say \"hi\"", u"ends in \\", u"star*", u"plain",
                               u"back\\slash here", u"C\u00f4te d'Ivoire"};
    for (const char16_t* name : names) {
        CSearch search(nullptr);
        search.m_strNotebook = name;
        CString text;
        ASSERT_TRUE(search.GetQueryText(text));
        CSearch again(nullptr);
        ASSERT_TRUE(again.Parse(text.GetString())) << Utf8(text);
        EXPECT_EQ(Utf8(again.m_strNotebook), Utf8(name)) << Utf8(text);
    }
    // An empty value at the end still reads back.
    CSearch empty(nullptr);
    ASSERT_TRUE(empty.Parse(u"foo tag:\n"));
    CString text;
    ASSERT_TRUE(empty.GetQueryText(text));
    EXPECT_EQ(Utf8(text), "foo tag:\"\"");
    CSearch again(nullptr);
    EXPECT_TRUE(again.Parse(text.GetString()));
    ASSERT_EQ(again.m_terms.size(), 2u);
    EXPECT_EQ(Utf8(static_cast<const CTextExprTerm&>(*again.m_terms[1]).m_strValue), "");
    CString rewritten;
    again.GetQueryText(rewritten);
    EXPECT_EQ(Utf8(rewritten), Utf8(text));

    EXPECT_EQ(Utf8(QuoteIfNeeded(u"plain")), "plain");
    EXPECT_EQ(Utf8(QuoteIfNeeded(u"a\"b")), "\"a\\\"b\"");
    EXPECT_EQ(Utf8(QuoteIfNeeded(u"x y\\")), "\"x y\\\\\"");
}

TEST(SearchSyntaxTest, MatchAndLikeTextsKeepUserTextLiteral)
{
    EXPECT_EQ(MakeFtsMatchText(u"AND", false), "\"AND\"");
    EXPECT_EQ(MakeFtsMatchText(u"foo bar", true), "\"foo bar*\"");
    EXPECT_EQ(MakeFtsMatchText(u"a\"b", false), "\"ab\"");
    EXPECT_EQ(MakeFtsMatchText(u"\"", false), "");
    EXPECT_EQ(MakeFtsMatchText(u"", true), "");
    EXPECT_EQ(Utf8(MakeLikePattern(u"50%_a\\", true)), "50\\%\\_a\\\\%");
    EXPECT_EQ(Utf8(MakeLikePattern(u"x", false)), "x");
}

TEST(SearchInspectionTest, KindsOfAQuery)
{
    CSearch search(nullptr);
    ASSERT_TRUE(search.Parse(u"tag:a -tag:b foo"));
    EXPECT_EQ(search.GetKinds(1), 0x30u);
    EXPECT_EQ(search.GetKinds(2), 0x20u);
    EXPECT_EQ(search.GetKinds(0), 0x200000030u);
    EXPECT_EQ(search.GetKinds(3), 0u);

    ASSERT_TRUE(search.Parse(u"stack:X"));
    EXPECT_EQ(search.GetKinds(0), 0u);
    ASSERT_TRUE(search.Parse(u"notebook:X"));
    EXPECT_EQ(search.GetKinds(0), 0x1u);
    ASSERT_TRUE(search.Parse(u"any: created:* taskduedate:day remindertime:*"));
    EXPECT_EQ(search.GetKinds(0), 0x4u | 0x80u | 0x8000000u | 0x40000000u);
}

TEST(SearchInspectionTest, WordListsForHighlighting)
{
    CSearch search(nullptr);
    ASSERT_TRUE(search.Parse(u"foo \"bar baz\" \u4e2d\u6587 -qux"));
    std::vector<CString> words;
    ASSERT_TRUE(search.GetLiteralTexts(words, false, false));
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(Utf8(words[0]), "foo*");
    EXPECT_EQ(Utf8(words[1]), "bar baz");
    EXPECT_EQ(Utf8(words[2]), "\u4e2d\u6587");
    std::vector<CString> raw;
    ASSERT_TRUE(search.GetLiteralTexts(raw, false, true));
    EXPECT_EQ(Utf8(raw[1]), "\"bar baz\"");
    EXPECT_TRUE(search.HasLiteralTerms(true));
    ASSERT_TRUE(search.Parse(u"tag:x"));
    EXPECT_FALSE(search.HasLiteralTerms(false));
}

TEST(SearchInspectionTest, RemovingATermOfAnotherQueryChangesNothing)
{
    CSearch search(nullptr);
    CSearch other(nullptr);
    ASSERT_TRUE(search.Parse(u"foo bar"));
    ASSERT_TRUE(other.Parse(u"foo"));
    EXPECT_FALSE(search.RemoveTerm(other.m_terms.front().get()));
    EXPECT_FALSE(search.HasTerm(other.m_terms.front().get()));
    const CSearchTerm* first = search.m_terms.front().get();
    EXPECT_TRUE(search.HasTerm(first));
    EXPECT_TRUE(search.RemoveTerm(first));
    EXPECT_EQ(search.m_terms.size(), 1u);

    CSearch copy(nullptr);
    copy = search;
    ASSERT_EQ(copy.m_terms.size(), 1u);
    EXPECT_NE(copy.m_terms.front().get(), search.m_terms.front().get());
    EXPECT_EQ(Utf8(copy.m_terms.front()->m_strText), "bar");
}

}  // namespace
