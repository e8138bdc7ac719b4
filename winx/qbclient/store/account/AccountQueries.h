#pragma once
// What the account's lookups share: the link flags they read, the name
// comparison and the runs of one SQL query for uids.

#include "qbclient/store/notedb/QBBase.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <vector>

struct sqlite3_stmt;

namespace account {

constexpr UINT kManyAfl = 0x50;         // a list's members, a one-to-many link from the one
constexpr UINT kOneAfl = 0xA0;          // a member's link back to its list or owner
constexpr UINT kForwardOneAfl = 0x90;   // the notebook of a note, the thread of a message
constexpr UINT kReverseOneAfl = 0x60;   // the notes of a notebook, the messages of a thread
constexpr UINT kManyToManyAfl = 0xD0;   // a note's tags, a thread's participants
constexpr UINT kManyToManyBackAfl = 0xE0;
constexpr UINT kPlainLinkAfl = 0x10;    // a forward link, with an index above bit 16
constexpr UINT kAttachmentOfAfl = 0x20;

// Bits of a notebook's FLAGS and NOTEBOOK_RESTRICTIONS.
constexpr UINT kDefaultNotebookFlag = 0x1;
constexpr UINT kBackingNotebookFlag = 0x4000000;
constexpr UINT kNoDefaultRestriction = 0x2;

constexpr UINT IndexedAfl(UINT index, UINT lowFlags)
{
    return (index << 16) | lowFlags;
}

// The note database's name comparison says the names are equal.
bool NamesEqual(const CString& stored, const char16_t* name);

// The first uid whose stored name (no uid fallback) equals `name`; 0 when none.
UINT FindNamed(CQBBase& base, const std::vector<UINT>& uids, const char16_t* name);
// The same with the names read from the items loaded in the transaction.
UINT FindNamedInTran(CQBBase& base, CTran& tran, const std::vector<UINT>& uids, const char16_t* name);

// The first member of a list (in list order) whose name equals `name`,
// from the store or as the transaction sees the list and the names.
UINT FindListMemberByName(CQBBase& base, AttrDict list, const char16_t* name);
UINT FindListMemberByNameInTran(CQBBase& base, CTran& tran, AttrDict list, const char16_t* name);

// The first item whose FLAGS has `flag`, in the vector's order; 0 when none.
UINT FirstWithFlag(CQBBase& base, const std::vector<UINT>& uids, UINT flag);

// Binds the parameters of a statement; an SQLite result code.
using Binder = std::function<int(sqlite3_stmt*)>;

// Runs `sql` on the thread's connection under the read hold and appends
// the non-zero uids of its first column. A failed bind throws the database
// exception CantBindParameter with `bindText`; a failed step ends the rows.
// True when uids were appended.
bool QueryUids(CQBBase& base, const char16_t* sql, const Binder& bind, const CString& bindText,
               std::vector<UINT>& uids);
// The first column of the first row as a 64-bit number (NULL as 0); 0
// when there is no row.
LONGLONG QueryNumber(CQBBase& base, const char16_t* sql, const Binder& bind, const CString& bindText);

// The first uid of `sql` with a 64-bit id bound (its bind-failure text
// "id=<id>"); 0 when none.
UINT FindUidById(CQBBase& base, const char16_t* sql, LONGLONG id);

// "<format>" with one value, for the bind-failure texts.
template <class T>
CString BindText(const char16_t* format, T value)
{
    CString text;
    text.Format(format, value);
    return text;
}

}  // namespace account
