#include "qbclient/telemetry/analytics/SearchAnalyticsTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each queued event as "action|label|cd21|cd22".
class SearchAnalyticsTrackerTest : public ::testing::Test {
protected:
    CSearchAnalyticsTracker m_tracker{[this](std::shared_ptr<CGeneralAnalyticsEvent> event, UINT rate) {
        EXPECT_EQ(rate, 100u);
        CString text;
        event->GetParameters(text, nullptr);
        std::string line = text.ToUtf8();
        for (const auto& [number, value] : event->GetCustomDimensions())
            line += "|cd" + std::to_string(number) + "=" + value.ToUtf8();
        m_events.push_back(line);
        return true;
    }};
    std::vector<std::string> m_events;

    static SearchAnalyticsQuery Words(const CString& text, UINT words)
    {
        SearchAnalyticsQuery query;
        query.queryText = text;
        query.hasPlainTextTerm = true;
        query.wordCount = words;
        return query;
    }
};

TEST_F(SearchAnalyticsTrackerTest, ANewSearchIsReportedOnce)
{
    const SearchAnalyticsQuery query = Words(u"coral", 1);
    m_tracker.OnSearchStarted(query, {});
    m_tracker.OnSearchResults(7, 2, query);
    m_tracker.OnSearchStarted(query, {});
    m_tracker.OnSearchResults(7, 2, query);
    const std::vector<std::string> expected = {
        "&ec=search&ea=search_executed&el=search_executed|cd21=search_results_5_10|cd22=by_title",
        "&ec=search&ea=search_executed_query&el=num_words_in_query_1"};
    EXPECT_EQ(m_events, expected);
}

TEST_F(SearchAnalyticsTrackerTest, NothingFoundSendsThreeEvents)
{
    SearchAnalyticsQuery query = Words(u"tag:x coral", 1);
    query.hasOtherTerm = true;
    m_tracker.OnSearchStarted(query, {});
    m_tracker.OnSearchResults(0, 7, query);
    ASSERT_EQ(m_events.size(), 3u);
    EXPECT_NE(m_events[1].find("el=is_advanced_search_grammar"), std::string::npos);
    EXPECT_EQ(m_events[2],
              "&ec=search&ea=search_result_accepted&el=search_result_accepted_rank_none"
              "|cd21=search_results_0|cd22=unspecified");
}

TEST_F(SearchAnalyticsTrackerTest, UntrackedSearchesSendNothing)
{
    const SearchAnalyticsQuery query = Words(u"coral", 1);
    SearchAnalyticsView trash;
    trash.showsTrash = true;
    m_tracker.OnSearchStarted(query, trash);
    m_tracker.OnSearchResults(3, 2, query);
    SearchAnalyticsView space;
    space.spaceDisplayFlags = 0x20;
    m_tracker.OnSearchStarted(query, space);
    m_tracker.OnSearchResults(3, 2, query);
    SearchAnalyticsQuery noText;
    noText.queryText = u"tag:x";
    noText.hasOtherTerm = true;
    m_tracker.OnSearchStarted(noText, {});
    m_tracker.OnSearchResults(3, 2, noText);
    m_tracker.OnSearchStarted(query, {});
    m_tracker.OnSearchResults(3, 2, Words(u"other", 1));  // the current search moved on
    EXPECT_TRUE(m_events.empty());
}

}  // namespace
