#include "qbclient/sync/download/ConflictChecks.h"

#include "qbclient/api/values/OrbisConversions.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"

#include <algorithm>
#include <cctype>

namespace qbsync {

namespace {

constexpr UINT kNoteTagLink = 0xD0;

double ServiceDate(int64_t milliseconds)
{
    double date = 0;
    TimestampToDate(milliseconds, date);
    return date;
}

double LocalDate(const CItem& item, UINT aid)
{
    double date = 0;
    item.GetDateAttr(aid, date);
    return date;
}

bool SameGuidText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool ContainsGuid(const std::vector<std::string>& list, const std::string& guid)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string& entry) { return SameGuidText(entry, guid); });
}

std::vector<std::string> LastSyncGuids(const CItem& note, UINT aid)
{
    std::vector<std::string> guids;
    CString text;
    if (!note.GetTextAttr(aid, text))
        return guids;
    CJSONReader reader;
    const std::unique_ptr<CJSONArray> array = reader.ParseArray(text);
    if (!array)
        return guids;
    for (const auto& value : *array)
        if (value && value->IsString())
            guids.push_back(static_cast<const CJSONString&>(*value).GetValue().ToUtf8());
    return guids;
}

std::string UpperGuidText(const GUID& guid)
{
    std::string text = GuidToStdString(guid);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// The checker

bool CSyncConflictChecker::CheckActiveState(const CItem& note, const quillbox::orbis::Note& service, bool linked) const
{
    if (service.active)
        return true;
    const AttrDict list = linked ? AttrDict::LINKED_NOTES : AttrDict::ACTIVE_NOTES;
    return !m_base.IsInList(note.GetUid(), m_base.Aid(list));
}

bool CSyncConflictChecker::CheckUpdateTime(const CItem& note, const quillbox::orbis::Note& service) const
{
    return CheckDates(LocalDate(note, m_base.Aid(AttrDict::DATE_UPDATED)), ServiceDate(service.updated));
}

bool CSyncConflictChecker::CheckDates(double local, double service)
{
    return !(local > service);
}

bool CSyncConflictChecker::CheckReminderDoneTime(const CItem& note, const quillbox::orbis::Note& service) const
{
    if (service.attributes.reminderDoneTime == 0)
        return true;
    const double local = LocalDate(note, m_base.Aid(AttrDict::REMINDER_DONETIME));
    if (local == 0)
        return false;
    return CheckDates(local, ServiceDate(service.attributes.reminderDoneTime));
}

bool CSyncConflictChecker::CheckNotebook(const CItem* localNotebook, const CItem* serviceNotebook, const CItem& note,
                                         const quillbox::orbis::Note& service) const
{
    if (!serviceNotebook)
        return true;
    if (!localNotebook)
        return false;
    return CheckUpdateTime(note, service);
}

// ---------------------------------------------------------------------------
// The tag merge

TagMergeResult MergeNoteTags(CTran& tran, CQBBase& base, const CItem& note, const quillbox::orbis::Note& service,
                             std::vector<std::string>& tagGuids, std::set<UINT>& keptTags)
{
    const std::vector<std::string> lastSync = LastSyncGuids(note, base.Aid(AttrDict::TAGS_GUIDS_AT_LAST_SYNC));
    const bool active = base.IsInList(note.GetUid(), base.Aid(AttrDict::ACTIVE_NOTES)) ||
                        base.IsInList(note.GetUid(), base.Aid(AttrDict::LINKED_NOTES));
    std::vector<UINT> tags;
    note.GetLinks(base.Aid(active ? AttrDict::CATEGORY : AttrDict::CATEGORYOLD), kNoteTagLink, tags);

    std::vector<std::string> kept;
    std::vector<UINT> added;
    for (const UINT uid : tags) {
        const CItem* tag = tran.GetItem(uid);
        if (tag && tag->GetGuid() != GUID_NULL) {
            const std::string guid = UpperGuidText(tag->GetGuid());
            if (ContainsGuid(lastSync, guid)) {
                kept.push_back(guid);
                continue;
            }
        }
        added.push_back(uid);
    }

    std::vector<std::string> removed;
    for (const std::string& guid : lastSync)
        if (!ContainsGuid(kept, guid))
            removed.push_back(guid);
    keptTags.insert(added.begin(), added.end());

    if (removed.empty()) {
        if (added.empty())
            return TagMergeResult::Unchanged;
        tagGuids = service.tagGuids;
        return TagMergeResult::Apply;
    }
    tagGuids.clear();
    for (const std::string& guid : service.tagGuids)
        if (!ContainsGuid(removed, guid))
            tagGuids.push_back(guid);
    return TagMergeResult::Apply;
}

// ---------------------------------------------------------------------------
// The report

int CConflictingChangeReporter::ConflictCodeOf(int kind, const CItem& item) const
{
    switch (item.GetState()) {
    case CItem::stateCreated:
        return kConflictNew;
    case CItem::stateChanged:
        // A changed item of kind 5 that has lost its shared-notebook link
        // counts as deleted.
        if (kind == kConflictKind5 && !item.FindAttr(m_base.Aid(AttrDict::SHAREDNOTEBOOK)))
            return kConflictDeleted;
        return kConflictChanged;
    case CItem::stateKilled:
        return kConflictDeleted;
    default:
        return kConflictOther;
    }
}

void CConflictingChangeReporter::Report(int kind, CTran& tran, CItem* item, UINT_PTR extra)
{
    if (!m_handler || !item)
        return;
    m_handler->HandleConflictingChange(kind, ConflictCodeOf(kind, *item), tran, *item, extra);
}

}  // namespace qbsync
