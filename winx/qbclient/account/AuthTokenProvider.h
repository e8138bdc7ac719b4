#pragma once
// CAuthTokenProvider: the single source of authentication tokens of the
// process, and the one road of every sign-in.
//
// It holds the account's long-session token, the business token, a pending
// second factor, the signed-in user and the business user, and a short-lived
// session token. It serves one account at a time: the one whose note
// database it is bound to (the database's base-item GUID). Every write into
// a database first checks that binding, so a foreign database is never
// written.
//
// Using it (later layers: account controllers, the sync run, the request
// threads):
//   - Register() once at start-up: the provider then answers the service
//     connections (IAuthTokenProvider) and is CSingletonT's instance.
//   - SetCallback() with the user interface's IAuthTokenProviderCallback;
//     null when it goes.
//   - Tokens: GetAuthToken (the fresh session token, else the long-session
//     token), GetRecentAuthToken, the copies under the state lock
//     (GetAccountAuthToken, GetBusinessAuthToken, GetAccountUser, ...). The
//     getters never wait and never call the service.
//   - Sign-in: EnsureUserAuthenticated / EnsureAuthenticated (business too)
//     before a run; Authenticate asks the callback interactively;
//     AuthenticateLongSession, CompleteTwoFactor, AuthenticateWithGoogle,
//     AuthenticateWithWeChat, AuthenticateToBusiness, RevokeAuthentication
//     run one service delegate each. GetAuthOutcome / GetTwoFactorOutcome
//     tell why the last attempt ended as it did.
//   - RequestSessionToken for a fresh session token, delivered to a
//     callback on a sync pool thread.
//
// Locks, always in this order: the named mutex "CLAuthTokenProviderMutex"
// (every authentication attempt of every thread and process, 60 s waits,
// re-entrant for its owner), the state lock (short copies only, never
// across a service call), the security-login lock. No password, token,
// secret or one-time code is ever written to a log line.

#include "qbclient/account/AuthTokenProviderCallback.h"

#include "qbclient/sync/base/AuthTokenProvider.h"

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Com.h"
#include "platform/Ipc.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CQBBase;
class CTran;

namespace qbsync {

class CUserStoreClient;

// The result of the last authentication attempt.
enum AuthOutcome : int {
    AuthOutcomeNone = 0,
    AuthOutcomeFailed = 1,
    AuthOutcomeSucceeded = 2,
    AuthOutcomeUserNotRecognised = 3,
    AuthOutcomeWrongPassword = 4,
    AuthOutcomePasswordExpired = 7,
    AuthOutcomeTokenExpired = 8,
    AuthOutcomeAccountInactive = 9,
    AuthOutcomeTooManyFailures = 10,
    AuthOutcomeTooManyMessageAttempts = 11,
    AuthOutcomeCredentialsRefused = 12,
    AuthOutcomeOpenIdTokenRejected = 13,
    AuthOutcomeOAuth2TokenMissing = 14,
    AuthOutcomeOpenIdTaken = 15,
    AuthOutcomeOpenIdNotAssociated = 16,
    AuthOutcomeOpenIdNoAccount = 17,
    AuthOutcomeOpenIdAlreadyAssociated = 18,
    AuthOutcomeSingleSignOnRequired = 19,
    AuthOutcomeBusinessUserStatus = 20,
    AuthOutcomeBusinessInactive = 21,
    AuthOutcomeClientOutdated = 22,
    AuthOutcomeOpenIdError29 = 23,
};

enum TwoFactorOutcome : int {
    TwoFactorNone = 0,
    TwoFactorFailed = 1,
    TwoFactorSucceeded = 2,
    TwoFactorWrongCode = 3,
    TwoFactorCodeTooShort = 4,
    TwoFactorPendingTokenExpired = 5,
    TwoFactorTooManyFailures = 6,
};

enum BusinessSecurityLoginState : int {
    BusinessSecurityLoginNone = 0,
    BusinessSecurityLoginRefused = 1,
    BusinessSecurityLoginInProgress = 2,
    BusinessSecurityLoginSucceeded = 3,
    BusinessSecurityLoginFailed = 4,
};

// How a secret is given to AuthenticateLongSession.
enum AuthSecretKind : int { AuthSecretPassword = 1, AuthSecretSingleSignOn = 2 };

// Called once with (succeeded, session token): the completion callback of a
// session-token task and the callbacks of the requesters waiting for it.
using SessionAuthTokenCallback = std::function<void(bool, std::string)>;
using SessionTokenCallback = SessionAuthTokenCallback;

// The login statuses the interactive sign-in acts on.
inline constexpr int kLoginStatusPassword = 5;
inline constexpr int kLoginStatusSingleSignOn = 6;

class CAuthTokenProvider : public IAuthTokenProvider {
public:
    static constexpr DWORD kMutexWaitMs = 60000;
    static constexpr DWORD kSessionTokenMaxAgeMs = 3300000;
    static constexpr DWORD kPreferExistingMaxAgeMs = 600000;
    static constexpr const char16_t* kMutexName = u"CLAuthTokenProviderMutex";

    CAuthTokenProvider();
    ~CAuthTokenProvider() override;
    CAuthTokenProvider(const CAuthTokenProvider&) = delete;
    CAuthTokenProvider& operator=(const CAuthTokenProvider&) = delete;

    // The process's provider (CSingletonT), created on first use; null
    // once the program has shut down.
    static CAuthTokenProvider* Instance();
    // Makes the instance the provider of the service connections and of
    // core's token source.
    static void Register();

    void SetCallback(IAuthTokenProviderCallback* callback);
    IAuthTokenProviderCallback* GetCallback() const;

    // ---- token getters (state lock only) ----
    bool GetAuthToken(std::string& token) const;
    bool GetAuthToken(CString& token) const;
    bool GetRecentAuthToken(std::string& token, DWORD maxAgeMs) const;
    bool NeedsAuthentication() const;
    std::string GetPendingSecondFactorToken() const;
    // A sign-in waits for its one-time code.
    bool IsSecondFactorPending() const { return !GetPendingSecondFactorToken().empty(); }
    std::string GetSecondFactorHint() const;
    std::string GetUserDisplayName() const;
    std::string GetUserPhoneNumber() const;
    bool HasUserPhoneNumber() const;
    bool IsBusinessSecurityLoginRequired() const { return m_businessSecurityLoginRequired.load(); }
    void SetAuthOutcome(int outcome);
    int GetAuthOutcome() const;
    int GetTwoFactorOutcome() const;
    bool IsOpenIdCreationConfirmed() const;
    bool IsOpenIdAssociated() const;
    double GetBusinessTokenExpiration() const;

    // ---- IAuthTokenProvider: what the service connections read ----
    std::string GetAuthToken() const override;
    std::string GetAccountAuthToken() const override;
    std::string GetBusinessAuthToken() const override;
    void GetAccountUser(quillbox::orbis::User& user) const override;
    void GetBusinessUser(quillbox::orbis::User& user) const override;
    int GetLastAuthErrorKind() const override;
    CString GetAccountDescription() const override;
    // Over the note database behind the connection's INoteDatabase (a
    // CQBBaseNoteDatabase; any other gives false).
    bool EnsureAuthenticated(INoteDatabase* database) override;
    bool EnsureBusinessAuthenticated(INoteDatabase* database) override;
    bool AuthenticateToSharedNotebook(INoteDatabase* database, UINT notebookUid,
                                      quillbox::orbis::AuthenticationResult& result,
                                      CNoteStoreClient* client) override;

    // ---- authentication entry points (all wait for the mutex) ----
    bool EnsureUserAuthenticated(CQBBase* database);
    bool EnsureAuthenticated(CQBBase* database);
    bool Authenticate(CQBBase* database);
    bool AuthenticateLongSession(CQBBase* database, const std::string& userName, int kind,
                                 const std::string& secret, bool supportsTwoFactor);
    bool CompleteTwoFactor(CQBBase* database, const std::string& oneTimeCode);
    bool AuthenticateWithGoogle(CQBBase* database, const std::string& oauth2Token, bool supportsTwoFactor);
    bool AuthenticateWithWeChat(CQBBase* database, const std::string& authToken);
    bool AuthenticateToBusiness(CQBBase* database);
    bool RevokeAuthentication(CQBBase* database);
    bool CreateSessionToken(CQBBase* database, const std::string& longSessionToken, std::string& sessionToken);
    bool RefreshSessionToken(CQBBase* database, const std::string& longSessionToken);
    // Without the mutex: a token now (prefer-existing and a recent one), or
    // the callback queued behind one session-token task (priority 2 on the
    // sync pool). False without a long-session token (the callback is then
    // dropped uncalled).
    bool RequestSessionToken(CQBBase* database, void* taskArgument, SessionAuthTokenCallback callback,
                             bool preferExisting);
    // The end of a session-token task (its completion callback calls it).
    void OnSessionAuthTokenCreated(bool succeeded, std::string sessionToken, std::string longSessionToken);
    // The waiters are told, in order, under the state lock; a result for a
    // long-session token that has since changed or gone is a failure. The
    // session token and its tick are recorded (tick 0 on failure).
    void CompleteSessionTokenRequest(bool succeeded, std::string sessionToken, const std::string& longSessionToken);
    // Back to not signed in (the binding and failed credentials stay).
    void Reset(bool resetOutcome);

    // ---- login information (no token, no mutex) ----
    int GetLoginStatus(const std::string& userName);
    bool GetPublicUserInfo(const std::string& userName, quillbox::orbis::PublicUserInfo& info);

    // ---- binding and the stored token ----
    bool GetDatabaseId(CQBBase* database, GUID& id) const;
    bool IsBoundDatabase(CQBBase* database, bool bind);
    void BindDatabase(CQBBase* database);
    void UnbindDatabase();
    bool StoreAuthToken(CQBBase* database, const std::string& token);
    bool StoreAuthTokenInTran(CQBBase& database, CTran& tran, const std::string& token);
    bool LoadStoredAuthToken(CQBBase* database, std::string& token);
    bool RestoreAuthToken(CQBBase* database);

    // ---- business security login ----
    void SetBusinessSecurityLoginState(int state);
    int GetBusinessSecurityLoginState() const;
    void ResetBusinessSecurityLoginState();
    bool IsBusinessSecurityLoginRefused() const;
    bool IsBusinessSecurityLoginUnderway() const;

    // ---- shared notebooks ----
    // The first form: refuses a notebook of the account's own business,
    // uses `client` when given and records the owner's user id.
    bool AuthenticateToSharedNotebook(CQBBase* database, UINT notebookUid,
                                      quillbox::orbis::AuthenticationResult& result, CNoteStoreClient* client);
    // The second form (the share-contact dialog).
    bool AuthenticateToSharedNotebook(CQBBase* database, UINT notebookUid,
                                      quillbox::orbis::AuthenticationResult& result);
    bool GetSharedNotebookAuthResult(UINT notebookUid, quillbox::orbis::AuthenticationResult& result) const;
    bool ForgetSharedNotebookAuth(UINT notebookUid);

    // ---- the account information and its mirror in the database ----
    bool RefreshAccountInfo(CQBBase* database);
    bool RefreshCrossPromotionInfo(CQBBase* database);
    bool SaveUser(CQBBase* database);
    bool SaveUserInTran(CQBBase* database, CTran& tran);
    bool StoreUserRecord(CQBBase* database, const quillbox::orbis::User& user);
    bool StoreUserRecordInTran(CQBBase* database, CTran& tran, const quillbox::orbis::User& user);
    bool LoadUserRecord(CQBBase* database, quillbox::orbis::User& user);
    bool WriteUserAttributes(CQBBase* database, CTran& tran, const quillbox::orbis::User& user);
    bool SaveUserUrls(CQBBase* database, const quillbox::orbis::UserUrls& urls);
    bool WriteBusinessUrls(CQBBase* database, CTran& tran, const quillbox::orbis::UserUrls& urls);

    // ---- for the delegates ----
    // The state a successful sign-in hands over.
    struct SignInResults {
        std::string longSessionToken;
        std::string businessToken;
        std::string pendingToken;
        std::string deliveryHint;
        quillbox::orbis::User user;
        quillbox::orbis::User businessUser;
        double businessTokenExpiration = 0;
        bool securityLoginRequired = false;
    };
    // Which parts of SignInResults replace the provider's.
    enum class Adopt { All, KeepPendingSecondFactor, BusinessOnly };
    void AdoptSignIn(CQBBase* database, const SignInResults& results, Adopt what, int outcome);
    // The account information refresh: the user and the business data; the
    // long-session token and the outcomes stay.
    void AdoptAccountInfo(CQBBase* database, const SignInResults& results);
    void SetTwoFactorOutcome(int outcome);
    void SetOpenIdAssociated(bool associated);
    void SetOpenIdCreationConfirmed(bool confirmed);
    // Failed credentials are keyed by user name and the secret's SHA-256.
    bool HasFailedCredentials(const std::string& userName, const std::string& secret) const;
    void RecordFailedCredentials(const std::string& userName, const std::string& secret);

    // The local expiration (day scale) of an authentication result, with
    // the service's clock difference taken out.
    static double GetTokenExpirationTime(const quillbox::orbis::AuthenticationResult& result);

private:
    friend class CAttemptHold;

    bool HasLongSessionToken() const;
    // The frame of a delegate run on a fresh user-store client: false when
    // `Connect` failed (the last error kind and the thread's sync status
    // then tell why).
    bool RunUserStoreDelegate(class CAuthDelegateBase& delegate, bool setsFailedStatus);
    // The frame of a sign-in (the caller holds the mutex): reset, bind,
    // run, then the user's mirror when a long-session token came.
    bool RunSignInDelegate(CQBBase* database, bool resetOutcome, CAuthDelegateBase& delegate);
    bool SecondFactorLoop(CQBBase* database);
    bool AfterGoogleFailure(CQBBase* database, const std::string& oauth2Token, bool supportsTwoFactor,
                            const std::string& accountName);
    bool AuthenticateToSharedNotebookImpl(CQBBase* database, UINT notebookUid,
                                          quillbox::orbis::AuthenticationResult& result, CNoteStoreClient* client,
                                          bool firstForm);
    static CQBBase* BaseOf(INoteDatabase* database);

    mutable CCriticalSection m_stateLock;
    mutable CCriticalSection m_securityLoginLock;
    IAuthTokenProviderCallback* m_callback = nullptr;
    std::string m_longSessionToken;
    std::string m_businessToken;
    std::string m_pendingToken;
    std::string m_deliveryHint;
    quillbox::orbis::User m_user;
    quillbox::orbis::User m_businessUser;
    double m_businessTokenExpiration = 0;
    std::atomic<bool> m_businessSecurityLoginRequired{false};
    int m_securityLoginState = BusinessSecurityLoginNone;
    int m_lastOutcome = AuthOutcomeNone;
    int m_twoFactorOutcome = TwoFactorNone;
    int m_lastErrorKind = 0;
    bool m_openIdCreationConfirmed = false;
    bool m_openIdAssociated = false;
    winx::CNamedMutex m_mutex;
    GUID m_boundDatabaseId = GUID_NULL;
    std::string m_sessionToken;
    DWORD m_sessionTokenTick = 0;
    std::vector<SessionAuthTokenCallback> m_sessionWaiters;
    bool m_sessionRequestPending = false;
    std::map<UINT, quillbox::orbis::AuthenticationResult> m_sharedNotebookResults;
    std::map<std::pair<std::string, std::array<BYTE, 32>>, int> m_failedCredentials;
};

// Holds the named mutex for one entry point: each successful wait is
// released when the hold ends. A wait that fails writes the time-out line.
class CAttemptHold {
public:
    explicit CAttemptHold(CAuthTokenProvider& provider);
    ~CAttemptHold();
    CAttemptHold(const CAttemptHold&) = delete;
    CAttemptHold& operator=(const CAttemptHold&) = delete;

    bool IsHeld() const { return m_held; }
    // Lets go early (EnsureAuthenticated's second hold).
    void Release();

private:
    CAuthTokenProvider& m_provider;
    bool m_held = false;
};

}  // namespace qbsync
