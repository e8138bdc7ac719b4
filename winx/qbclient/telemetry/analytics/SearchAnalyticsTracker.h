#pragma once
// Reports how local searches are used: when the results of a new text
// search arrive, how many notes were found, in which order the list shows
// them and what shape the query had; and when such a search found nothing.
// The search controller owns one and fills in the facts of its searches.

#include "platform/String.h"
#include "platform/Types.h"
#include "qbclient/telemetry/analytics/AnalyticsEvents.h"

#include <functional>
#include <memory>
#include <mutex>

// The facts of a search the tracker needs, as the search controller knows them.
struct SearchAnalyticsQuery {
    CString queryText;
    bool noTracking = false;
    // The main group holds a plain text term; and one of another type.
    bool hasPlainTextTerm = false;
    bool hasOtherTerm = false;
    UINT wordCount = 0;  // words of the main group

    bool IsEmpty() const { return queryText.IsEmpty() && !noTracking && !hasPlainTextTerm && !hasOtherTerm; }
};

// What the navigation shows while a search starts.
struct SearchAnalyticsView {
    bool showsTrash = false;
    DWORD spaceDisplayFlags = 0;  // 0x10 and 0x20 keep searches untracked
};

class CSearchAnalyticsTracker {
public:
    using Queue = std::function<bool(std::shared_ptr<CGeneralAnalyticsEvent>, UINT rate)>;

    // Queues on the general analytics controller.
    CSearchAnalyticsTracker();
    explicit CSearchAnalyticsTracker(Queue queue);

    void OnSearchStarted(const SearchAnalyticsQuery& search, const SearchAnalyticsView& view);
    // `current` is the search controller's current search.
    void OnSearchResults(UINT count, int sortOrder, const SearchAnalyticsQuery& current);
    void Reset();

private:
    void ResetLocked();

    Queue m_queue;
    std::mutex m_lock;
    SearchAnalyticsQuery m_tracked;
    UINT m_resultCount = 0;
    bool m_executed = false;
};
