#include "qbscript/ScriptNotebookHelper.h"

#include "qbclient/api/values/AccountLimits.h"
#include "qbclient/app/base/program/LimitsValidator.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteStatement.h"

namespace {

// Notes may not be created in a notebook whose restrictions hold this bit.
constexpr UINT kNoCreateNotesRestriction = 0x2;
// The notebook's type bits in FLAGS.
constexpr UINT kNotebookTypeMask = 0xE;
// The note database's flag of a linked notebook kept on this computer only.
constexpr UINT kLocalLinkedNotebookFlag = 0x2000000;
// The database error kind of a statement whose parameter cannot be bound.
constexpr DWORD kBindFailedKind = 3;

const char16_t* const kCountLinkedNotebooksSql =
    u"SELECT (SELECT COUNT(uid) FROM notebook_attr    WHERE is_linked = 1 AND    shared_notebook_guid IS NOT NULL AND"
    u"    (flags & ?) = 0 ) + (SELECT COUNT(uid) FROM notebook_attr    WHERE is_linked == 1 AND    shared_notebook_guid"
    u" IS NULL AND    (workspace_uid IS NULL OR workspace_uid = 0) )AS SUMCOUNT";

// The account's own notebook limit when its stored limits give one, else
// the service's default.
UINT NotebookLimit(CQBBase& base)
{
    quillbox::orbis::AccountLimits limits;
    qbsync::CQBTier2AccountLimits stored(&base);
    if (stored.GetLimits(limits) && limits.__isset.userNotebookCountMax && limits.userNotebookCountMax > 0)
        return static_cast<UINT>(limits.userNotebookCountMax);
    return static_cast<UINT>(CLimitsValidator::GetUserNotebookCountMax());
}

}  // namespace

int ParseScriptNotebookType(const CString& text)
{
    static const char16_t* const kNames[] = {u"all", u"local", u"synced", u"published", u"business"};
    for (int type = 0; type < 5; ++type) {
        if (text.CompareNoCase(kNames[type]) == 0)
            return type;
    }
    return -1;
}

UINT CountLinkedNotebooks(CQBBase& base)
{
    CSharedLockGuard hold(&base.GetLock());
    CSQLiteConnectionRef connection(base);
    CSQLiteStatement statement(connection, kCountLinkedNotebooksSql);
    if (sqlite3_bind_int(statement, 1, static_cast<int>(kLocalLinkedNotebookFlag)) != SQLITE_OK) {
        CString text;
        text.Format(u"CQBBase::nbfLocalLinkedNotebook=%u", kLocalLinkedNotebookFlag);
        throw CDBException(kBindFailedKind, text);
    }
    return statement.StepRow() ? static_cast<UINT>(sqlite3_column_int(statement, 0)) : 0;
}

bool CScriptNotebookHelper::IsBusinessTarget(int type)
{
    return type == kScriptNotebookBusiness && m_base.GetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::BUSINESS_ID)) != 0;
}

UINT CScriptNotebookHelper::CreateNotebookInTran(CTran& tran, const CString& name, int type)
{
    CItem* notebook = type == kScriptNotebookBusiness ? m_base.CreateBusinessNotebookItem(tran, name.GetString())
                                                      : m_base.CreateNotebookItem(tran, name.GetString());
    if (!notebook) {
        m_lastError.Format(u"Can't create notebook, error: %s", CBaseLastError::GetErrorText());
        return 0;
    }
    if (type != kScriptNotebookBusiness) {
        const UINT bits = type == kScriptNotebookLocal ? 0x2 : type == kScriptNotebookPublished ? 0x4 : 0;
        m_base.ModifyItemFlags(notebook, m_base.Aid(AttrDict::FLAGS), kNotebookTypeMask, bits);
    }
    return notebook->GetUid();
}

UINT CScriptNotebookHelper::CreateNotebookCommitted(const CString& name, int type)
{
    CTran tran(&m_base);
    UINT notebook = 0;
    {
        CSharedLockGuard hold(&m_base.GetLock());
        notebook = CreateNotebookInTran(tran, name, type);
    }
    if (notebook && !tran.Commit()) {
        m_lastError.Format(u"Can't commit transaction, error: %s", CBaseLastError::GetErrorText());
        return 0;
    }
    return notebook;
}

bool CScriptNotebookHelper::FindTarget(const CString& name, int type, UINT& found)
{
    m_lastError.Empty();
    found = 0;
    if (!IsBusinessTarget(type))
        return false;
    found = m_base.FindBusinessLinkedNotebookByName(name.GetString());
    if (found && (m_base.GetUInt(found, m_base.Aid(AttrDict::NOTEBOOK_RESTRICTIONS)) & kNoCreateNotesRestriction)) {
        m_lastError = u"You do not have permissions to create notes in this notebook";
        return false;
    }
    return true;
}

UINT CScriptNotebookHelper::FindOrCreateNotebookInTran(CTran& tran, const CString& name, int type)
{
    UINT found = 0;
    if (!FindTarget(name, type, found))
        return 0;
    return found ? found : CreateNotebookInTran(tran, name, kScriptNotebookBusiness);
}

UINT CScriptNotebookHelper::FindOrCreateTargetNotebook(const CString& name, int type)
{
    UINT found = 0;
    if (!FindTarget(name, type, found))
        return 0;
    return found ? found : CreateNotebookCommitted(name, kScriptNotebookBusiness);
}

UINT CScriptNotebookHelper::CreateNotebookChecked(const CString& name, int type)
{
    m_lastError.Empty();
    if (!IsBusinessTarget(type))
        return 0;
    if (m_base.FindBusinessLinkedNotebookByName(name.GetString())) {
        m_lastError = u"Specified notebook already exists";
        return 0;
    }
    const UINT limit = NotebookLimit(m_base);
    if (CountLinkedNotebooks(m_base) >= limit) {
        m_lastError = u"Notebook limit has been reached.";
        return 0;
    }
    return CreateNotebookCommitted(name, kScriptNotebookBusiness);
}
