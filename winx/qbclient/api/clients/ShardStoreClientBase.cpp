#include "qbclient/api/clients/ShardStoreClientBase.h"

#include "qbclient/api/clients/TokenProviderAccess.h"

#include "qbclient/sync/base/NoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

using namespace quillbox::orbis;

namespace qbsync {

CString CShardStoreClientBase::Quoted(const CString& text)
{
    return u"\"" + text + u"\"";
}

CString CShardStoreClientBase::FormatLine(const char16_t* format, const CString& first, const CString& second)
{
    CString line;
    line.Format(format, first.GetString(), second.GetString());
    return line;
}

void CShardStoreClientBase::LogCaughtUnknownFailure(const CString& line)
{
    SyncLogError(u"%s", line.GetString());
}

bool CShardStoreClientBase::BusinessShardConnection(INoteDatabase* database, const BusinessShardLines& lines,
                                                    const std::function<void()>& connect)
{
    const CString name = database ? database->GetBusinessName() : CString();
    const CString label = Quoted(name);
    SyncLogDebug(lines.start, label.GetString());
    if (!database || database->GetBusinessId() == 0)
        return false;
    if (SyncContext().IsVerboseLogging())
        SyncLogInfo(u"Connecting to business %s", name.GetString());
    return GuardedShardConnection(FormatLine(u"Caught exception authenticating business %s", label), [&] {
        EnsureBusinessAuthenticated(database);
        const User business = BusinessUser();
        if (business.shardId.empty()) {
            SyncLogError(lines.missingShardId, label.GetString());
            return false;
        }
        if (business.username.empty()) {
            SyncLogError(lines.missingUsername, label.GetString());
            return false;
        }
        m_strAuthToken = BusinessAuthToken();
        if (m_strAuthToken.empty()) {
            SyncLogError(lines.missingToken, label.GetString());
            return false;
        }
        connect();
        return true;
    });
}

CString CShardStoreClientBase::SharedNotebookLabel(INoteDatabase* database, UINT notebookUid, bool uidWhenNameEmpty)
{
    if (notebookUid == kAccountNotebook)
        return u"[shared notebook]";
    if (notebookUid == kBusinessNotebook)
        return u"[business notebook]";
    if (!database)
        return CString();
    return Quoted(database->GetItemNameString(notebookUid, uidWhenNameEmpty)) + u" shared by " +
           database->GetLinkedNotebookUserName(notebookUid);
}

}  // namespace qbsync
