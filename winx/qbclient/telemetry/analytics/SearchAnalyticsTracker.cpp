#include "qbclient/telemetry/analytics/SearchAnalyticsTracker.h"

#include "qbclient/telemetry/analytics/AnalyticsValues.h"
#include "qbclient/telemetry/analytics/GeneralAnalyticsController.h"

namespace {

constexpr DWORD kUntrackedSpaceFlags = 0x10 | 0x20;
constexpr UINT kRate = 100;

std::shared_ptr<CGeneralAnalyticsEvent> SearchEvent(const CString& action, const CString& label)
{
    return std::make_shared<CGeneralAnalyticsBasicEvent>(u"search", action, label, kAnalyticsNoValue, 0,
                                                         kAnalyticsAllContexts);
}

}  // namespace

CSearchAnalyticsTracker::CSearchAnalyticsTracker() : CSearchAnalyticsTracker(QueueGeneralAnalyticsEvent) {}

CSearchAnalyticsTracker::CSearchAnalyticsTracker(Queue queue) : m_queue(std::move(queue)) {}

void CSearchAnalyticsTracker::Reset()
{
    std::lock_guard hold(m_lock);
    ResetLocked();
}

void CSearchAnalyticsTracker::ResetLocked()
{
    m_tracked = {};
    m_resultCount = 0;
    m_executed = false;
}

void CSearchAnalyticsTracker::OnSearchStarted(const SearchAnalyticsQuery& search, const SearchAnalyticsView& view)
{
    std::lock_guard hold(m_lock);
    if (search.noTracking || !search.hasPlainTextTerm || view.showsTrash ||
        (view.spaceDisplayFlags & kUntrackedSpaceFlags) != 0) {
        ResetLocked();
        return;
    }
    // The same query again is not reported again.
    if (search.queryText != m_tracked.queryText) {
        ResetLocked();
        m_tracked = search;
    }
}

void CSearchAnalyticsTracker::OnSearchResults(UINT count, int sortOrder, const SearchAnalyticsQuery& current)
{
    std::lock_guard hold(m_lock);
    if (m_tracked.IsEmpty() || current.queryText != m_tracked.queryText || m_executed)
        return;
    m_executed = true;
    m_resultCount = count;

    auto executed = SearchEvent(u"search_executed", u"search_executed");
    executed->SetCustomDimension(21, GetSearchResultBucket(count));
    executed->SetCustomDimension(22, GetSortOrderName(sortOrder));
    (void)m_queue(std::move(executed), kRate);

    CString shape;
    if (m_tracked.hasOtherTerm)
        shape = u"is_advanced_search_grammar";
    else
        shape.Format(u"num_words_in_query_%d", static_cast<int>(m_tracked.wordCount));
    (void)m_queue(SearchEvent(u"search_executed_query", shape), kRate);

    if (count == 0) {
        auto accepted = SearchEvent(u"search_result_accepted", u"search_result_accepted_rank_none");
        accepted->SetCustomDimension(21, u"search_results_0");
        accepted->SetCustomDimension(22, u"unspecified");
        (void)m_queue(std::move(accepted), kRate);
    }
}
