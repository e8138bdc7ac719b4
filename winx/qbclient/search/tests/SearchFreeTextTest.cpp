// Free text through the fts index as the commit fills it: CJK runs, case
// and accents, FTS operator words, phrases, prefixes and titles.

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "qbclient/search/Search.h"
#include "qbclient/store/values/UidVector.h"

namespace {

class SearchFreeTextTest : public attrtest::CAttrTablesTest {
protected:
    UINT Note(const char16_t* title, const char16_t* text)
    {
        const CString qbml = CString(u"<qb-note><div>") + text + u"</div></qb-note>";
        return Create([&](CTran& t) { return m_base.CreateNote(t, title, nullptr, 0); },
                      [&](CTran&, CItem& note) { ASSERT_TRUE(m_base.SetNoteContent(&note, qbml.GetString())); });
    }

    std::vector<UINT> Find(const char16_t* query)
    {
        CSearch search(&m_base);
        EXPECT_TRUE(search.Parse(query)) << CString(query).ToUtf8();
        search.SetScopeKind(1);
        CUidVector found;
        search.Execute(found);
        return found.GetUids();
    }
};

TEST_F(SearchFreeTextTest, WordsPhrasesAndOperatorWords)
{
    const UINT cjk = Note(u"one", u"abc \u4e2d\u6587\u5b57 and more");
    const UINT cafe = Note(u"two", u"CAF\u00c9 au lait");
    const UINT cote = Note(u"three", u"C\u00f4te d'Ivoire trip");
    const UINT operators = Note(u"four", u"this AND that, OR NOT NEAR");
    const UINT title = Note(u"Hello, World", u"body text");
    const std::vector<UINT> all{cjk, cafe, cote, operators, title};
    const std::vector<std::pair<const char16_t*, std::vector<UINT>>> cases = {
        {u"\u4e2d\u6587", {cjk}},
        {u"\u6587\u5b57", {cjk}},
        {u"caf\u00e9", {cafe}},
        {u"cafe", {cafe}},
        {u"COTE", {cote}},
        {u"\"AND\"", {cjk, operators}},
        {u"\"OR\"", {operators}},
        {u"\"NEAR\"", {operators}},
        {u"intitle:NEAR", {}},
        {u"and", all},
        {u"\"ab\\\"c", {cjk}},
        {u"\"open quote", {}},
        {u"tri", {cote}},
        {u"tri -cote", {}},
        {u"\"au lait\"", {cafe}},
        {u"\"lait au\"", {}},
        {u"intitle:\"Hello, World\"", {title}},
        {u"intitle:hell", {}},
        {u"intitle:hell*", {title}},
        {u"any: \u4e2d\u6587 cafe", {cjk, cafe}},
        {u"body text", {title}},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(Find(query), expected) << CString(query).ToUtf8();
}

}  // namespace
