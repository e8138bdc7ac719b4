// CQBBaseChangeModel: the change notifications' questions answered from the
// note database's accessors.

#include "qbclient/store/notedb/QBBaseChangeModel.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"

#include <utility>
#include <vector>

namespace {

// A resource keeps its note as a member keeps its list.
constexpr UINT kBackLinkAfl = 0xA0;

constexpr std::pair<WellKnownList, AttrDict> kListEntries[] = {
    {WellKnownList::Notebooks, AttrDict::NOTEBOOKS},
    {WellKnownList::LinkedNotebooks, AttrDict::LINKED_NOTEBOOKS},
    {WellKnownList::NotebookGroupspaceNotebooks, AttrDict::NOTEBOOK_GROUPSPACENOTEBOOKS},
    {WellKnownList::Categories, AttrDict::CATEGORIES},
    {WellKnownList::LinkedTags, AttrDict::LINKED_TAGS},
    {WellKnownList::Queries, AttrDict::QUERIES},
    {WellKnownList::SavedSearches, AttrDict::SAVED_SEARCHES},
    {WellKnownList::ActiveNotes, AttrDict::ACTIVE_NOTES},
    {WellKnownList::DeletedNotes, AttrDict::DELETED_NOTES},
    {WellKnownList::LinkedNotes, AttrDict::LINKED_NOTES},
    {WellKnownList::DeletedLinkedNotes, AttrDict::DELETED_LINKED_NOTES},
    {WellKnownList::SharedNotes, AttrDict::SHARED_NOTES},
    {WellKnownList::NoteGroupspaceNotes, AttrDict::NOTE_GROUPSPACENOTES},
    {WellKnownList::Resources, AttrDict::RESOURCES},
    {WellKnownList::Workspaces, AttrDict::WORKSPACES},
    {WellKnownList::WorkspaceInvitations, AttrDict::WORKSPACEINVITATIONS},
    {WellKnownList::WorkspaceMemberships, AttrDict::WORKSPACEMEMBERSHIPS},
    {WellKnownList::Groupspaces, AttrDict::GROUPSPACES},
    {WellKnownList::GroupspaceInvitations, AttrDict::GROUPSPACEINVITATIONS},
    {WellKnownList::GroupspaceMemberships, AttrDict::GROUPSPACEMEMBERSHIPS},
};

}  // namespace

bool CQBBaseChangeModel::GetResourceNote(CItem& resource, UINT& noteUid)
{
    const UINT aid = m_base.Aid(AttrDict::RESOURCE);
    std::vector<UINT> notes;
    if (aid == 0 || !resource.GetLinks(aid, kBackLinkAfl, notes) || notes.front() == 0)
        return false;
    noteUid = notes.front();
    return true;
}

bool CQBBaseChangeModel::GetIdentityGuid(GUID& guid)
{
    const UINT baseItem = m_base.GetBaseItemUid();
    return baseItem != 0 && m_base.GetGuid(baseItem, 0, guid);
}

bool CQBBaseChangeModel::IsInList(UINT uid, WellKnownList list)
{
    AttrDict entry{};
    return FindListEntry(list, entry) && m_base.IsInList(uid, m_base.Aid(entry));
}

bool CQBBaseChangeModel::FindListEntry(WellKnownList list, AttrDict& entry)
{
    for (const auto& [known, dictionaryEntry] : kListEntries) {
        if (known == list) {
            entry = dictionaryEntry;
            return true;
        }
    }
    return false;
}

