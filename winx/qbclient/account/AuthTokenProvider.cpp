#include "qbclient/account/AuthTokenProvider.h"

#include "qbclient/account/SessionAuthTokenTask.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/StoredUser.h"
#include "qbclient/api/values/TokenProtection.h"

#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/base/SyncTask.h"

#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/crypto/Hash.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/Lock.h"

#include "platform/Clock.h"

#include <mutex>

using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

}  // namespace

// ---------------------------------------------------------------------------
// The named mutex

CAttemptHold::CAttemptHold(CAuthTokenProvider& provider) : m_provider(provider)
{
    m_held = m_provider.m_mutex.Wait(CAuthTokenProvider::kMutexWaitMs) == WAIT_OBJECT_0;
    if (!m_held)
        SyncLogError(u"[Auth] Timed out trying to serialize authentication attempts...");
}

CAttemptHold::~CAttemptHold()
{
    Release();
}

void CAttemptHold::Release()
{
    if (m_held)
        m_provider.m_mutex.Release();
    m_held = false;
}

// ---------------------------------------------------------------------------
// Life and registration

CAuthTokenProvider::CAuthTokenProvider()
{
    m_mutex.Open(kMutexName);
}

CAuthTokenProvider::~CAuthTokenProvider()
{
    if (GetAuthTokenProvider().get() == this)
        SetAuthTokenProvider(nullptr);
}

CAuthTokenProvider* CAuthTokenProvider::Instance()
{
    return CSingletonT<CAuthTokenProvider>::Instance();
}

void CAuthTokenProvider::Register()
{
    CAuthTokenProvider* provider = Instance();
    if (!provider)
        return;
    // The at-exit list owns the provider; the registration only points to it
    // and is taken back by the destructor.
    SetAuthTokenProvider(std::shared_ptr<IAuthTokenProvider>(provider, [](IAuthTokenProvider*) {}));
    // A stored user record carries its fields into their own attributes.
    SetWriteUserAttributesHook([](CQBBase& base, CTran& tran, const User& user) {
        if (CAuthTokenProvider* current = Instance())
            current->WriteUserAttributes(&base, tran, user);
        return true;
    });
}

void CAuthTokenProvider::SetCallback(IAuthTokenProviderCallback* callback)
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    m_callback = callback;
}

IAuthTokenProviderCallback* CAuthTokenProvider::GetCallback() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_callback;
}

// ---------------------------------------------------------------------------
// Getters

bool CAuthTokenProvider::GetRecentAuthToken(std::string& token, DWORD maxAgeMs) const
{
    const DWORD now = GetTickCount();
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    // A tick later than now means the counter wrapped: the session token's
    // age is unknown, so the long-session token is the safe answer.
    const bool fresh = m_sessionTokenTick != 0 && m_sessionTokenTick <= now && now - m_sessionTokenTick < maxAgeMs;
    token = fresh ? m_sessionToken : m_longSessionToken;
    return !token.empty();
}

bool CAuthTokenProvider::GetAuthToken(std::string& token) const
{
    return GetRecentAuthToken(token, kSessionTokenMaxAgeMs);
}

bool CAuthTokenProvider::GetAuthToken(CString& token) const
{
    std::string utf8;
    const bool found = GetAuthToken(utf8);
    token = Utf8ToCString(utf8.c_str());
    return found;
}

std::string CAuthTokenProvider::GetAuthToken() const
{
    std::string token;
    GetAuthToken(token);
    return token;
}

bool CAuthTokenProvider::NeedsAuthentication() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_longSessionToken.empty() || m_user.id == 0;
}

bool CAuthTokenProvider::HasLongSessionToken() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return !m_longSessionToken.empty();
}

std::string CAuthTokenProvider::GetPendingSecondFactorToken() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_pendingToken;
}

std::string CAuthTokenProvider::GetSecondFactorHint() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_deliveryHint;
}

std::string CAuthTokenProvider::GetUserDisplayName() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    for (const std::string* candidate :
         {&m_user.name, &m_user.loginChannels.clPhoneNumber, &m_user.email, &m_user.username}) {
        if (!candidate->empty())
            return *candidate;
    }
    return {};
}

std::string CAuthTokenProvider::GetUserPhoneNumber() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_user.loginChannels.clPhoneNumber;
}

bool CAuthTokenProvider::HasUserPhoneNumber() const
{
    return !GetUserPhoneNumber().empty();
}

void CAuthTokenProvider::SetAuthOutcome(int outcome)
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    m_lastOutcome = outcome;
}

int CAuthTokenProvider::GetAuthOutcome() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_lastOutcome;
}

void CAuthTokenProvider::SetTwoFactorOutcome(int outcome)
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    m_twoFactorOutcome = outcome;
}

int CAuthTokenProvider::GetTwoFactorOutcome() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_twoFactorOutcome;
}

bool CAuthTokenProvider::IsOpenIdCreationConfirmed() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_openIdCreationConfirmed;
}

void CAuthTokenProvider::SetOpenIdCreationConfirmed(bool confirmed)
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    m_openIdCreationConfirmed = confirmed;
}

bool CAuthTokenProvider::IsOpenIdAssociated() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_openIdAssociated;
}

void CAuthTokenProvider::SetOpenIdAssociated(bool associated)
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    m_openIdAssociated = associated;
}

double CAuthTokenProvider::GetBusinessTokenExpiration() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_businessTokenExpiration;
}

std::string CAuthTokenProvider::GetAccountAuthToken() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_longSessionToken;
}

std::string CAuthTokenProvider::GetBusinessAuthToken() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_businessToken;
}

void CAuthTokenProvider::GetAccountUser(User& user) const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    user = m_user;
}

void CAuthTokenProvider::GetBusinessUser(User& user) const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    user = m_businessUser;
}

int CAuthTokenProvider::GetLastAuthErrorKind() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_lastErrorKind;
}

CString CAuthTokenProvider::GetAccountDescription() const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return Utf8ToCString(m_user.username.c_str());
}

CQBBase* CAuthTokenProvider::BaseOf(INoteDatabase* database)
{
    auto* adapter = dynamic_cast<CQBBaseNoteDatabase*>(database);
    return adapter ? &adapter->GetBase() : nullptr;
}

bool CAuthTokenProvider::EnsureAuthenticated(INoteDatabase* database)
{
    CQBBase* base = BaseOf(database);
    return base && EnsureUserAuthenticated(base);
}

bool CAuthTokenProvider::EnsureBusinessAuthenticated(INoteDatabase* database)
{
    CQBBase* base = BaseOf(database);
    return base && EnsureAuthenticated(base);
}

bool CAuthTokenProvider::AuthenticateToSharedNotebook(INoteDatabase* database, UINT notebookUid,
                                                      AuthenticationResult& result, CNoteStoreClient* client)
{
    CQBBase* base = BaseOf(database);
    return base && AuthenticateToSharedNotebook(base, notebookUid, result, client);
}

// ---------------------------------------------------------------------------
// Session token

bool CAuthTokenProvider::RequestSessionToken(CQBBase* database, void* taskArgument,
                                             SessionAuthTokenCallback callback, bool preferExisting)
{
    if (preferExisting && callback) {
        std::string recent;
        if (GetRecentAuthToken(recent, kPreferExistingMaxAgeMs)) {
            callback(true, std::move(recent));
            return true;
        }
    }
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    if (m_longSessionToken.empty())
        return false;
    m_sessionWaiters.push_back(std::move(callback));
    if (m_sessionRequestPending)
        return true;
    CSyncThreadPool* pool = GetSyncThreadPool();
    if (!pool)
        return true;  // shutting down: the waiters hear of it at Reset
    m_sessionRequestPending = true;
    CRefCountPtr<CCreateSessionAuthTokenTask> task(
        new CCreateSessionAuthTokenTask(database, taskArgument, MakeSessionAuthTokenCallback(m_longSessionToken)));
    pool->Submit(task.Get(), 0, 2);
    return true;
}

void CAuthTokenProvider::OnSessionAuthTokenCreated(bool succeeded, std::string sessionToken,
                                                   std::string longSessionToken)
{
    CompleteSessionTokenRequest(succeeded, std::move(sessionToken), longSessionToken);
}

void CAuthTokenProvider::CompleteSessionTokenRequest(bool succeeded, std::string sessionToken,
                                                     const std::string& longSessionToken)
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    if (m_longSessionToken.empty() || m_longSessionToken != longSessionToken)
        succeeded = false;
    std::vector<SessionAuthTokenCallback> waiters;
    waiters.swap(m_sessionWaiters);
    for (SessionAuthTokenCallback& waiter : waiters) {
        if (waiter)
            waiter(succeeded, sessionToken);
    }
    m_sessionTokenTick = succeeded ? GetTickCount() : 0;
    m_sessionToken = std::move(sessionToken);
    m_sessionRequestPending = false;
}

bool CAuthTokenProvider::RefreshSessionToken(CQBBase* database, const std::string& longSessionToken)
{
    std::string session;
    if (!CreateSessionToken(database, longSessionToken, session) || session.empty())
        return false;
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    m_sessionTokenTick = GetTickCount();
    m_sessionToken = std::move(session);
    return true;
}

void CAuthTokenProvider::Reset(bool resetOutcome)
{
    {
        std::lock_guard<CCriticalSection> guard(m_stateLock);
        m_longSessionToken.clear();
        m_businessToken.clear();
        m_pendingToken.clear();
        m_deliveryHint.clear();
        m_user = User();
        m_businessUser = User();
        if (resetOutcome)
            m_lastOutcome = AuthOutcomeNone;
        m_twoFactorOutcome = TwoFactorNone;
        m_businessTokenExpiration = 0;
        m_businessSecurityLoginRequired.store(false);
        m_securityLoginState = BusinessSecurityLoginNone;
        m_sharedNotebookResults.clear();
        m_openIdAssociated = false;
    }
    CompleteSessionTokenRequest(false, {}, {});
}

// ---------------------------------------------------------------------------
// Binding and the stored token

// The database's own identity: the GUID value of its base item, drawn when
// the database was created.
bool CAuthTokenProvider::GetDatabaseId(CQBBase* database, GUID& id) const
{
    id = GUID_NULL;
    if (!database || !database->IsOpen() || !database->GetGuid(database->GetBaseItemUid(), 0, id))
        return false;
    return id != GUID_NULL;
}

bool CAuthTokenProvider::IsBoundDatabase(CQBBase* database, bool bind)
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    if (!database || !database->IsOpen())
        return m_boundDatabaseId == GUID_NULL;
    GUID id;
    if (!GetDatabaseId(database, id))
        return false;
    if (m_boundDatabaseId == GUID_NULL && bind) {
        m_boundDatabaseId = id;
        return true;
    }
    return m_boundDatabaseId == id;
}

void CAuthTokenProvider::BindDatabase(CQBBase* database)
{
    GUID id;
    if (!GetDatabaseId(database, id))
        return;
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    m_boundDatabaseId = id;
}

void CAuthTokenProvider::UnbindDatabase()
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    m_boundDatabaseId = GUID_NULL;
}

bool CAuthTokenProvider::StoreAuthTokenInTran(CQBBase& database, CTran& tran, const std::string& token)
{
    if (!IsBoundDatabase(&database, false))
        return false;
    const std::string stored = EncryptToken(TokenKey(SyncContext().GetDeviceIdentifier()), token);
    if (!token.empty() && stored.empty())
        return false;
    CSharedLockGuard hold(database.GetLock());
    return database.SetSyncXAuthTokenInTran(tran, stored);
}

bool CAuthTokenProvider::StoreAuthToken(CQBBase* database, const std::string& token)
{
    if (!database || !database->IsOpen())
        return false;
    CTran tran(database, u"StoreAuthToken");
    return StoreAuthTokenInTran(*database, tran, token) && tran.Commit();
}

bool CAuthTokenProvider::LoadStoredAuthToken(CQBBase* database, std::string& token)
{
    token.clear();
    if (!database || !database->IsOpen() || !IsBoundDatabase(database, true))
        return false;
    std::string stored;
    if (!database->GetAuthToken(stored))
        return false;
    token = DecryptToken(TokenKey(SyncContext().GetDeviceIdentifier()), stored);
    return !token.empty();
}

bool CAuthTokenProvider::RestoreAuthToken(CQBBase* database)
{
    std::string token;
    const bool loaded = LoadStoredAuthToken(database, token);
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    m_longSessionToken = std::move(token);
    return loaded;
}

// ---------------------------------------------------------------------------
// Business security login

void CAuthTokenProvider::SetBusinessSecurityLoginState(int state)
{
    std::lock_guard<CCriticalSection> guard(m_securityLoginLock);
    m_securityLoginState = state;
}

int CAuthTokenProvider::GetBusinessSecurityLoginState() const
{
    std::lock_guard<CCriticalSection> guard(m_securityLoginLock);
    return m_securityLoginState;
}

void CAuthTokenProvider::ResetBusinessSecurityLoginState()
{
    std::lock_guard<CCriticalSection> guard(m_securityLoginLock);
    if (m_securityLoginState == BusinessSecurityLoginSucceeded || m_securityLoginState == BusinessSecurityLoginFailed)
        m_securityLoginState = BusinessSecurityLoginNone;
}

bool CAuthTokenProvider::IsBusinessSecurityLoginRefused() const
{
    return GetBusinessSecurityLoginState() == BusinessSecurityLoginRefused;
}

bool CAuthTokenProvider::IsBusinessSecurityLoginUnderway() const
{
    const int state = GetBusinessSecurityLoginState();
    return state == BusinessSecurityLoginInProgress || state == BusinessSecurityLoginSucceeded ||
           state == BusinessSecurityLoginFailed;
}

// ---------------------------------------------------------------------------
// What the delegates hand over

void CAuthTokenProvider::AdoptSignIn(CQBBase* database, const SignInResults& results, Adopt what, int outcome)
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    if (what != Adopt::BusinessOnly) {
        m_user = results.user;
        m_longSessionToken = results.longSessionToken;
        if (what == Adopt::All) {
            m_pendingToken = results.pendingToken;
            m_deliveryHint = results.deliveryHint;
        }
    }
    m_businessUser = results.businessUser;
    m_businessToken = results.businessToken;
    m_businessTokenExpiration = results.businessTokenExpiration;
    m_businessSecurityLoginRequired.store(results.securityLoginRequired);
    if (what == Adopt::KeepPendingSecondFactor)
        m_twoFactorOutcome = outcome;
    else
        m_lastOutcome = outcome;
    if (m_callback && what != Adopt::BusinessOnly)
        m_callback->OnAuthTokenProviderUserUpdated(database, m_user);
}

namespace {

std::array<BYTE, kSha256DigestSize> DigestOf(const std::string& secret)
{
    std::array<BYTE, kSha256DigestSize> digest{};
    Sha256Context context;
    Sha256Init(context);
    Sha256Update(context, secret.data(), secret.size());
    Sha256Final(context, digest.data());
    return digest;
}

}  // namespace

bool CAuthTokenProvider::HasFailedCredentials(const std::string& userName, const std::string& secret) const
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    return m_failedCredentials.count({userName, DigestOf(secret)}) != 0;
}

void CAuthTokenProvider::RecordFailedCredentials(const std::string& userName, const std::string& secret)
{
    std::lock_guard<CCriticalSection> guard(m_stateLock);
    ++m_failedCredentials[{userName, DigestOf(secret)}];
}

double CAuthTokenProvider::GetTokenExpirationTime(const AuthenticationResult& result)
{
    auto day = [](int64_t milliseconds) {
        return milliseconds == 0 ? 0.0 : milliseconds / kMillisecondsPerDay + 719163.0;
    };
    const double expiration = day(result.expiration) - day(result.currentTime) + GetCurrentUtcDate();
    CString text;
    FormatDateText(expiration, text);
    SyncLogDebug(u"GetTokenExpirationTime::GetTokenExpirationTime: %s\n", text.GetString());
    return expiration;
}

}  // namespace qbsync
