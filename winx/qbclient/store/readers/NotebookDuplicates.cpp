// CNotebookLoader: one shared notebook of the business may be present more
// than once (several linked-notebook items with one shared_notebook_guid).
// For every such group one notebook is elected; the other members that hold
// no notes are removed from the caller's collection.

#include "qbclient/store/readers/NotebookLoader.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/encoding/GuidText.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Restriction classes that break ties between groups members with equal note
// counts: a class-A notebook beats B and C, a class-B notebook beats C.
enum class RestrictionClass { Other, A, B, C };

RestrictionClass ClassOf(int restrictions)
{
    switch (static_cast<UINT>(restrictions)) {
    case 0x1CF08:
    case 0x1CD08:
        return RestrictionClass::A;
    case 0xFDFD8:
    case 0xFDDD8:
    case 0x1DBCF88:
        return RestrictionClass::B;
    case 0xFDFDE:
        return RestrictionClass::C;
    default:
        return RestrictionClass::Other;
    }
}

using Info = CNotebookLoader::NotebookInfo;

bool CandidateWins(const Info& candidate, const Info& winner)
{
    if (candidate.noteCount != winner.noteCount)
        return candidate.noteCount > winner.noteCount;
    const RestrictionClass mine = ClassOf(candidate.restrictions);
    const RestrictionClass theirs = ClassOf(winner.restrictions);
    if (mine == RestrictionClass::A && (theirs == RestrictionClass::B || theirs == RestrictionClass::C))
        return true;
    if (mine == RestrictionClass::B && theirs == RestrictionClass::C)
        return true;
    if (candidate.restrictions != winner.restrictions)
        return false;
    return candidate.uid < winner.uid;
}

bool IsNullGuid(const GUID& guid)
{
    return guid == GUID{};
}

// Removes from `entries` the first entry of each losing uid, keeping the
// order of the others; the uids removed are appended to `removed`.
template <class Entries, class UidOf>
void RemoveLosers(Entries& entries, std::vector<UINT> losers, UidOf uidOf, std::vector<UINT>* removed)
{
    for (auto it = entries.begin(); it != entries.end() && !losers.empty();) {
        const auto loser = std::find(losers.begin(), losers.end(), uidOf(*it));
        if (loser == losers.end()) {
            ++it;
            continue;
        }
        if (removed != nullptr)
            removed->push_back(*loser);
        losers.erase(loser);
        it = entries.erase(it);
    }
}

}  // namespace

std::vector<UINT> CNotebookLoader::ElectLosers(const NotebookVector& candidates, UINT businessId) const
{
    std::unordered_map<CString, NotebookVector> groups;
    std::vector<CString> order;
    for (const NotebookPtr& notebook : candidates) {
        if (static_cast<UINT>(notebook->businessId) != businessId || IsNullGuid(notebook->sharedNotebookGuid))
            continue;
        CString key;
        FormatGuidInto(notebook->sharedNotebookGuid, key, true);
        NotebookVector& group = groups[key];
        if (group.empty())
            order.push_back(key);
        group.push_back(notebook);
    }

    std::vector<UINT> losers;
    for (const CString& key : order) {
        const NotebookVector& group = groups[key];
        const Info* winner = group.front().get();
        for (std::size_t i = 1; i < group.size(); ++i) {
            const Info* candidate = group[i].get();
            const Info* loser = candidate;
            if (CandidateWins(*candidate, *winner)) {
                loser = winner;
                winner = candidate;
            }
            if (loser->noteCount == 0)
                losers.push_back(loser->uid);
        }
    }
    return losers;
}

bool CNotebookLoader::LoadReference(NotebookVector& reference, UINT options, const NotebookVector& own)
{
    if ((options & 1) == 0) {
        reference = own;
        return true;
    }
    return LoadBusinessNotebooks(reference, 0);
}

bool CNotebookLoader::RemoveDuplicateBusinessNotebooks(NotebookMap& notebooks, UINT options)
{
    const UINT businessId = m_base->GetBusinessId();
    if (businessId == 0)
        return false;
    NotebookMap all;
    const NotebookMap* source = &notebooks;
    if ((options & 1) != 0) {
        if (!LoadBusinessNotebooks(all, 0))
            return false;
        source = &all;
    }
    NotebookVector reference;
    for (const auto& [uid, notebook] : *source)
        reference.push_back(notebook);
    for (UINT loser : ElectLosers(reference, businessId))
        notebooks.erase(loser);
    return true;
}

bool CNotebookLoader::RemoveDuplicateBusinessNotebooks(NotebookVector& notebooks, std::vector<UINT>& removed,
                                                       UINT options)
{
    const UINT businessId = m_base->GetBusinessId();
    if (businessId == 0)
        return false;
    NotebookVector reference;
    if (!LoadReference(reference, options, notebooks))
        return false;
    RemoveLosers(notebooks, ElectLosers(reference, businessId), [](const NotebookPtr& n) { return n->uid; },
                 &removed);
    return true;
}

bool CNotebookLoader::RemoveDuplicateBusinessNotebooks(NotebookVector& notebooks, UINT options)
{
    std::vector<UINT> removed;
    return RemoveDuplicateBusinessNotebooks(notebooks, removed, options);
}

bool CNotebookLoader::RemoveDuplicateBusinessNotebooks(CUidVector& notebooks, UINT options)
{
    const UINT businessId = m_base->GetBusinessId();
    if (businessId == 0)
        return false;
    NotebookVector reference;
    const bool loaded = (options & 1) != 0 ? LoadBusinessNotebooks(reference, 0)
                                           : LoadNotebooksByUids(notebooks, reference, 0);
    if (!loaded)
        return false;
    for (UINT loser : ElectLosers(reference, businessId))
        notebooks.Remove(loser);
    return true;
}
