// Keyword terms, scopes and the combination of terms on a real note
// database (SearchFixture.h).

#include "qbclient/search/tests/SearchFixture.h"

#include "testing/TimeZoneScope.h"

namespace {

using searchtest::CSearchFixture;

class SearchExecuteTest : public CSearchFixture {
protected:
    coralink::testing::CTimeZoneScope m_zone{"UTC"};
};

TEST_F(SearchExecuteTest, KeywordsAndCombinations)
{
    const std::vector<UINT> all{n1, n2, n3, n4, n6};
    const std::string u3 = Uid(n3);
    const std::string u5 = Uid(n5);
    const std::vector<std::pair<std::u16string, std::vector<UINT>>> cases = {
        {u"", all},
        {u"tag:work", {n1}},
        {u"tag:WORK", {n1}},
        {u"tag:work*", {n1, n2}},
        {u"tag:*", {n1, n2, n3, n6}},
        {u"tag:\"my tag\"", {n6}},
        {u"-tag:home", {n1, n4, n6}},
        {u"any: tag:work tag:home", {n1, n2, n3}},
        {u"any: -tag:home", {n1, n4, n6}},
        {u"created:20260301", {n1, n3}},
        {u"created:*", all},
        {u"-created:2026", {n2, n4, n6}},
        {u"author:mat*", {n1, n2}},
        {u"author:\"MAT SMITH\"", {n2}},
        {u"author:*", {n1, n2}},
        {u"author: x", {}},
        {u"source:mobile.*", {n1}},
        {u"sourceurl:http://x/50%_off", {n2}},
        {u"sourceurl:http://x/5%*", {}},
        {u"sourceurl:http://x/50%*", {n2}},
        {u"resource:image/*", {n3}},
        {u"resource:application/pdf", {n4}},
        {u"attachment:true", {n4}},
        {u"attachment:false", {n3}},
        {u"attachment:*", {n3, n4}},
        {u"filename:photo*", {n3}},
        {u"latitude:20", {n1}},
        {u"latitude:5", {n1, n3}},
        {u"latitude:*", {n1, n3}},
        {u"todo:true", {n4}},
        {u"todo:false", {n4}},
        {u"todo:*", {n4}},
        {u"encryption:", {n6}},
        {u"contentclass:qb.food.*", {n6}},
        {u"remindertime:*", {n4}},
        {u"uid:" + std::u16string(CString(u3).View()), {n3}},
        {u"uid:" + std::u16string(CString(u5).View()), {}},
        {u"notebook:\"Work Stuff\"", {n3, n4}},
        {u"notebook:\"My Notes\" any: tag:work -tag:home", {n1, n6}},
        {u"notebook:Nowhere", {}},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(Find(query.c_str()), expected) << CString(query.c_str()).ToUtf8();
}

TEST_F(SearchExecuteTest, ScopesOfTheCaller)
{
    EXPECT_EQ(Find(u"", myNotes), (std::vector<UINT>{n1, n2, n6}));
    std::vector<UINT> trash;
    m_base.GetForwardLinks(trash, Aid(AttrDict::DELETED_NOTES), Aid(AttrDict::DELETED_NOTES));
    EXPECT_EQ(trash, std::vector<UINT>{n5});
    EXPECT_EQ(Find(u"", Aid(AttrDict::DELETED_NOTES)), (std::vector<UINT>{n5}));
    EXPECT_EQ(Find(u"tag:work", Aid(AttrDict::DELETED_NOTES)), (std::vector<UINT>{n5}));
    EXPECT_EQ(Find(u"", kSearchScopeNothing), (std::vector<UINT>{}));

    // A fresh parse forgets the scope: the query then yields nothing.
    CSearch search(&m_base);
    search.SetScopeKind(1);
    ASSERT_TRUE(search.Parse(u"tag:work"));
    CUidVector found;
    EXPECT_FALSE(search.Execute(found));
    // Parsed into the scope, it runs.
    search.SetScopeKind(1);
    ASSERT_TRUE(search.Parse(u"tag:work", SEARCH_PARSE_KEEP));
    EXPECT_TRUE(search.Execute(found));
    EXPECT_EQ(found.GetUids(), std::vector<UINT>{n1});
    // Over given candidates instead of a scope.
    CUidVector candidates;
    candidates.Assign({n2, n3, n5});
    EXPECT_TRUE(search.ParseAndExecuteIn(u"tag:home", candidates, found));
    EXPECT_EQ(found.GetUids(), (std::vector<UINT>{n2, n3}));
}

TEST_F(SearchExecuteTest, StacksScopeTheirNotebooksNotes)
{
    Rows("UPDATE notebook_attr SET stack = 'Team' WHERE uid = " + Uid(workStuff));
    EXPECT_EQ(Find(u"stack:Team"), (std::vector<UINT>{n3, n4}));
    EXPECT_EQ(Find(u"stack:team -attachment:true"), std::vector<UINT>{n3});
    EXPECT_EQ(Find(u"stack:Nobody"), std::vector<UINT>{});
}

TEST_F(SearchExecuteTest, NotesSharedThroughChat)
{
    ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::SYNC_USERID), 55));
    Rows("INSERT INTO message_attr (uid, sender_id) VALUES (9001, 77), (9002, 55)");
    Rows("INSERT INTO attachment_attr (uid, message_uid, type, item_uid) VALUES (9101, 9001, 1, " + Uid(n1) +
         "), (9102, 9002, 1, " + Uid(n2) + "), (9103, 9001, 2, " + Uid(n3) + "), (9104, 9001, 1, " + Uid(n5) + ")");
    const UINT shared = Aid(AttrDict::SHARED_NOTES);
    EXPECT_EQ(Find(u"", shared), std::vector<UINT>{n1});
    CSearch::SetSharedByMe(true);
    EXPECT_EQ(Find(u"", shared), (std::vector<UINT>{n1, n2}));
    EXPECT_EQ(Find(u"tag:workshop", shared), std::vector<UINT>{n2});
    CSearch::SetSharedByMe(false);
}

TEST_F(SearchExecuteTest, TagUidsAndAddedTagTerms)
{
    CSearch search(&m_base);
    ASSERT_TRUE(search.Parse(u"tag:home -tag:work"));
    std::vector<UINT> uids;
    // Without a scope nothing is looked up.
    EXPECT_FALSE(search.GetTagUids(uids, false));
    search.SetScopeKind(1);
    ASSERT_TRUE(search.GetTagUids(uids, false));
    EXPECT_EQ(uids, std::vector<UINT>{tags[u"home"]});

    CSearch added(&m_base);
    ASSERT_TRUE(added.AddTagTerms({tags[u"My Tag"], tags[u"work"]}));
    ASSERT_TRUE(added.AddTagTerms({tags[u"My Tag"]}));
    CString text;
    ASSERT_TRUE(added.GetQueryText(text));
    EXPECT_EQ(text.ToUtf8(), "tag:\"My Tag\" tag:work");
    std::vector<UINT> byUid;
    ASSERT_TRUE(added.GetTagUids(byUid, false));
    EXPECT_EQ(byUid, (std::vector<UINT>{tags[u"My Tag"], tags[u"work"]}));
    added.SetScopeKind(1);
    CUidVector found;
    // Both tags at once: no note has both.
    EXPECT_FALSE(added.Execute(found));
    ASSERT_TRUE(added.Parse(u"any:"));
    ASSERT_TRUE(added.AddTagTerms({tags[u"My Tag"], tags[u"work"]}));
    added.SetScopeKind(1);
    ASSERT_TRUE(added.Parse(u"", SEARCH_PARSE_KEEP));
    EXPECT_TRUE(added.Execute(found));
    EXPECT_EQ(found.GetUids(), (std::vector<UINT>{n1, n6}));
}

TEST_F(SearchExecuteTest, AClosedDatabaseRunsNothing)
{
    CSearch search(&m_base);
    search.SetScopeKind(1);
    CloseDatabase();
    CUidVector found;
    EXPECT_FALSE(search.Execute(found));
    EXPECT_FALSE(search.ParseAndExecute(u"tag:work", found));
    EXPECT_TRUE(found.IsEmpty());
}

}  // namespace
