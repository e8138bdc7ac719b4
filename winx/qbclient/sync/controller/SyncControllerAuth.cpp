// The sync controller's answers to the token provider: the remembered user
// name and password, and the questions only the user can answer, brought to
// the user-interface thread and waited for.

#include "qbclient/sync/controller/SyncController.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/sync/controller/SyncErrorBoxes.h"
#include "qbclient/app/base/links/ServicePages.h"
#include "qbclient/core/crypto/Hash.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/sync/base/SyncContext.h"

#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "platform/Shell.h"
#include "qbclient/store/notedb/BaseController.h"

#include "platform/Handle.h"
#include "platform/Sync.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Waits for `done` or the application's termination, whichever comes first;
// true only for `done`.
bool WaitUnlessTerminating(HANDLE done)
{
    const HANDLE handles[2] = {done, Global::Instance().GetTerminating().GetEvent()};
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
}

// A question asked on the UI thread for a worker thread. The worker keeps
// its own reference, so the answer outlives a wait that ended early.
class COneTimeCodeRequestor : public COnIdleDPC {
public:
    COneTimeCodeRequestor(CSyncController& controller, CString pendingToken, CString hint)
        : COnIdleDPC(u"OneTimeCodeRequestor"),
          m_controller(controller),
          m_pendingToken(std::move(pendingToken)),
          m_hint(std::move(hint)),
          m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~COneTimeCodeRequestor() override { CloseHandle(m_done); }

    void Execute() override
    {
        m_answered = m_controller.AskOneTimeCode(m_pendingToken, m_hint, m_code);
        SetEvent(m_done);
    }

    HANDLE Done() const { return m_done; }
    bool Answered() const { return m_answered; }
    const CString& Code() const { return m_code; }

private:
    CSyncController& m_controller;
    CString m_pendingToken;
    CString m_hint;
    CString m_code;
    bool m_answered = false;
    HANDLE m_done;
};

// The wait of a provider thread for the single-sign-on page. The page and
// the requestor share it, so a late answer never touches a finished wait.
class LoginWithSSOAndWait : public ISSOPageCallback {
public:
    LoginWithSSOAndWait(std::atomic<bool>& authDeclined, CString userName)
        : m_authDeclined(authDeclined), m_userName(std::move(userName)), m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }

    void SetResult(const CString& token, bool declined) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_answered)
                return;
            m_answered = true;
            m_token = token.ToUtf8();
        }
        m_authDeclined = declined;
        SetEvent(m_done.Get());
    }
    // The page could not be opened: the wait ends without a token.
    void PageFailed()
    {
        m_pageFailed = true;
        SetEvent(m_done.Get());
    }

    const CString& UserName() const { return m_userName; }
    HANDLE Done() const { return m_done.Get(); }
    bool DidPageFail() const { return m_pageFailed.load(); }
    std::string Token() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_token;
    }

private:
    std::atomic<bool>& m_authDeclined;
    const CString m_userName;
    winx::CHandle m_done;
    mutable std::mutex m_lock;
    bool m_answered = false;
    std::string m_token;
    std::atomic<bool> m_pageFailed{false};
};

class LoginWithSSORequestor : public COnIdleDPC {
public:
    LoginWithSSORequestor(ISyncControllerHooks& hooks, std::shared_ptr<LoginWithSSOAndWait> wait)
        : COnIdleDPC(u"LoginWithASSORequestor"), m_hooks(hooks), m_wait(std::move(wait))
    {
    }

    void Execute() override
    {
        if (!m_hooks.OpenSingleSignOnPage(m_wait->UserName(), m_wait)) {
            qb::ProcessLogger().Error(u"[Sync] Failed to initiate SSO authentication");
            m_wait->PageFailed();
        }
    }

private:
    ISyncControllerHooks& m_hooks;
    std::shared_ptr<LoginWithSSOAndWait> m_wait;
};

bool IsTerminatingNow()
{
    return WaitForSingleObject(Global::Instance().GetTerminating().GetEvent(), 0) == WAIT_OBJECT_0;
}

}  // namespace

void CSyncController::SetCredentials(const CString& userName, const CString& password)
{
    CString name = userName;
    const int hash = name.Find(u'#');
    if (hash >= 0)
        name = name.Left(hash);
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    m_username = name;
    m_password = password;
}

CString CSyncController::GetUserName() const
{
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    return m_username;
}

bool CSyncController::HasPassword() const
{
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    return !m_password.IsEmpty();
}

bool CSyncController::OnAuthTokenProviderAuthenticationUsername(CQBBase*, std::string& userName,
                                                                 bool& supportsTwoFactor)
{
    supportsTwoFactor = true;
    if (!IsDatabaseOpen())
        return true;
    if (qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance()) {
        quillbox::orbis::User user;
        provider->GetAccountUser(user);
        if (!provider->GetAccountAuthToken().empty() && user.__isset.id && user.id != 0)
            return true;
    }
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    if (m_username.IsEmpty()) {
        if (CBaseController* controller = CBaseController::Peek())
            m_username = controller->GetAccountName();
    }
    userName = m_username.ToUtf8();
    return true;
}

bool CSyncController::OnAuthTokenProviderAuthenticationPassword(CQBBase*, const std::string& userName,
                                                                 std::string& password)
{
    if (userName.empty())
        return true;
    CString remembered;
    {
        std::lock_guard<std::mutex> lock(m_credentialsLock);
        remembered = m_password;
    }
    if (remembered.IsEmpty() && !m_authDeclined) {
        ForceSignOut(false);
        return false;
    }
    password = remembered.ToUtf8();
    return true;
}

bool CSyncController::OnAuthTokenProviderAuthenticationSSO(CQBBase*, const std::string& userName,
                                                            std::string& ssoToken)
{
    // The wait below would block the thread that must show the page.
    if (IsUiThread())
        return false;
    const HANDLE terminating = Global::Instance().GetTerminating().GetEvent();
    while (ssoToken.empty() && !m_authDeclined && !IsTerminatingNow()) {
        if (CBaseController* controller = CBaseController::Peek(); controller && controller->IsClosing())
            break;
        auto wait = std::make_shared<LoginWithSSOAndWait>(m_authDeclined, Utf8ToCString(userName.c_str()));
        CRefCountPtr<LoginWithSSORequestor> requestor(new LoginWithSSORequestor(Hooks(), wait));
        requestor->AddRef();  // the pointer's own reference
        if (!QueueOnIdle(requestor.Get()))
            break;
        while (WaitForSingleObject(wait->Done(), 1000) != WAIT_OBJECT_0 && !IsTerminatingNow()) {
        }
        ssoToken = wait->Token();
        // A page that cannot open is tried again, but not in a tight loop.
        if (ssoToken.empty() && wait->DidPageFail())
            WaitForSingleObject(terminating, 1000);
    }
    if (m_authDeclined)
        QueueOnIdle([this] { Hooks().ReturnToSignIn(); });
    // Only a token counts as an answer: a declined page is no sign-on.
    return !ssoToken.empty();
}

bool CSyncController::OnAuthTokenProviderAuthenticationOneTimeCode(CQBBase*, const std::string& pendingToken,
                                                                    const std::string& deliveryHint,
                                                                    std::string& oneTimeCode)
{
    CString code;
    const bool given =
        AskOneTimeCode(Utf8ToCString(pendingToken.c_str()), Utf8ToCString(deliveryHint.c_str()), code);
    oneTimeCode = code.ToUtf8();
    return given;
}

bool CSyncController::AskOneTimeCode(const CString& pendingToken, const CString& deliveryHint, CString& code)
{
    if (IsUiThread()) {
        if (!Hooks().PromptOneTimeCode(pendingToken, deliveryHint, code)) {
            m_authDeclined = true;
            return false;
        }
        return !code.IsEmpty();
    }
    CRefCountPtr<COneTimeCodeRequestor> requestor(new COneTimeCodeRequestor(*this, pendingToken, deliveryHint));
    requestor->AddRef();  // the pointer's own reference
    if (!QueueOnIdle(requestor.Get()))
        return false;
    // A termination ends the wait as a refusal.
    if (!WaitUnlessTerminating(requestor->Done()) || !requestor->Answered())
        return false;
    code = requestor->Code();
    return !code.IsEmpty();
}

bool CSyncController::OnAuthTokenProviderBusinessSecurityLogin(CQBBase*, std::string&)
{
    return BusinessSecurityLogin(false);
}

INT_PTR ISyncControllerHooks::OpenInBrowser(const CString& target)
{
    return reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, target.GetString(), nullptr, nullptr, SW_SHOWNORMAL));
}

bool CSyncController::BusinessSecurityLogin(bool force)
{
    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    if (!provider)
        return false;
    const int state = provider->GetBusinessSecurityLoginState();
    if (state == qbsync::BusinessSecurityLoginInProgress || state == qbsync::BusinessSecurityLoginSucceeded ||
        state == qbsync::BusinessSecurityLoginFailed) {
        qb::ProcessLogger().Info(u"* business security login request is already in progress/completed");
        return false;
    }
    if (!force && state == qbsync::BusinessSecurityLoginRefused) {
        qb::ProcessLogger().Info(u"* business security login was previously refused. Skipping.");
        return false;
    }
    if (IsUiThread()) {
        const CString answer = AskMessageBox(u"BusinessSecurityLoginRequired", {},
                                             {u"IgnoreAndContinue", u"Proceed"}, u"Proceed");
        if (answer != u"Proceed") {
            qb::ProcessLogger().Info(u"* business security login refused by user");
            provider->SetBusinessSecurityLoginState(qbsync::BusinessSecurityLoginRefused);
            return false;
        }
        if (!LaunchBusinessSecurityLoginPage())
            return false;
        provider->SetBusinessSecurityLoginState(qbsync::BusinessSecurityLoginInProgress);
        return true;
    }
    // Shared with the requestor, which may run after a wait that the
    // termination ended.
    struct Answer {
        winx::CHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        std::atomic<bool> result{false};
    };
    auto answer = std::make_shared<Answer>();
    if (!answer->done.IsValid()) {
        qb::ProcessLogger().Info(u"* business security login failed: unable to instantiate a requestor");
        return false;
    }
    const bool queued = QueueOnIdle(
        [this, answer] {
            answer->result = BusinessSecurityLogin(false);
            SetEvent(answer->done.Get());
        },
        u"BusinessSecurityLoginRequestor");
    if (!queued || !WaitUnlessTerminating(answer->done.Get())) {
        qb::ProcessLogger().Info(u"* business security login failed: unable to wait on the requestor");
        return false;
    }
    return answer->result;
}

bool CSyncController::LaunchBusinessSecurityLoginPage()
{
    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    if (!provider)
        return false;
    quillbox::orbis::User user;
    provider->GetAccountUser(user);
    const std::string token = provider->GetAccountAuthToken();
    BYTE digest[kSha1DigestSize] = {};
    Sha1Context context;
    if (!Sha1Init(context) || !Sha1Update(context, token.data(), token.size()) || !Sha1Final(context, digest))
        return false;
    CString hex;
    for (BYTE byte : digest)
        hex.AppendFormat(u"%02x", static_cast<unsigned>(byte));

    CString page;
    page.Format(u"https://%S/business/BusinessSecurityLogin.action", qbsync::SyncContext().GetHost().c_str());
    CString url = page;
    url.AppendFormat(u"?u=%u&h=%s", static_cast<unsigned>(user.id), hex);
    AppendUrlQueryParam(url, u"utm_source", u"coralink_app", true);
    AppendUrlQueryParam(url, u"utm_medium", u"windows", true);

    const CString redirect = WriteBrowserRedirectFile(url);
    const INT_PTR result = redirect.IsEmpty() ? 0 : Hooks().OpenInBrowser(redirect);
    if (result <= 32) {
        // The page's address only: the query holds a digest of the session.
        qb::ProcessLogger().Error(u"[Sync] Error %d launching %s", static_cast<int>(result), page);
        return false;
    }
    return true;
}

void CSyncController::CompleteBusinessSecurityLogin(bool succeeded)
{
    qb::ProcessLogger().Info(u"* business security login %s", succeeded ? u"succeeded" : u"failed");
    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    if (provider)
        provider->SetBusinessSecurityLoginState(succeeded ? qbsync::BusinessSecurityLoginSucceeded
                                                          : qbsync::BusinessSecurityLoginFailed);
    qbsync::SyncContext().m_businessAuthenticated = succeeded;
    if (!succeeded || !provider)
        return;
    CQBBase* base = Database();
    if (!provider->AuthenticateToBusiness(base))
        return;
    if (base)
        provider->SaveUser(base);
    StartSync(0);
}

void CSyncController::OnAuthTokenProviderBusinessRemoved(CQBBase* database)
{
    qb::ProcessLogger().Info(u"[Sync] Removing business data.");
    CQBBase* base = database ? database : Database();
    if (!base)
        return;
    CSharedLockGuard hold(&base->GetLock());
    CTran tran(base);
    CItem* item = tran.GetItem(base->GetBaseItemUid());
    if (!item)
        return;
    // A missing value reads as 0 or empty: removing each is emptying it.
    for (const AttrDict business : {AttrDict::BUSINESS_USERID, AttrDict::BUSINESS_SHARDID, AttrDict::BUSINESS_ID,
                                    AttrDict::BUSINESS_NAME, AttrDict::BUSINESS_USERROLE,
                                    AttrDict::BUSINESS_USEREMAIL})
        item->DeleteAttrs(base->Aid(business));
    hold.Unlock();
    if (!tran.Commit())
        qb::ProcessLogger().Error(u"Can't commit business data removal, error: %s", CBaseLastError::GetErrorText());
}

void CSyncController::OnAuthTokenProviderUserUpdated(CQBBase*, const quillbox::orbis::User& user)
{
    // The provider holds its state lock: other threads hand the record to
    // the UI thread without waiting.
    if (IsUiThread()) {
        UpdateUserVault(user);
        return;
    }
    QueueOnIdle([this, user] { UpdateUserVault(user); }, u"UserVaultUpdater");
}

bool CSyncController::OnAuthTokenProviderConfirmOpenIdUserCreation(CQBBase*, const CString& userName)
{
    return AskMessageBox(u"ConfirmOpenIdUserCreation", {{u"Username", userName}}, {u"CreateAccount", u"Cancel"},
                         u"Cancel") == u"CreateAccount";
}

void CSyncController::OnAuthTokenProviderOpenIdAssociated(CQBBase*, bool succeeded)
{
    if (succeeded) {
        if (CBaseController* controller = CBaseController::Peek())
            controller->AppHooks().QueueAnalyticsEvent(u"account", u"bind_accounts", u"google_openid_success", -1);
    }
}

