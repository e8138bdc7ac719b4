#include "qbclient/telemetry/analytics/AnalyticsAccountReader.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/values/AttrDictionary.h"

namespace {

// Tags of the account's own: not linked, or linked without a business.
constexpr char16_t kOwnTagCount[] = u"SELECT COUNT(*) FROM tag_attr WHERE is_linked IS NULL OR business_id IS NULL";
constexpr char16_t kNestedTagCount[] =
    u"SELECT COUNT(*) FROM tag_attr WHERE parent_uid > 0 AND (is_linked IS NULL OR business_id IS NULL)";
constexpr char16_t kNestedTagParents[] =
    u"SELECT uid, parent_uid FROM tag_attr WHERE parent_uid > 0 AND (is_linked IS NULL OR business_id IS NULL)";

UINT ListSize(CQBBase& base, AttrDict list)
{
    return base.GetForwardLinkCount(base.Aid(list), base.Aid(list));
}

std::uint64_t SingleCount(CQBBase& base, const CString& sql)
{
    CReaderQuery query(base, sql);
    return query.Step() ? static_cast<std::uint64_t>(query.Int64(0)) : 0;
}

}  // namespace

AnalyticsAccountFacts ReadAnalyticsAccountFacts(CQBBase& base)
{
    AnalyticsAccountFacts facts;
    if (!base.IsOpen())
        return facts;
    const UINT item = base.GetBaseItemUid();
    facts.userId = base.GetUIntAttrOrDefault(item, base.Aid(AttrDict::SYNC_USERID), 0);
    facts.businessId = base.GetUIntAttrOrDefault(item, base.Aid(AttrDict::BUSINESS_ID), 0);
    facts.notes = ListSize(base, AttrDict::ACTIVE_NOTES);
    facts.notebooks = ListSize(base, AttrDict::NOTEBOOKS);
    facts.savedSearches = ListSize(base, AttrDict::SAVED_SEARCHES);
    facts.tags = SingleCount(base, kOwnTagCount);
    facts.nestedTags = SingleCount(base, kNestedTagCount);

    std::map<std::uint64_t, std::uint64_t> parentOf;
    CReaderQuery parents(base, kNestedTagParents);
    while (parents.Step())
        parentOf[static_cast<std::uint64_t>(parents.Int64(0))] = static_cast<std::uint64_t>(parents.Int64(1));
    facts.tagDepth = TagNestingDepth(parentOf);
    return facts;
}
