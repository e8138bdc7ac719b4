// The token provider's authentications to notebooks that other accounts
// share with this one, cached by the linked notebook's item uid while they
// stay valid for more than one more minute.

#include "qbclient/account/AuthTokenProvider.h"

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"

#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/dates/DateTime.h"

#include <cstdint>
#include <mutex>

using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr std::int64_t kOneMinuteMs = 60000;

class CAuthTokenProviderSharedNotebookAuthDelegate : public CNoteStoreClientDelegate {
public:
    explicit CAuthTokenProviderSharedNotebookAuthDelegate(const CString& key) : m_key(key) {}

    bool Execute(CNoteStoreClient& client) override
    {
        SyncLogDebug(u"CAuthTokenProviderSharedNotebookAuthDelegate::Execute: \n");
        client.authenticateToSharedNotebook(result, m_key.ToUtf8());
        return true;
    }

    AuthenticationResult result;

private:
    const CString m_key;
};

// The account's business: the first value of BUSINESS_ID, else the second.
UINT AccountBusinessId(CQBBase& database)
{
    const UINT aid = database.Aid(AttrDict::BUSINESS_ID);
    const UINT first = database.GetUInt(database.GetBaseItemUid(), aid, 0);
    return first != 0 ? first : database.GetUInt(database.GetBaseItemUid(), aid, 1);
}

}  // namespace

bool CAuthTokenProvider::AuthenticateToSharedNotebook(CQBBase* database, UINT notebookUid,
                                                      AuthenticationResult& result, CNoteStoreClient* client)
{
    return AuthenticateToSharedNotebookImpl(database, notebookUid, result, client, true);
}

bool CAuthTokenProvider::AuthenticateToSharedNotebook(CQBBase* database, UINT notebookUid,
                                                      AuthenticationResult& result)
{
    return AuthenticateToSharedNotebookImpl(database, notebookUid, result, nullptr, false);
}

bool CAuthTokenProvider::AuthenticateToSharedNotebookImpl(CQBBase* database, UINT notebookUid,
                                                          AuthenticationResult& result, CNoteStoreClient* client,
                                                          bool firstForm)
{
    if (!database || !database->IsOpen() || !database->IsInList(notebookUid, database->Aid(AttrDict::LINKED_NOTEBOOKS)))
        return false;
    const auto text = [&](AttrDict attribute) { return database->GetText(notebookUid, database->Aid(attribute)); };
    if (firstForm) {
        const UINT business = database->GetUInt(notebookUid, database->Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID));
        if (business != 0 && business == AccountBusinessId(*database))
            return false;
    }
    {
        std::lock_guard<CCriticalSection> guard(m_stateLock);
        const auto cached = m_sharedNotebookResults.find(notebookUid);
        if (cached != m_sharedNotebookResults.end()) {
            // In milliseconds, so that exactly one minute is not "more".
            const auto now = static_cast<std::int64_t>(GetCurrentUnixTimeMs());
            if (cached->second.expiration > now + kOneMinuteMs) {
                result = cached->second;
                return true;
            }
        }
    }
    CString displayName;
    displayName.Format(u"\"%s\" shared by %s", database->GetItemNameString(notebookUid, false).GetString(),
                       text(AttrDict::LINKEDNOTEBOOK_USERNAME).GetString());
    CString key = text(AttrDict::LINKEDNOTEBOOK_SHAREKEY);
    if (key.IsEmpty())
        key = text(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID);
    if (key.IsEmpty()) {
        // A public notebook needs no authentication.
        if (!text(AttrDict::LINKEDNOTEBOOK_URI).IsEmpty())
            return true;
        SyncLogError(u"[Auth] Missing share key or global id for notebook %s", displayName.GetString());
        return false;
    }
    SyncLogInfo(u"[Auth] Authenticating shared notebook %s", displayName.GetString());
    AuthenticationResult answer;
    if (firstForm && client) {
        client->authenticateToSharedNotebook(answer, key.ToUtf8());
    } else {
        const CString shard = text(AttrDict::LINKEDNOTEBOOK_SHARDID);
        if (shard.IsEmpty()) {
            SyncLogError(firstForm ? u"Missing shard id for linked notebook %s"
                                   : u"[Auth] Missing shard id for linked notebook %s",
                         displayName.GetString());
            return false;
        }
        CRefCountPtr<CAuthTokenProviderSharedNotebookAuthDelegate> delegate(
            new CAuthTokenProviderSharedNotebookAuthDelegate(key));
        CQBBaseNoteDatabase adapter(*database);
        CNoteStoreClient own;
        if (!own.Connect(&adapter, delegate.Get(), shard.ToUtf8()))
            return false;
        answer = delegate->result;
    }
    if (!IsBoundDatabase(database, false))
        return false;
    {
        std::lock_guard<CCriticalSection> guard(m_stateLock);
        m_sharedNotebookResults[notebookUid] = answer;
    }
    result = answer;
    if (firstForm && answer.user.__isset.id) {
        const UINT ownerAid = database->Aid(AttrDict::LINKEDNOTEBOOK_USERID);
        if (database->GetUInt(notebookUid, ownerAid) != static_cast<UINT>(answer.user.id)) {
            CTran tran(database, u"setLinkedNotebookUserId");
            if (!database->SetUIntInTran(tran, notebookUid, ownerAid, static_cast<UINT>(answer.user.id)) ||
                !tran.Commit())
                SyncLogError(u"[Auth] Failed to save the owner of notebook %s", displayName.GetString());
        }
    }
    return true;
}

bool CAuthTokenProvider::GetSharedNotebookAuthResult(UINT notebookUid, AuthenticationResult& result) const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    const auto cached = m_sharedNotebookResults.find(notebookUid);
    if (cached == m_sharedNotebookResults.end())
        return false;
    result = cached->second;
    return true;
}

bool CAuthTokenProvider::ForgetSharedNotebookAuth(UINT notebookUid)
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_sharedNotebookResults.erase(notebookUid) != 0;
}

}  // namespace qbsync
