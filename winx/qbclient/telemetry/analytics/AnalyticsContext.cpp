#include "qbclient/telemetry/analytics/AnalyticsContext.h"

#include "qbclient/telemetry/analytics/AnalyticsValues.h"

#include <set>

UINT TagNestingDepth(const std::map<std::uint64_t, std::uint64_t>& parentOf)
{
    UINT deepest = 0;
    for (const auto& [tag, parent] : parentOf) {
        UINT depth = 1;
        std::set<std::uint64_t> visited{tag};
        for (auto next = parentOf.find(parent); next != parentOf.end(); next = parentOf.find(next->second)) {
            if (!visited.insert(next->first).second)
                break;  // a cycle: the walk ends
            ++depth;
        }
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

CString GetToolbarDimension(const CString& mainToolbarConfig)
{
    return mainToolbarConfig == u"Sync;PINLock" ? u"default" : u"customized";
}

CString GetNoteListViewName(int view)
{
    switch (view) {
    case 1: return u"snippet_view";
    case 2: return u"card_view";
    case 3: return u"top_list_view";
    case 4: return u"side_list_view";
    case 5: return u"thumbnail_view";
    default: return u"unknown";
    }
}

CString GetNavigationName(const AnalyticsNavigation& navigation)
{
    if (navigation.savedSearch)
        return u"saved_search";
    if (navigation.notebook && navigation.tags)
        return u"notebook_and_tags";
    if (navigation.notebook)
        return u"notebook";
    if (navigation.tags)
        return u"tags";
    if (navigation.mode == 1)
        return u"my_drive";
    if (navigation.mode == 2)
        return u"team_shared";
    return {};
}

void CAnalyticsContext::Start(const AnalyticsIdentity& identity, bool packaged, const AnalyticsViewState& view)
{
    SetDimension(49, identity.bitness);
    SetDimension(7, identity.deviceSerial);
    SetDimension(12, identity.screenScale);
    SetDimension(4, GetToolbarDimension(view.mainToolbarConfig));
    SetDimension(14, GetNoteListViewName(view.noteListView));
    SetDimension(15, GetNavigationName(view.navigation));
    SetDimension(1, packaged ? u"app_store" : u"direct");
}

void CAnalyticsContext::OnOptionsChange(const std::set<CString>& changed, const CString& mainToolbarConfig)
{
    if (changed.count(u"mainFrameToolbarConfig"))
        SetDimension(4, GetToolbarDimension(mainToolbarConfig));
}

void CAnalyticsContext::OnNoteListViewChanged(int view)
{
    SetDimension(14, GetNoteListViewName(view));
}

void CAnalyticsContext::OnNavFilterChanged(const AnalyticsNavigation& navigation)
{
    SetDimension(15, GetNavigationName(navigation));
}

void CAnalyticsContext::Stop()
{
    std::lock_guard hold(m_lock);
    m_dimensions.clear();
}

void CAnalyticsContext::OnBaseOpened(const AnalyticsAccountFacts& facts)
{
    m_userId = facts.userId;
    m_businessId = facts.businessId;
    std::lock_guard hold(m_lock);
    SetDimension(5, FormatAnalyticsUserId(facts.userId));
    SetDimension(9, FormatAnalyticsUserId(facts.businessId));
    SetDimension(6, GetAnalyticsAccountType(facts.businessId, facts.serviceLevel));
    SetDimension(33, facts.accountAgeDays < 0 ? CString() : GetRegistrationAgeBucket(facts.accountAgeDays));
    SetDimension(3, facts.serviceHost);
    SetCounts(facts);
}

void CAnalyticsContext::SetCounts(const AnalyticsAccountFacts& facts)
{
    std::lock_guard hold(m_lock);
    SetDimension(31, GetCountBucketA(facts.notes));
    SetDimension(32, GetCountBucketB(facts.notebooks));
    SetDimension(45, GetCountBucketA(facts.tags));
    SetDimension(46, GetCountBucketA(facts.nestedTags));
    SetDimension(48, GetDepthText(facts.tagDepth));
    SetDimension(47, GetCountBucketB(facts.savedSearches));
}

void CAnalyticsContext::OnBaseClosing()
{
    m_userId = 0;
    m_businessId = 0;
    std::lock_guard hold(m_lock);
    for (int number : {5, 9, 6, 33, 3, 31, 32, 45, 46, 48, 47, 15})
        m_dimensions.erase(number);
}

void CAnalyticsContext::SetDimension(int number, const CString& text)
{
    std::lock_guard hold(m_lock);
    if (text.IsEmpty())
        m_dimensions.erase(number);
    else
        m_dimensions[number] = text;
}

void CAnalyticsContext::RemoveDimension(int number)
{
    std::lock_guard hold(m_lock);
    m_dimensions.erase(number);
}

void CAnalyticsContext::ForEachDimension(IAnalyticsContextCallback& callback) const
{
    std::lock_guard hold(m_lock);
    CString name;
    for (const auto& [number, value] : m_dimensions) {
        name.Format(u"cd%u", static_cast<UINT>(number));
        callback.AddParameter(name, value);
    }
}

std::map<int, CString> CAnalyticsContext::GetDimensions() const
{
    std::lock_guard hold(m_lock);
    return m_dimensions;
}
