// CQBBase: lookups of the team features' items: the workspace of a
// notebook and the notes of a workspace, the user's own spaces by name,
// users by name and service id, chat threads with their participants, and
// whether a material is already stored.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/threads/Lock.h"

#include "platform/Unicode.h"

#include <algorithm>
#include <sqlite3.h>

using account::kManyAfl;
using account::kManyToManyAfl;
using account::kOneAfl;
using account::kReverseOneAfl;

namespace {

constexpr UINT kMaterialGoneStatus = 0x80000008;

int BindUtf8(sqlite3_stmt* statement, int index, const char16_t* text)
{
    const std::string utf8 = winx::Utf16ToUtf8(text ? text : u"");
    return sqlite3_bind_text(statement, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

}  // namespace

// ---- workspaces ----

UINT CQBBase::GetItemNotebookWorkspace(const CItem* notebook, bool includeDiscoverable)
{
    const UINT workspace = GetFirstItemLink(notebook, Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), kOneAfl);
    if (workspace != 0 && !includeDiscoverable && IsDiscoverableWorkspace(workspace))
        return 0;
    return workspace;
}

UINT CQBBase::GetNotebookWorkspace(UINT notebook, bool includeDiscoverable)
{
    const UINT workspace = GetFirstLink(notebook, Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), kOneAfl);
    if (workspace != 0 && !includeDiscoverable && IsDiscoverableWorkspace(workspace))
        return 0;
    return workspace;
}

UINT CQBBase::GetNotebookWorkspaceInTran(CTran& tran, UINT notebook, bool includeDiscoverable)
{
    return GetItemNotebookWorkspace(LoadInTran(tran, notebook), includeDiscoverable);
}

void CQBBase::GetNotebookWorkspaceName(CString& name, UINT notebook, bool includeDiscoverable)
{
    name.Empty();
    if (const UINT workspace = GetNotebookWorkspace(notebook, includeDiscoverable))
        GetItemName(workspace, name, false);
}

void CQBBase::GetNotebookWorkspaceNameInTran(CString& name, CTran& tran, UINT notebook, bool includeDiscoverable)
{
    name.Empty();
    const UINT workspace = GetNotebookWorkspaceInTran(tran, notebook, includeDiscoverable);
    if (workspace != 0 && LoadInTran(tran, workspace))
        GetItemNameInTran(tran, workspace, name, true);
}

UINT CQBBase::GetWorkspaceBusinessIdInTran(CTran& tran, UINT workspace)
{
    return GetUIntInTran(tran, workspace, Aid(AttrDict::WORKSPACE_BUSINESSID));
}

bool CQBBase::GetWorkspaceNotes(UINT workspace, std::vector<UINT>& notes)
{
    std::vector<UINT> notebooks;
    if (!CBase::GetLinks(workspace, Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), kManyAfl, notebooks))
        return false;
    for (UINT notebook : notebooks)
        CBase::GetLinks(notebook, Aid(AttrDict::NOTEBOOK), kReverseOneAfl, notes);
    std::sort(notes.begin(), notes.end());
    return !notes.empty();
}

int CQBBase::GetWorkspaceNoteCount(UINT workspace)
{
    return static_cast<int>(account::QueryNumber(
        *this, u"SELECT SUM(note_count) FROM notebook_attr WHERE workspace_uid = ?",
        [&](sqlite3_stmt* statement) { return sqlite3_bind_int64(statement, 1, workspace); },
        account::BindText(u"uidWorkspace=%u", workspace)));
}

bool CQBBase::GetPersonalWorkspaces(std::vector<UINT>& workspaces)
{
    const size_t before = workspaces.size();
    if (GetBusinessId(0) != 0) {
        account::QueryUids(*this,
                           u"SELECT uid FROM workspace_attr WHERE (business_id IS NULL OR business_id == 0) AND is_user_member = 1",
                           nullptr, CString(), workspaces);
    } else {
        GetForwardLinks(workspaces, Aid(AttrDict::WORKSPACES), Aid(AttrDict::WORKSPACES));
    }
    return workspaces.size() > before;
}

UINT CQBBase::FindPersonalWorkspaceByName(const char16_t* name)
{
    std::vector<UINT> workspaces;
    GetPersonalWorkspaces(workspaces);
    return account::FindNamed(*this, workspaces, name);
}

UINT CQBBase::FindPersonalGroupspaceByName(const char16_t* name)
{
    const UINT user = GetAccountUserId();
    std::vector<UINT> groupspaces;
    account::QueryUids(*this,
                       u"SELECT uid FROM groupspace_attr WHERE (business_id IS NULL OR business_id == 0) AND is_user_member = 1 AND user_id = ?",
                       [&](sqlite3_stmt* statement) { return sqlite3_bind_int64(statement, 1, user); },
                       u"get current user id", groupspaces);
    return account::FindNamed(*this, groupspaces, name);
}

// ---- users ----

UINT CQBBase::FindUserByName(const char16_t* name)
{
    return account::FindListMemberByName(*this, AttrDict::USERS, name);
}

UINT CQBBase::FindUserByNameInTran(CTran& tran, const char16_t* name)
{
    return account::FindListMemberByNameInTran(*this, tran, AttrDict::USERS, name);
}

UINT CQBBase::FindUserByUserId(UINT userId)
{
    std::vector<UINT> users;
    GetForwardLinks(users, Aid(AttrDict::USERS), Aid(AttrDict::USERS));
    for (UINT user : users) {
        if (GetUInt(user, Aid(AttrDict::USER_ID)) == userId)
            return user;
    }
    return 0;
}

UINT CQBBase::FindUserByUserIdInTran(CTran& tran, UINT userId)
{
    std::vector<UINT> users;
    GetListMembersInTran(tran, users, Aid(AttrDict::USERS));
    for (UINT user : users) {
        if (GetItemUIntAttr(LoadInTran(tran, user), Aid(AttrDict::USER_ID)) == userId)
            return user;
    }
    return 0;
}

// ---- threads ----

UINT CQBBase::FindThreadById(LONGLONG id)
{
    return account::FindUidById(*this, u"SELECT uid FROM thread_attr WHERE id == ?", id);
}

LONGLONG CQBBase::GetThreadId(UINT thread)
{
    return GetLong(thread, Aid(AttrDict::THREAD_ID));
}

LONGLONG CQBBase::GetItemThreadMaxMessageId(const CItem* thread)
{
    return GetItemLongAttr(thread, Aid(AttrDict::THREAD_MAXMESSAGEID));
}

bool CQBBase::GetThreadParticipantsInTran(CTran& tran, UINT thread, std::vector<UINT>& participants)
{
    return GetLinksInTran(tran, thread, Aid(AttrDict::THREAD_PARTICIPANTS), kManyToManyAfl, participants);
}

bool CQBBase::GetThreadParticipantsText(UINT thread, CString& text, bool leaveOutSelf)
{
    text.Empty();
    std::vector<UINT> participants;
    if (!CBase::GetLinks(thread, Aid(AttrDict::THREAD_PARTICIPANTS), kManyToManyAfl, participants))
        return false;
    const UINT self = leaveOutSelf ? GetAccountUserId() : 0;
    const UINT selfUser = leaveOutSelf ? FindUserByUserId(self) : 0;
    bool sawSelf = false;
    std::vector<CString> names;
    for (UINT participant : participants) {
        if (leaveOutSelf) {
            const bool isSelf =
                (self != 0 && GetUInt(participant, Aid(AttrDict::IDENTITY_USERID)) == self) ||
                (selfUser != 0 &&
                 GetFirstLink(participant, Aid(AttrDict::CONTACT_USER), account::kForwardOneAfl) == selfUser);
            if (isSelf) {
                sawSelf = true;
                continue;
            }
        }
        CString name = GetItemNameString(participant, false);
        if (name.IsEmpty())
            name = GetText(participant, Aid(AttrDict::USER_FULLNAME));
        if (name.IsEmpty())
            name = GetText(participant, Aid(AttrDict::CONTACT_ID));
        if (!name.IsEmpty())
            names.push_back(std::move(name));
    }
    if (leaveOutSelf && sawSelf && names.empty()) {
        // Alone in the thread: the thread is named after the user.
        CString name = GetItemNameString(participants.front(), false);
        if (name.IsEmpty())
            name = GetText(participants.front(), Aid(AttrDict::CONTACT_ID));
        if (!name.IsEmpty())
            names.push_back(std::move(name));
    }
    text = JoinNames(std::move(names), u", ");
    return !text.IsEmpty();
}

bool CQBBase::MoveThreadMessagesInTran(CTran& tran, UINT fromThread, UINT toThread)
{
    CItem* from = LoadInTran(tran, fromThread);
    std::vector<UINT> messages;
    if (!from || !GetItemLinkAttr(from, Aid(AttrDict::MESSAGE_THREAD), kReverseOneAfl, messages))
        return true;  // nothing to move
    if (!SetLinksOfItemInTran(tran, from, Aid(AttrDict::MESSAGE_THREAD), kReverseOneAfl, {}))
        return false;
    return AddLinksInTran(tran, toThread, Aid(AttrDict::MESSAGE_THREAD), kReverseOneAfl, messages);
}

// ---- materials ----

bool CQBBase::MaterialExists(const char16_t* name, const char16_t* extension, const char16_t* resourceHash)
{
    CSharedLockGuard hold(GetLock());
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, u"SELECT * FROM material_attr where resourceHash=? AND name=? AND extension=? AND ((status & ?) == 0)");
    const auto bind = [&](int rc, const CString& text) {
        if (rc != SQLITE_OK) {
            statement.UpdateErrorText(false);
            throw CDBException(CDBException::CantBindParameter, text);
        }
    };
    bind(BindUtf8(statement, 1, resourceHash), account::BindText(u"hash=%s", resourceHash));
    bind(BindUtf8(statement, 2, name), account::BindText(u"name=%s", name));
    bind(BindUtf8(statement, 3, extension), account::BindText(u"extension=%s", extension));
    bind(sqlite3_bind_int(statement, 4, static_cast<int>(kMaterialGoneStatus)),
         account::BindText(u"status=%d", static_cast<int>(kMaterialGoneStatus)));
    return statement.StepRow();
}
