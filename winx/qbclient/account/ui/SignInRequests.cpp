#include "qbclient/account/ui/SignInRequests.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/account/bootstrap/BootstrapController.h"
#include "qbclient/account/userinfo/SessionDataStore.h"
#include "qbclient/account/userinfo/UserInfoController.h"
#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/program/LimitsValidator.h"
#include "qbclient/core/crypto/PasswordHash.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/text/LoginName.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/notedb/QBBase.h"

#include "platform/Error.h"

#include <memory>
#include <utility>

namespace {

struct SignInText {
    UINT id;
    const char16_t* text;
};

constexpr SignInText kSignInTexts[] = {
    {31521, u"Please provide a valid email address."},
    {31523, u"That username or email address is too long."},
    {31524, u"Your username must start and end with a letter or number, and can contain hyphens and underscores."},
    {31525, u"Invalid username or password."},
    {31532, u"That username is no longer active."},
    {31533, u"Password cannot be longer than 64 characters."},
    {31535, u"Password contains something that is not a letter, number or punctuation character."},
    {31536, u"Can't connect to server. Please try again later."},
    {31538, u"Too many failed login attempts. Please try again later."},
    {31539, u"The code you entered is incorrect."},
    {31540, u"No security code entered. Please try again."},
    {31541, u"Login session expired. Please try again."},
    {31550, u"Account deactivated. Contact your admin."},
};

// Results of the limits checks.
constexpr int kTooShort = 2;
constexpr int kTooLong = 3;
constexpr int kBadForm = 5;

// An outcome the provider has no number for yet: the login session ended.
constexpr int kLoginSessionExpired = 24;

CString NamePart(const CString& userName)
{
    const int hash = userName.Find(u'#');
    return hash >= 0 ? userName.Left(hash) : userName;
}

bool SameHost(const CString& a, const CString& b) { return a.CompareNoCase(b.GetString()) == 0; }

void QueueAnalytics(const char16_t* category, const char16_t* action, const char16_t* label, LONGLONG value)
{
    if (CBaseController* controller = CBaseController::Peek())
        controller->AppHooks().QueueAnalyticsEvent(category, action, label, value);
}

}  // namespace

CString GetSignInText(UINT stringId)
{
    for (const SignInText& text : kSignInTexts) {
        if (text.id == stringId)
            return text.text;
    }
    return CString();
}

SaveSyncUsernameAndPassword::SaveSyncUsernameAndPassword(CString userName, CString password,
                                                         ISyncSignInService& service)
    : m_userName(std::move(userName)), m_password(std::move(password)), m_service(service)
{
}

void SaveSyncUsernameAndPassword::Queue(const CString& userName, const CString& password,
                                        ISyncSignInService& service)
{
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddOpenedDelegate(std::make_shared<SaveSyncUsernameAndPassword>(userName, password, service));
}

bool SaveSyncUsernameAndPassword::OnBaseOpened(CQBBase& base)
{
    if (!base.SetSyncUserName(m_userName.GetString()))
        qb::ProcessLogger().Error(u"Can't store the sync user name, error: %s", CBaseLastError::GetErrorText());
    CString saved;
    if (base.GetSyncPassword(saved) && !saved.IsEmpty() && !base.SetSyncPassword(u""))
        qb::ProcessLogger().Error(u"Can't remove the saved sync password, error: %s", CBaseLastError::GetErrorText());
    m_service.SetCredentials(m_userName, m_password);
    return true;
}

void CSignInRequests::SaveSyncUsernameAndPassword(const CString& userName, const CString& password)
{
    SaveSyncUsernameAndPassword::Queue(userName, password, m_service);
}

CSignInRequests::CSignInRequests(ISyncSignInService& service, int mode) : m_service(service), m_mode(mode) {}

CString CSignInRequests::MakeAccountName(const CString& name, const CString& host)
{
    if (host.IsEmpty() || SameHost(host, kInternationalHost))
        return name;
    CString account = name;
    account.AppendFormat(u"#%s", host);
    return account;
}

bool CSignInRequests::ValidateUserName(SignInRequest& request)
{
    const CString name = NamePart(request.userName);
    if (CLimitsValidator::ValidateUsername(name) == 0)
        return true;
    const int email = CLimitsValidator::ValidateEmail(name);
    if (email == 0)
        return true;
    if (!request.userName.IsEmpty() && request.userName.Find(u'@') >= 0) {
        request.errors.ShowError(31521, kSignInUserNameControl, SignInMarkUserName);
        return false;
    }
    switch (email) {
    case kTooShort:
    case kBadForm:
        request.errors.ShowError(31524, kSignInUserNameControl, SignInMarkUserName);
        return false;
    case kTooLong:
        request.errors.ShowError(31523, kSignInUserNameControl, SignInMarkUserName);
        return false;
    default:
        return true;
    }
}

bool CSignInRequests::SignInWithPassword(SignInRequest& request)
{
    request.userName.Trim();
    request.userName.MakeLower();
    const LoginNameParts parts = SplitLoginName(request.userName);
    if (SameHost(parts.host, kInternationalHost))
        request.userName = parts.name;
    if (!ValidateUserName(request))
        return false;
    if (request.kind == 1) {
        request.password.Trim();
        switch (CLimitsValidator::ValidatePassword(request.password)) {
        case kTooShort:
        case kBadForm:
            request.errors.ShowError(31535, kSignInPasswordControl, SignInMarkPassword);
            return false;
        case kTooLong:
            request.errors.ShowError(31533, kSignInPasswordControl, SignInMarkPassword);
            return false;
        default:
            break;
        }
    }
    if (m_mode == 2)
        ApplyChosenProfile();
    if (SignInFromStoredAccount(request))
        return true;

    const LoginNameParts typed = SplitLoginName(request.userName);
    const CString host = GetServiceHost(typed.host);
    if (m_service.SignInWithPassword(typed.name, host, request.kind, request.password)) {
        quillbox::orbis::User user;
        if (qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance())
            provider->GetAccountUser(user);
        const CString name = user.username.empty() ? typed.name : Utf8ToCString(user.username.c_str());
        request.userName = MakeAccountName(name, m_service.GetContextHost());
        QueueAnalytics(u"account_login", u"success_hv_login", u"", 1);
        return true;
    }
    ShowSignInFailure(request);
    QueueAnalytics(u"account", u"login_error", u"invalid_credentials", -1);
    return false;
}

bool CSignInRequests::SignInFromStoredAccount(SignInRequest& request)
{
    CUserInfoController* userInfo = CUserInfoController::Instance();
    if (request.kind != 1 || !userInfo)
        return false;
    CSessionDataStore& store = userInfo->GetStore();
    const LoginNameParts parts = SplitLoginName(request.userName);
    const CString host = GetServiceHost(parts.host);
    qb::ProcessLogger().Info(u"Vault authenticating user \"%s\", host \"%s\"", parts.name, host);
    CString name = parts.name;
    CJSONObject* record = parts.nameHasAtSign ? store.FindByEmail(host, parts.name, name)
                                              : store.FindByUserName(host, parts.name);
    if (!record)
        return false;
    if (CLimitsValidator::ValidateUsername(name) != 0) {
        store.RemoveByUserName(host, name);
        userInfo->Save();
        return false;
    }
    CString hash;
    if (!CSessionDataStore::GetHash(*record, hash) || !VerifyPasswordHash(request.password, hash))
        return false;
    CloseOpenDatabase();
    if (m_mode == 2)
        ApplyChosenProfile();
    m_service.SetServiceHost(host);
    request.userName = MakeAccountName(name, host);
    m_service.SetCredentials(name, request.password);
    return true;
}

void CSignInRequests::ShowSignInFailure(SignInRequest& request)
{
    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    const int status = provider ? provider->GetAuthOutcome() : qbsync::AuthOutcomeFailed;
    switch (status) {
    case qbsync::AuthOutcomeSucceeded:
        ShowSecondFactorFailure(request);
        break;
    case qbsync::AuthOutcomeUserNotRecognised:
    case qbsync::AuthOutcomeWrongPassword:
    case 5:
    case 6:
    case qbsync::AuthOutcomeCredentialsRefused:
        request.errors.ShowError(31525, kSignInPasswordControl, SignInMarkBoth);
        break;
    case qbsync::AuthOutcomePasswordExpired:
        // The password-reset page comes with the embedded pages.
        break;
    case qbsync::AuthOutcomeTokenExpired:
        request.errors.ShowError(31541, 0, SignInMarkNone);
        break;
    case qbsync::AuthOutcomeAccountInactive:
        request.errors.ShowError(31532, 0, SignInMarkNone);
        break;
    case qbsync::AuthOutcomeTooManyFailures:
    case qbsync::AuthOutcomeTooManyMessageAttempts:
        request.errors.ShowError(31538, 0, SignInMarkNone);
        break;
    case qbsync::AuthOutcomeBusinessUserStatus:
    case qbsync::AuthOutcomeBusinessInactive:
        request.errors.ShowError(31550, kSignInPasswordControl, SignInMarkBoth);
        break;
    case qbsync::AuthOutcomeClientOutdated:
        if (!PromptForOutdatedClientUpdate())
            Close(kCloseCancelled);
        break;
    case kLoginSessionExpired:
        request.errors.ShowError(31541, 0, SignInMarkNone);
        break;
    default:
        request.errors.ShowError(31536, 0, SignInMarkNone);
        break;
    }
}

void CSignInRequests::ShowSecondFactorFailure(SignInRequest& request)
{
    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    switch (provider ? provider->GetTwoFactorOutcome() : -1) {
    case qbsync::TwoFactorNone:
    case qbsync::TwoFactorCodeTooShort:
        request.errors.ShowError(31540, 0, SignInMarkNone);
        break;
    case qbsync::TwoFactorFailed:
    case qbsync::TwoFactorWrongCode:
        request.errors.ShowError(31539, 0, SignInMarkNone);
        break;
    case qbsync::TwoFactorPendingTokenExpired:
        request.errors.ShowError(31541, 0, SignInMarkNone);
        break;
    case qbsync::TwoFactorTooManyFailures:
        request.errors.ShowError(31538, 0, SignInMarkNone);
        break;
    default:
        break;
    }
}

void CSignInRequests::CloseOpenDatabase()
{
    if (CBaseController* controller = CBaseController::Peek(); controller && controller->IsDatabaseOpen()) {
        controller->CloseBase();
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
    }
}

void CSignInRequests::ApplyChosenProfile()
{
    CBootstrapController* bootstrap = CSingletonT<CBootstrapController>::Peek();
    if (bootstrap && !m_chosenProfile.IsEmpty() && bootstrap->GetActiveProfileName() != m_chosenProfile)
        bootstrap->SetActiveProfile(m_chosenProfile);
}

bool CSignInRequests::CompleteWeChatSignIn(SignInRequest& request)
{
    CloseOpenDatabase();
    ApplyChosenProfile();
    CString host;
    if (CBootstrapController* bootstrap = CSingletonT<CBootstrapController>::Peek())
        host = bootstrap->GetActiveServiceHost();
    m_service.SetServiceHost(host.IsEmpty() ? CBootstrapController::GetDefaultServiceHost() : host);
    if (m_service.SignInWithWeChat(request.password)) {
        quillbox::orbis::User user;
        if (qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance())
            provider->GetAccountUser(user);
        request.userName = MakeAccountName(Utf8ToCString(user.username.c_str()), m_service.GetContextHost());
        QueueAnalytics(u"account_sso", u"success_wechat_sso_login", u"wechat_sso", 1);
        return true;
    }
    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    switch (provider ? provider->GetAuthOutcome() : qbsync::AuthOutcomeFailed) {
    case qbsync::AuthOutcomeOpenIdTokenRejected:
    case qbsync::AuthOutcomeOAuth2TokenMissing:
        request.errors.ShowError(31525, kSignInPasswordControl, SignInMarkBoth);
        break;
    case qbsync::AuthOutcomeSucceeded:
    case qbsync::AuthOutcomeWrongPassword:
    case qbsync::AuthOutcomeCredentialsRefused:
    case qbsync::AuthOutcomeOpenIdNoAccount:
    case qbsync::AuthOutcomeBusinessUserStatus:
        // Nothing to show: the sign-in went on elsewhere or was told already.
        break;
    default:
        request.errors.ShowError(31536, 0, SignInMarkNone);
        break;
    }
    return false;
}

bool CSignInRequests::PromptForOutdatedClientUpdate()
{
    qb::ProcessLogger().Info(u"Requesting user to update Quillbox due to outdated client.");
    MessageBoxRequest box;
    box.name = u"AutoUpdateOutdatedClientUpdate";
    box.buttons = {u"Update", u"Close"};
    box.defaultButton = u"Update";
    if (GetDialogService().ShowMessageBox(box) != u"Update") {
        qb::ProcessLogger().Error(u"User cancelled from update.");
        return false;
    }
    m_updateRequired = true;
    const DWORD result = m_updater ? m_updater->RequireUpdateAndCheck() : ERROR_NOT_SUPPORTED;
    if (result != 0) {
        qb::ProcessLogger().Error(u"Check for update returned error: %s (%d)", winx::GetSystemErrorMessage(result),
                                  static_cast<int>(result));
        return false;
    }
    return true;
}

CString CSignInRequests::GetServiceHost(const CString& hostPart)
{
    if (!hostPart.IsEmpty())
        return hostPart;
    const CString saved = Global::Instance().SyncServiceUrl.Get();
    if (!saved.IsEmpty() && !SameHost(saved, CBootstrapController::GetDefaultServiceHost()))
        return saved;
    CString host;
    if (CBootstrapController* bootstrap = CSingletonT<CBootstrapController>::Peek())
        host = bootstrap->GetActiveServiceHost();
    return host.IsEmpty() ? CBootstrapController::GetDefaultServiceHost() : host;
}
