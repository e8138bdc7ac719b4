// CQBBase: the business's content (notebooks, notes, tags, workspaces and
// groupspaces of the account's business), its lookups by name, and the
// choice of a default notebook for new notes.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/threads/Lock.h"

#include <algorithm>
#include <sqlite3.h>

using account::kBackingNotebookFlag;
using account::kDefaultNotebookFlag;
using account::kNoDefaultRestriction;
using account::kReverseOneAfl;

namespace {

constexpr UINT kLocalKindFlag = 0x2;
constexpr UINT kMarkedFlag = 0x1000000;

}  // namespace

// ---- business content ----

bool CQBBase::GetBusinessLinkedNotebooksInTran(CTran& tran, std::vector<UINT>& notebooks)
{
    // The account's business id, as GetBusinessLinkedNotebooks and
    // IsBusinessNotebook read it: index 0, else index 1.
    UINT business = GetBusinessIdInTran(tran, 0);
    if (business == 0)
        business = GetBusinessIdInTran(tran, 1);
    if (business == 0)
        return false;
    std::vector<UINT> linked;
    GetListMembersInTran(tran, linked, Aid(AttrDict::LINKED_NOTEBOOKS));
    const size_t before = notebooks.size();
    for (UINT notebook : linked) {
        if (GetLinkedNotebookBusinessIdInTran(tran, notebook) == business)
            notebooks.push_back(notebook);
    }
    return notebooks.size() > before;
}

// The notes (or the deleted notes) of the business notebooks, sorted.
static bool BusinessNotebookNotes(CQBBase& base, UINT notebookLinkAid, std::vector<UINT>& notes)
{
    std::vector<UINT> notebooks;
    base.GetBusinessLinkedNotebooks(notebooks);
    for (UINT notebook : notebooks)
        base.CBase::GetLinks(notebook, notebookLinkAid, kReverseOneAfl, notes);
    std::sort(notes.begin(), notes.end());
    return !notes.empty();
}

bool CQBBase::GetBusinessNotes(std::vector<UINT>& notes)
{
    return BusinessNotebookNotes(*this, Aid(AttrDict::NOTEBOOK), notes);
}

bool CQBBase::GetDeletedBusinessNotes(std::vector<UINT>& notes)
{
    return BusinessNotebookNotes(*this, Aid(AttrDict::NOTEBOOKOLD), notes);
}

bool CQBBase::GetBusinessTags(std::vector<UINT>& tags)
{
    account::QueryUids(*this, u"SELECT uid FROM tag_attr WHERE business_id IS NOT NULL ORDER BY uid", nullptr,
                       CString(), tags);
    return !tags.empty();
}

// The business's spaces (workspaces or groupspaces) the user is a member of.
static bool BusinessSpaces(CQBBase& base, const char16_t* sql, const char16_t* bindText, std::vector<UINT>& spaces)
{
    const UINT business = base.GetAccountBusinessId();
    if (business == 0)
        return false;
    account::QueryUids(
        base, sql, [&](sqlite3_stmt* statement) { return sqlite3_bind_int64(statement, 1, business); }, bindText,
        spaces);
    return !spaces.empty();
}

bool CQBBase::GetBusinessWorkspaces(std::vector<UINT>& workspaces)
{
    return BusinessSpaces(*this, u"SELECT uid FROM workspace_attr WHERE business_id == ? AND is_user_member = 1",
                          u"retrieving business workspaces", workspaces);
}

// ---- business lookups by name ----

UINT CQBBase::FindBusinessGroupspaceByName(const char16_t* name)
{
    std::vector<UINT> groupspaces;
    BusinessSpaces(*this, u"SELECT uid FROM groupspace_attr WHERE business_id == ? AND is_user_member = 1",
                   u"retrieving business groupspaces", groupspaces);
    return account::FindNamed(*this, groupspaces, name);
}

UINT CQBBase::FindBusinessWorkspaceByName(const char16_t* name)
{
    std::vector<UINT> workspaces;
    GetBusinessWorkspaces(workspaces);
    return account::FindNamed(*this, workspaces, name);
}

UINT CQBBase::FindBusinessLinkedNotebookByName(const char16_t* name)
{
    std::vector<UINT> notebooks;
    GetBusinessLinkedNotebooks(notebooks);
    return account::FindNamed(*this, notebooks, name);
}

UINT CQBBase::FindBusinessLinkedNotebookByNameInTran(CTran& tran, const char16_t* name)
{
    std::vector<UINT> notebooks;
    GetBusinessLinkedNotebooksInTran(tran, notebooks);
    return account::FindNamedInTran(*this, tran, notebooks, name);
}

UINT CQBBase::FindLinkedNotebookWithFlagInTran(CTran& tran)
{
    std::vector<UINT> linked;
    GetListMembersInTran(tran, linked, Aid(AttrDict::LINKED_NOTEBOOKS));
    for (UINT notebook : linked) {
        if (GetItemUIntAttr(LoadInTran(tran, notebook), Aid(AttrDict::FLAGS)) & kMarkedFlag)
            return notebook;
    }
    return 0;
}

UINT CQBBase::FindBusinessNotebookWithFlag()
{
    std::vector<UINT> notebooks;
    GetBusinessLinkedNotebooks(notebooks);
    return account::FirstWithFlag(*this, notebooks, kMarkedFlag);
}

// ---- default notebooks ----

namespace {

// What the default-notebook choice reads of one notebook.
struct NotebookFacts {
    UINT uid = 0;
    UINT flags = 0;
    UINT restrictions = 0;
    double created = 0;
    bool inJoinedGroupspace = false;
};

// The notebook flagged as default; else, unless strict, `fallback`'s pick.
template <class Fallback>
UINT ChooseDefault(const std::vector<NotebookFacts>& notebooks, bool strict, Fallback&& fallback)
{
    for (const NotebookFacts& notebook : notebooks) {
        if (notebook.flags & kDefaultNotebookFlag)
            return notebook.uid;
    }
    return strict ? 0 : fallback(notebooks);
}

UINT FirstUnrestricted(const std::vector<NotebookFacts>& notebooks)
{
    for (const NotebookFacts& notebook : notebooks) {
        if (!(notebook.restrictions & kNoDefaultRestriction))
            return notebook.uid;
    }
    return 0;
}

// The oldest notebook by a known creation date that `eligible` accepts;
// the first of equal dates.
template <class Eligible>
UINT Oldest(const std::vector<NotebookFacts>& notebooks, Eligible&& eligible)
{
    const NotebookFacts* oldest = nullptr;
    for (const NotebookFacts& notebook : notebooks) {
        if (notebook.created == 0 || !eligible(notebook))
            continue;
        if (!oldest || notebook.created < oldest->created)
            oldest = &notebook;
    }
    return oldest ? oldest->uid : 0;
}

// The local kind bit counts unless the notebook is in a joined groupspace.
bool IsLocalKind(const NotebookFacts& notebook)
{
    return (notebook.flags & kLocalKindFlag) && !notebook.inJoinedGroupspace;
}

}  // namespace

// The facts of the loaded notebooks, in list order.
static std::vector<NotebookFacts> FactsOf(CQBBase& base, const std::vector<const CItem*>& items)
{
    std::vector<NotebookFacts> facts;
    for (const CItem* item : items) {
        if (!item)
            continue;
        NotebookFacts notebook;
        notebook.uid = item->GetUid();
        notebook.flags = GetItemUIntAttr(item, base.Aid(AttrDict::FLAGS));
        notebook.restrictions = GetItemUIntAttr(item, base.Aid(AttrDict::NOTEBOOK_RESTRICTIONS));
        notebook.created = GetItemDoubleAttr(item, base.Aid(AttrDict::DATE_CREATED));
        facts.push_back(notebook);
    }
    return facts;
}

// The notebooks of a list loaded in the transaction, with the groupspace
// rule read for each.
static std::vector<NotebookFacts> ListFacts(CQBBase& base, CTran& tran, const std::vector<UINT>& uids)
{
    std::vector<const CItem*> items;
    {
        CSharedLockGuard hold(base.GetLock());
        for (UINT uid : uids)
            items.push_back(tran.GetItem(uid));
    }
    std::vector<NotebookFacts> facts = FactsOf(base, items);
    for (NotebookFacts& notebook : facts) {
        const UINT groupspace = base.GetNotebookGroupspaceInTran(tran, notebook.uid, true);
        notebook.inJoinedGroupspace = groupspace != 0 && !base.IsDiscoverableGroupspace(groupspace);
    }
    return facts;
}

static std::vector<NotebookFacts> StoreListFacts(CQBBase& base, const std::vector<UINT>& uids)
{
    CTran tran(&base);  // read only, never committed
    return ListFacts(base, tran, uids);
}

UINT CQBBase::GetDefaultNotebook(bool strict)
{
    std::vector<UINT> notebooks;
    GetForwardLinks(notebooks, Aid(AttrDict::NOTEBOOKS), Aid(AttrDict::NOTEBOOKS));
    return ChooseDefault(StoreListFacts(*this, notebooks), strict, [](const std::vector<NotebookFacts>& facts) {
        return Oldest(facts, [](const NotebookFacts& notebook) {
            return !IsLocalKind(notebook) && !notebook.inJoinedGroupspace && !(notebook.flags & kBackingNotebookFlag);
        });
    });
}

UINT CQBBase::GetDefaultNotebookInTran(CTran& tran, bool strict)
{
    std::vector<UINT> notebooks;
    GetListMembersInTran(tran, notebooks, Aid(AttrDict::NOTEBOOKS));
    return ChooseDefault(ListFacts(*this, tran, notebooks), strict, [](const std::vector<NotebookFacts>& facts) {
        return Oldest(facts, [](const NotebookFacts& notebook) { return !IsLocalKind(notebook); });
    });
}

UINT CQBBase::GetDefaultBusinessNotebook(bool strict)
{
    std::vector<UINT> notebooks;
    GetBusinessLinkedNotebooks(notebooks);
    return ChooseDefault(StoreListFacts(*this, notebooks), strict, FirstUnrestricted);
}

UINT CQBBase::GetDefaultLinkedNotebookInTran(CTran& tran, bool strict)
{
    std::vector<UINT> notebooks;
    GetListMembersInTran(tran, notebooks, Aid(AttrDict::LINKED_NOTEBOOKS));
    return ChooseDefault(ListFacts(*this, tran, notebooks), strict, FirstUnrestricted);
}
