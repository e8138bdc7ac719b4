// CQBBase: the reminder queries of the note list, the notebooks and notes
// of a stack, and the shortcut bar with its stacks.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/search/NameCompare.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/values/Attr.h"

#include "qbclient/core/threads/Lock.h"

#include "platform/Unicode.h"

#include <algorithm>
#include <sqlite3.h>

namespace {

constexpr UINT kLinkTypeBits = 0xF;
constexpr UINT kLinkKindBits = 0xF0;

bool IsViewMode(int mode)
{
    return mode == 1 || mode == 2;
}

int BindStackName(sqlite3_stmt* statement, const CString& name)
{
    const std::string utf8 = winx::Utf16ToUtf8(name.GetString());
    return sqlite3_bind_text(statement, 1, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// The uid of the notebook whose name is least by the name comparison; on
// equal names the first, and an unnamed one gives way to the next.
template <class NameOf>
UINT FirstByName(const std::vector<UINT>& notebooks, NameOf&& nameOf)
{
    UINT best = 0;
    CString bestName;
    for (UINT notebook : notebooks) {
        const CString name = nameOf(notebook);
        if (!bestName.IsEmpty() &&
            CompareNamesNatural(name.GetString(), name.GetLength(), bestName.GetString(), bestName.GetLength()) >= 0)
            continue;
        best = notebook;
        bestName = name;
    }
    return best;
}

}  // namespace

// ---- reminders ----

bool CQBBase::GetNotebookReminderNotes(UINT notebook, double maxOrder, std::vector<UINT>& notes)
{
    const size_t before = notes.size();
    if (maxOrder == 0) {
        account::QueryUids(*this,
                           u"SELECT uid FROM note_attr WHERE notebook_uid = ? AND reminder_order IS NOT NULL AND reminder_order != 0 ORDER BY reminder_order DESC",
                           [&](sqlite3_stmt* statement) { return sqlite3_bind_int64(statement, 1, notebook); },
                           account::BindText(u"uidNotebook=%u", notebook), notes);
        return notes.size() > before;
    }
    CSharedLockGuard hold(GetLock());
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection,
                               u"SELECT uid FROM note_attr WHERE notebook_uid = ? AND reminder_order IS NOT NULL AND reminder_order != 0 AND reminder_order <= ? ORDER BY reminder_order DESC");
    if (sqlite3_bind_int64(statement, 1, notebook) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        throw CDBException(CDBException::CantBindParameter, account::BindText(u"uidNotebook=%u", notebook));
    }
    if (sqlite3_bind_double(statement, 2, maxOrder) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        throw CDBException(CDBException::CantBindParameter, account::BindText(u"withOrderLessThan=%f", maxOrder));
    }
    while (statement.StepRow()) {
        if (const UINT uid = ColumnUInt32(statement, 0))
            notes.push_back(uid);
    }
    return notes.size() > before;
}

double CQBBase::GetMaxReminderOrder(UINT notebook)
{
    if (notebook == 0)
        return 0;
    CSharedLockGuard hold(GetLock());
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, u"SELECT MAX(reminder_order) FROM note_attr WHERE notebook_uid = ?");
    if (sqlite3_bind_int64(statement, 1, notebook) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        throw CDBException(CDBException::CantBindParameter, account::BindText(u"uidNotebook=%u", notebook));
    }
    return statement.StepRow() ? sqlite3_column_double(statement, 0) : 0;
}

bool CQBBase::GetReminderNotesAmong(const std::vector<UINT>& notes, std::vector<UINT>& withReminder)
{
    CUidVector among;
    among.Assign(notes);
    CSharedLockGuard hold(GetLock());
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, u"SELECT uid FROM note_attr WHERE reminder_order IS NOT NULL AND reminder_order != 0 AND UIDIN(uid, ?) ORDER BY uid");
    if (!statement.BindUidVector(1, among)) {
        statement.UpdateErrorText(false);
        throw CDBException(CDBException::CantBindParameter, u"reminder filter vuid");
    }
    const size_t before = withReminder.size();
    while (statement.StepRow()) {
        if (const UINT uid = ColumnUInt32(statement, 0))
            withReminder.push_back(uid);
    }
    return withReminder.size() > before;
}

bool CQBBase::AnyNoteHasReminder(const std::vector<UINT>& notes)
{
    std::vector<UINT> withReminder;
    return GetReminderNotesAmong(notes, withReminder);
}

bool CQBBase::GetNotesWithReminderTime(std::vector<UINT>& notes)
{
    return account::QueryUids(*this,
                              u"SELECT uid FROM note_attr WHERE reminder_time IS NOT NULL ORDER BY reminder_time",
                              nullptr, CString(), notes);
}

// ---- stacks ----

bool CQBBase::GetStackNotebooks(const StackRef& stack, std::vector<UINT>& notebooks)
{
    CString sql = u"SELECT uid FROM notebook_attr WHERE stack = ?";
    if (IsViewMode(stack.mode))
        sql.Append(u" AND is_linked == 1 AND is_accessible is NULL");
    return account::QueryUids(
        *this, sql, [&](sqlite3_stmt* statement) { return BindStackName(statement, stack.name); },
        account::BindText(u"stack=%s", stack.name.GetString()), notebooks);
}

bool CQBBase::GetStackNotes(const StackRef& stack, std::vector<UINT>& notes)
{
    CString sql = u"SELECT N.uid FROM note_attr N, notebook_attr NB WHERE N.notebook_uid = NB.uid AND stack = ? AND (N.is_deleted IS NULL OR N.is_deleted = 0)";
    if (IsViewMode(stack.mode))
        sql.Append(u" AND NB.is_linked == 1 AND NB.is_accessible is NULL");
    sql.Append(u" ORDER BY N.uid");
    return account::QueryUids(
        *this, sql, [&](sqlite3_stmt* statement) { return BindStackName(statement, stack.name); },
        account::BindText(u"stack=%s", stack.name.GetString()), notes);
}

bool CQBBase::GetLinkedStackNotebooksInTran(CTran& tran, const char16_t* stack, std::vector<UINT>& notebooks)
{
    std::vector<UINT> linked;
    GetListMembersInTran(tran, linked, Aid(AttrDict::LINKED_NOTEBOOKS));
    std::sort(linked.begin(), linked.end());
    const size_t before = notebooks.size();
    for (UINT notebook : linked) {
        if (stack && GetItemTextAttr(LoadInTran(tran, notebook), Aid(AttrDict::NOTEBOOK_STACK)) == stack)
            notebooks.push_back(notebook);
    }
    return notebooks.size() > before;
}

bool CQBBase::GetLinkedNotebookStacks(std::set<CString>& stacks)
{
    stacks.clear();
    std::vector<UINT> linked;
    GetForwardLinks(linked, Aid(AttrDict::LINKED_NOTEBOOKS), Aid(AttrDict::LINKED_NOTEBOOKS));
    std::sort(linked.begin(), linked.end());
    for (UINT notebook : linked) {
        CString stack = GetText(notebook, Aid(AttrDict::NOTEBOOK_STACK));
        if (!stack.IsEmpty())
            stacks.insert(std::move(stack));
    }
    return !stacks.empty();
}

bool CQBBase::GetLinkedNotebookStackList(std::vector<CString>& stacks)
{
    std::set<CString> names;
    GetLinkedNotebookStacks(names);
    stacks.assign(names.begin(), names.end());
    return !stacks.empty();
}

bool CQBBase::HasLinkedNotebookStack(const char16_t* stack)
{
    std::set<CString> names;
    GetLinkedNotebookStacks(names);
    return stack && std::any_of(names.begin(), names.end(),
                                [&](const CString& name) { return account::NamesEqual(name, stack); });
}

UINT CQBBase::GetFirstStackNotebook(const StackRef& stack)
{
    std::vector<UINT> notebooks;
    GetStackNotebooks(stack, notebooks);
    return FirstByName(notebooks, [&](UINT notebook) { return GetItemNameString(notebook, false); });
}

UINT CQBBase::GetFirstLinkedStackNotebookInTran(CTran& tran, const char16_t* stack)
{
    std::vector<UINT> notebooks;
    GetLinkedStackNotebooksInTran(tran, stack, notebooks);
    return FirstByName(notebooks, [&](UINT notebook) {
        CString name;
        GetItemNameInTran(tran, notebook, name, false);
        return name;
    });
}

// ---- shortcuts ----

bool CQBBase::GetShortcutTargetsInTran(CTran& tran, std::vector<UINT>& targets)
{
    const CItem* shortcuts = LoadInTran(tran, Aid(AttrDict::SHORTCUT_ITEMS));
    if (!shortcuts)
        return false;
    const UINT aid = Aid(AttrDict::SHORTCUT_ITEM);
    const size_t before = targets.size();
    // Stored by attribute id, then flags: the positions in order.
    for (const auto& value : shortcuts->GetAttrs()) {
        const UINT afl = value->GetAfl();
        if (value->GetAid() != aid || (afl & kLinkTypeBits) != 0 || (afl & kLinkKindBits) != account::kPlainLinkAfl)
            continue;
        if (const UINT target = GetFirstItemLink(shortcuts, aid, afl))
            targets.push_back(target);
    }
    return targets.size() > before;
}

bool CQBBase::GetShortcutTargets(std::vector<UINT>& targets)
{
    CSharedLockGuard hold(GetLock());
    CTran tran(this);  // read only, never committed
    return GetShortcutTargetsInTran(tran, targets);
}

UINT CQBBase::FindShortcutStackByName(const char16_t* name)
{
    return account::FindListMemberByName(*this, AttrDict::SHORTCUT_STACKS, name);
}

UINT CQBBase::FindShortcutStackByNameInTran(CTran& tran, const char16_t* name)
{
    return account::FindListMemberByNameInTran(*this, tran, AttrDict::SHORTCUT_STACKS, name);
}
