#pragma once
// The base of the analytics transports: the user properties of the
// installation, the signed-in account and its note database, kept as
// numbered custom dimensions that the transport adds to every event as
// "cd<N>".

#include "platform/String.h"
#include "platform/Types.h"
#include "qbclient/telemetry/analytics/AnalyticsEvents.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

// What the account dimensions are computed from; the note database side
// fills it when a database opens.
struct AnalyticsAccountFacts {
    UINT userId = 0;
    UINT businessId = 0;
    int serviceLevel = 0;
    CString serviceHost;  // escaped
    std::int64_t accountAgeDays = -1;  // -1: the account has no creation time
    std::uint64_t notes = 0;
    std::uint64_t notebooks = 0;
    std::uint64_t tags = 0;
    std::uint64_t nestedTags = 0;
    UINT tagDepth = 0;
    std::uint64_t savedSearches = 0;
};

// What the navigation filter shows.
struct AnalyticsNavigation {
    bool savedSearch = false;
    bool notebook = false;
    bool tags = false;
    int mode = 0;  // 1 my drive, 2 team shared
};

// The state of the user interface the view dimensions describe; the note
// list, navigation and options owners keep it current (headless defaults).
struct AnalyticsViewState {
    CString mainToolbarConfig = u"Sync;PINLock";
    int noteListView = 0;
    AnalyticsNavigation navigation;
};

// "default" for the toolbar's default item list, else "customized".
CString GetToolbarDimension(const CString& mainToolbarConfig);
// 1 "snippet_view" ... 5 "thumbnail_view", else "unknown".
CString GetNoteListViewName(int view);
// "saved_search", "notebook_and_tags", "notebook", "tags", "my_drive",
// "team_shared" or empty.
CString GetNavigationName(const AnalyticsNavigation& navigation);

// The deepest chain of parents in a tag → parent map; a chain that returns
// to a tag already visited ends there.
UINT TagNestingDepth(const std::map<std::uint64_t, std::uint64_t>& parentOf);

class CAnalyticsContext {
public:
    CAnalyticsContext() = default;
    virtual ~CAnalyticsContext() = default;
    CAnalyticsContext(const CAnalyticsContext&) = delete;
    CAnalyticsContext& operator=(const CAnalyticsContext&) = delete;

    virtual WORD GetKind() const = 0;
    // Sets the installation dimensions.
    virtual void Start(const AnalyticsIdentity& identity, bool packaged, const AnalyticsViewState& view);
    virtual void Stop();
    virtual bool SendEvent(const std::shared_ptr<const CGeneralAnalyticsEvent>& event, UINT userId) = 0;

    void OnBaseOpened(const AnalyticsAccountFacts& facts);
    void OnBaseClosing();
    // The view dimensions: main toolbar (4) when "mainFrameToolbarConfig"
    // changed, note list view (14), navigation (15).
    void OnOptionsChange(const std::set<CString>& changed, const CString& mainToolbarConfig);
    void OnNoteListViewChanged(int view);
    void OnNavFilterChanged(const AnalyticsNavigation& navigation);
    // The count dimensions (31, 32, 45, 46, 48, 47).
    void SetCounts(const AnalyticsAccountFacts& facts);

    void SetDimension(int number, const CString& text);
    void RemoveDimension(int number);
    void ForEachDimension(IAnalyticsContextCallback& callback) const;
    std::map<int, CString> GetDimensions() const;

    UINT GetUserId() const { return m_userId.load(); }
    UINT GetBusinessId() const { return m_businessId.load(); }

private:
    mutable std::recursive_mutex m_lock;
    std::map<int, CString> m_dimensions;
    std::atomic<UINT> m_userId{0};
    std::atomic<UINT> m_businessId{0};
};
