// CQBBase: notebooks, tags and saved searches found by name, the tag tree,
// the notebooks and notes outside the account's business, unique notebook
// names, and the finders of linked notebooks, business tags, messages and
// styled items.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/app/base/program/LimitsValidator.h"
#include "qbclient/core/threads/Lock.h"

#include "platform/Com.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sqlite3.h>

using account::kManyToManyAfl;
using account::kManyToManyBackAfl;
using account::kOneAfl;
using account::kReverseOneAfl;

namespace {

constexpr UINT kBackingNotebookFlag = 0x4000000;
constexpr UINT kQueryFormatBits = 0xF;
constexpr UINT kNoColour = 0xFFFFFFFF;
constexpr UINT kLastSuffix = 9998;

// A list's members in ascending uid order.
std::vector<UINT> SortedMembers(CQBBase& base, AttrDict list)
{
    std::vector<UINT> members;
    base.GetForwardLinks(members, base.Aid(list), base.Aid(list));
    std::sort(members.begin(), members.end());
    return members;
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// The first `count` units of the name, one fewer when the cut would split
// a surrogate pair.
CString FirstUnits(const CString& name, int count)
{
    if (count > 0 && count < name.GetLength() && IsHighSurrogate(name[count - 1]))
        --count;
    return name.Left(count);
}

// The first free candidate "<name> [n]" for `taken`, cut to `maxLength`.
template <class Taken>
bool MakeUniqueName(CString& name, int maxLength, Taken&& taken)
{
    if (!taken(name))
        return true;
    for (UINT n = 2; n <= kLastSuffix; ++n) {
        CString suffix;
        suffix.Format(u" [%u]", n);
        const int overflow = suffix.GetLength() + name.GetLength() - maxLength;
        CString candidate = overflow < 1 || name.GetLength() <= overflow
                                ? name
                                : FirstUnits(name, name.GetLength() - overflow);
        candidate.Append(suffix);
        if (!taken(candidate)) {
            name = candidate;
            return true;
        }
    }
    return false;
}

account::Binder BindBusinessId(UINT business)
{
    return [business](sqlite3_stmt* statement) { return sqlite3_bind_int64(statement, 1, business); };
}

}  // namespace

// ---- notebooks ----

bool CQBBase::GetNotebooks(std::vector<UINT>& notebooks)
{
    return GetForwardLinks(notebooks, Aid(AttrDict::NOTEBOOKS), Aid(AttrDict::NOTEBOOKS));
}

UINT CQBBase::FindPersonalNotebookByName(const char16_t* name)
{
    std::vector<UINT> notebooks;
    GetNotebooks(notebooks);
    std::erase_if(notebooks, [&](UINT notebook) { return IsInJoinedGroupspace(notebook); });
    return account::FindNamed(*this, notebooks, name);
}

UINT CQBBase::FindPersonalNotebookByNameInTran(CTran& tran, const char16_t* name)
{
    std::vector<UINT> notebooks;
    GetListMembersInTran(tran, notebooks, Aid(AttrDict::NOTEBOOKS));
    std::erase_if(notebooks, [&](UINT notebook) { return ItemIsInJoinedGroupspace(LoadInTran(tran, notebook)); });
    return account::FindNamedInTran(*this, tran, notebooks, name);
}

bool CQBBase::GetNotebooksOutsideBusiness(std::vector<UINT>& notebooks)
{
    const size_t before = notebooks.size();
    GetNotebooks(notebooks);
    const UINT business = GetBusinessId();
    account::QueryUids(*this,
                       u"SELECT uid FROM notebook_attr WHERE is_linked == 1 AND (business_id IS NULL OR business_id != ?)",
                       BindBusinessId(business), account::BindText(u"businessId=%u", business), notebooks);
    std::erase_if(notebooks, [&](UINT notebook) {
        return IsInJoinedGroupspace(notebook) || (GetFlags(notebook, Aid(AttrDict::FLAGS)) & kBackingNotebookFlag);
    });
    std::sort(notebooks.begin(), notebooks.end());
    return notebooks.size() > before;
}

UINT CQBBase::FindNotebookOutsideBusinessByName(const char16_t* name)
{
    std::vector<UINT> notebooks;
    GetNotebooksOutsideBusiness(notebooks);
    return account::FindNamed(*this, notebooks, name);
}

bool CQBBase::GetNotesOutsideBusiness(std::vector<UINT>& notes)
{
    std::vector<UINT> notebooks;
    if (!GetNotebooksOutsideBusiness(notebooks))
        return false;
    for (UINT notebook : notebooks)
        CBase::GetLinks(notebook, Aid(AttrDict::NOTEBOOK), kReverseOneAfl, notes);
    std::sort(notes.begin(), notes.end());
    return !notes.empty();
}

bool CQBBase::GetNotebookNotesInTran(CTran& tran, UINT notebook, std::vector<UINT>& notes)
{
    const CItem* item = LoadInTran(tran, notebook);
    return item && GetItemLinkAttr(item, Aid(AttrDict::NOTEBOOK), kReverseOneAfl, notes);
}

ULONGLONG CQBBase::GetNotebookNotesSizeInTran(CTran& tran, UINT notebook)
{
    std::vector<UINT> notes;
    GetNotebookNotesInTran(tran, notebook, notes);
    ULONGLONG total = 0;
    for (UINT note : notes)
        total += GetNoteSizeInTran(tran, note);
    return total;
}

ULONGLONG CQBBase::GetNotesSize(const std::vector<UINT>& notes)
{
    ULONGLONG total = 0;
    for (UINT note : notes)
        total += GetNoteSize(note);
    return total;
}

bool CQBBase::MakeUniquePersonalNotebookName(CString& name)
{
    return MakeUniqueName(name, CLimitsValidator::GetNotebookNameLenMax(),
                          [&](const CString& candidate) { return FindPersonalNotebookByName(candidate) != 0; });
}

bool CQBBase::MakeUniqueBusinessNotebookName(CString& name)
{
    return MakeUniqueName(name, CLimitsValidator::GetNotebookNameLenMax(),
                          [&](const CString& candidate) { return FindBusinessLinkedNotebookByName(candidate) != 0; });
}

UINT CQBBase::FindNotebookByName(const char16_t* name)
{
    return account::FindNamed(*this, SortedMembers(*this, AttrDict::NOTEBOOKS), name);
}

UINT CQBBase::FindNotebookByNameInTran(CTran& tran, const char16_t* name)
{
    std::vector<UINT> notebooks;
    GetListMembersInTran(tran, notebooks, Aid(AttrDict::NOTEBOOKS));
    std::sort(notebooks.begin(), notebooks.end());
    return account::FindNamedInTran(*this, tran, notebooks, name);
}

UINT CQBBase::FindLinkedNotebookByName(const char16_t* name)
{
    return account::FindNamed(*this, SortedMembers(*this, AttrDict::LINKED_NOTEBOOKS), name);
}

// ---- tags ----

UINT CQBBase::FindLinkedTagByName(const char16_t* name)
{
    return account::FindNamed(*this, SortedMembers(*this, AttrDict::LINKED_TAGS), name);
}

UINT CQBBase::FindNotebookTagByName(UINT notebook, const char16_t* name)
{
    std::vector<UINT> candidates;
    if (IsBusinessNotebook(notebook))
        GetBusinessTags(candidates);
    else
        CBase::GetLinks(notebook, Aid(AttrDict::LINKEDNOTEBOOK_TAGS), kManyToManyAfl, candidates);
    return account::FindNamed(*this, candidates, name);
}

UINT CQBBase::GetTagParent(UINT tag)
{
    return GetFirstLink(tag, Aid(AttrDict::SUBCATEGORY), kOneAfl);
}

UINT CQBBase::GetItemTagParent(const CItem* tag)
{
    return GetFirstItemLink(tag, Aid(AttrDict::SUBCATEGORY), kOneAfl);
}

// The tag's ancestors, nearest first; a loop in the parent links ends the
// walk instead of running forever.
static std::vector<UINT> TagAncestors(CQBBase& base, UINT tag)
{
    std::vector<UINT> ancestors;
    std::set<UINT> seen{tag};
    for (UINT parent = base.GetTagParent(tag); parent != 0 && seen.insert(parent).second;
         parent = base.GetTagParent(parent))
        ancestors.push_back(parent);
    return ancestors;
}

UINT CQBBase::GetTagDepth(UINT tag)
{
    return static_cast<UINT>(TagAncestors(*this, tag).size());
}

bool CQBBase::GetTagPathText(UINT tag, CString& text)
{
    text = GetItemNameString(tag, false);
    if (text.IsEmpty())
        return false;
    for (UINT ancestor : TagAncestors(*this, tag)) {
        CString name = GetItemNameString(ancestor, false);
        if (name.IsEmpty())
            continue;
        name.Append(u" ", 1);
        name.Append(text);
        text = name;
    }
    return true;
}

bool CQBBase::GetNotesTags(const std::vector<UINT>& notes, CUidVector& tags)
{
    tags.Clear();
    if (notes.empty())
        return false;
    CUidVector noteSet;
    noteSet.Assign(notes);
    CSharedLockGuard hold(GetLock());
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, u"SELECT distinct(data) FROM attrs WHERE aid = ? AND afl = ? AND UIDIN(uid, ?)");
    if (sqlite3_bind_int64(statement, 1, Aid(AttrDict::CATEGORY)) != SQLITE_OK ||
        sqlite3_bind_int64(statement, 2, kManyToManyAfl) != SQLITE_OK || !statement.BindUidVector(3, noteSet)) {
        statement.UpdateErrorText(false);
        throw CDBException(CDBException::CantBindParameter, u"getting notes tags");
    }
    while (statement.StepRow()) {
        const BYTE* data = nullptr;
        UINT size = 0;
        if (!statement.ColumnBlob(0, data, size) || !data)
            continue;
        std::vector<UINT> row(size / sizeof(UINT));
        std::memcpy(row.data(), data, row.size() * sizeof(UINT));
        tags.Reserve(tags.GetCount() + row.size());
        tags.InsertAll(row);
    }
    return !tags.IsEmpty();
}

bool CQBBase::GetNonBusinessTags(std::vector<UINT>& tags)
{
    return account::QueryUids(*this,
                              u"SELECT uid FROM tag_attr WHERE is_linked IS NULL OR business_id IS NULL ORDER BY uid",
                              nullptr, CString(), tags);
}

bool CQBBase::GetLinkedNotebookTagsInTran(CTran& tran, UINT notebook, std::vector<UINT>& tags)
{
    return GetLinksInTran(tran, notebook, Aid(AttrDict::LINKEDNOTEBOOK_TAGS), kManyToManyAfl, tags);
}

bool CQBBase::GetTagLinkedNotebooksInTran(CTran& tran, UINT tag, std::vector<UINT>& notebooks)
{
    return GetLinksInTran(tran, tag, Aid(AttrDict::LINKEDNOTEBOOK_TAGS), kManyToManyBackAfl, notebooks);
}

// ---- saved searches ----

UINT CQBBase::FindSavedSearchByName(const char16_t* name)
{
    return account::FindListMemberByName(*this, AttrDict::SAVED_SEARCHES, name);
}

bool CQBBase::GetSavedSearchQuery(UINT search, CString& query, UINT& format)
{
    query.Empty();
    if (!CBase::GetTextAttr(search, Aid(AttrDict::QUERY), query))
        return false;
    format = GetFlags(search, Aid(AttrDict::FLAGS)) & kQueryFormatBits;
    return !query.IsEmpty();
}

// ---- linked notebooks, messages and styled items ----

bool CQBBase::GetLinkedNotebooksBySharedNotebookGuid(const GUID& guid, std::vector<UINT>& notebooks)
{
    // Stored without braces, as the service writes it.
    const CString text = winx::GuidToString(guid, false);
    const std::string utf8 = winx::Utf16ToUtf8(text.GetString());
    return account::QueryUids(
        *this, u"SELECT uid FROM notebook_attr WHERE is_linked == 1 AND shared_notebook_guid == ?",
        [&](sqlite3_stmt* statement) {
            return sqlite3_bind_text(statement, 1, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        },
        account::BindText(u"shared notebook guid %S", utf8.c_str()), notebooks);
}

bool CQBBase::FindLinkedNotebookBySharedNotebookGuid(const GUID& guid, UINT& notebook)
{
    std::vector<UINT> notebooks;
    notebook = GetLinkedNotebooksBySharedNotebookGuid(guid, notebooks) ? notebooks.front() : 0;
    return notebook != 0;
}

bool CQBBase::GetNonBusinessLinkedNotebooks(std::vector<UINT>& notebooks)
{
    const UINT business = GetBusinessId();
    return account::QueryUids(*this,
                              u"SELECT uid FROM notebook_attr WHERE is_linked == 1 AND (business_id IS NULL OR business_id != ?)",
                              BindBusinessId(business), account::BindText(u"businessId=%u", business), notebooks);
}

bool CQBBase::GetNonBusinessLinkedNotebookNotes(std::vector<UINT>& notes)
{
    const UINT business = GetBusinessId();
    return account::QueryUids(*this,
                              u"SELECT N.uid FROM notebook_attr NB JOIN note_attr N ON N.notebook_uid = NB.uid WHERE NB.is_linked == 1 AND (NB.business_id IS NULL OR NB.business_id != ?) ORDER BY N.uid",
                              BindBusinessId(business), account::BindText(u"businessId=%u", business), notes);
}

int CQBBase::GetGroupspaceNoteCount(UINT groupspace)
{
    return static_cast<int>(account::QueryNumber(
        *this, u"SELECT SUM(note_count) FROM notebook_attr WHERE groupspace_uid = ?",
        [&](sqlite3_stmt* statement) { return sqlite3_bind_int64(statement, 1, groupspace); },
        account::BindText(u"uidGroupspace=%u", groupspace)));
}

UINT CQBBase::FindMessageById(LONGLONG id)
{
    return account::FindUidById(*this, u"SELECT uid FROM message_attr WHERE id == ?", id);
}

bool CQBBase::GetStyledItems(std::vector<UINT>& items)
{
    account::QueryUids(*this, u"SELECT uid FROM tag_attr WHERE item_color != -1 OR item_style > 0", nullptr,
                       CString(), items);
    account::QueryUids(*this, u"SELECT uid FROM notebook_attr WHERE item_color != -1 OR item_style > 0", nullptr,
                       CString(), items);
    std::vector<UINT> searches;
    GetForwardLinks(searches, Aid(AttrDict::SAVED_SEARCHES), Aid(AttrDict::SAVED_SEARCHES));
    for (UINT search : searches) {
        UINT style = 0;
        UINT colour = 0;
        const bool styled = CBase::GetUIntAttr(search, Aid(AttrDict::ITEM_STYLE), style) && style != 0;
        const bool coloured = CBase::GetUIntAttr(search, Aid(AttrDict::ITEM_COLOR), colour) && colour != kNoColour;
        if (styled || coloured)
            items.push_back(search);
    }
    std::sort(items.begin(), items.end());
    return !items.empty();
}
