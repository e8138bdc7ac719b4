// Signing in and out through the sync controller: the password sign-in with
// its second-factor loop, the remembered accounts (only a one-way password
// verifier is kept), token expiry, and the termination of an account.

#include "qbclient/sync/controller/SyncController.h"

#include "qbclient/sync/controller/SyncErrorBoxes.h"
#include "qbclient/sync/controller/SyncNowDialog.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/account/userinfo/SessionDataStore.h"
#include "qbclient/account/userinfo/UserInfoController.h"
#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/crypto/PasswordHash.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncContext.h"

#include "platform/File.h"
#include "platform/Sync.h"

#include <memory>

#include <sys/stat.h>

namespace {

ILogger& Logger() { return qb::ProcessLogger(); }

void ShowGenericMessage(const char16_t* text) { AskMessageBox(u"GenericMessage", {{u"Message", text}}); }

// The host the remembered accounts are filed under.
CString RecordHost() { return Utf8ToCString(qbsync::SyncContext().GetHost().c_str()); }

// The account is terminated once the UI thread is idle.
class CCoralinkAccountTerminator : public COnIdleDPC {
public:
    CCoralinkAccountTerminator(CSyncController& controller, bool removeDatabase)
        : COnIdleDPC(u"CoralinkAccountTerminator"), m_controller(controller), m_removeDatabase(removeDatabase)
    {
    }
    void Execute() override { m_controller.TerminateAccount(m_removeDatabase); }

private:
    CSyncController& m_controller;
    bool m_removeDatabase;
};

}  // namespace

CString CSyncController::BackupDatabaseWithUnsentChanges(CQBBase& base, const CString& databasePath)
{
    if (!base.HasLocalChangesToSync())
        return CString();
    const CString folder = GetAppDataFolder() + u"/Backups";
    CreateDirectoryTree(folder.GetString());
    (void)chmod(folder.ToUtf8().c_str(), 0700);
    CString name = databasePath;
    const int slash = name.ReverseFind(u'/');
    if (slash >= 0)
        name = name.Mid(slash + 1);
    CString target;
    target.Format(u"%s/%s.%I64u.unsent", folder, name, static_cast<ULONGLONG>(GetTickCount64()));
    if (!CopyFilePath(databasePath.GetString(), target.GetString(), true)) {
        Logger().Error(u"[Sync] Failed to keep the unsent changes of \"%s\"", databasePath);
        return CString();
    }
    (void)chmod(target.ToUtf8().c_str(), 0600);
    Logger().Info(u"[Sync] The database with unsent changes was copied to \"%s\"", target);
    return target;
}

bool CSyncController::SignInWithPassword(const CString& userName, const CString& host, int kind,
                                         const CString& password)
{
    if (CBaseController* controller = CBaseController::Peek(); controller && controller->IsDatabaseOpen()) {
        controller->CloseBase();
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
    }
    if (userName.IsEmpty())
        return false;
    SetServiceHost(host);
    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    if (!provider)
        return false;
    SetCredentials(userName, password);
    // A sign-in that never reaches the service (no connection) reports the
    // general failure, not the outcome of an earlier attempt.
    provider->SetAuthOutcome(qbsync::AuthOutcomeFailed);
    if (!provider->AuthenticateLongSession(nullptr, userName.ToUtf8(), kind, password.ToUtf8(), true)) {
        std::lock_guard<std::mutex> lock(m_credentialsLock);
        m_password.Empty();
        return false;
    }
    while (!provider->GetPendingSecondFactorToken().empty()) {
        CString code;
        if (!Hooks().PromptOneTimeCode(Utf8ToCString(provider->GetPendingSecondFactorToken().c_str()),
                                       Utf8ToCString(provider->GetSecondFactorHint().c_str()), code))
            return false;
        if (provider->CompleteTwoFactor(nullptr, code.ToUtf8()))
            break;
        switch (provider->GetTwoFactorOutcome()) {
        case qbsync::TwoFactorWrongCode:
            ShowGenericMessage(u"The code you entered is incorrect.");
            [[fallthrough]];
        case qbsync::TwoFactorCodeTooShort:
            if (provider->GetPendingSecondFactorToken().empty())
                return false;
            continue;
        case qbsync::TwoFactorPendingTokenExpired:
            ShowGenericMessage(u"Login session expired. Please try again.");
            return false;
        case qbsync::TwoFactorTooManyFailures:
            ShowGenericMessage(u"Too many failed login attempts. Please try again later.");
            return false;
        default:
            return false;
        }
    }
    quillbox::orbis::User user;
    provider->GetAccountUser(user);
    UpdateUserVault(user);
    if (provider->IsBusinessSecurityLoginRequired()) {
        std::string businessToken;
        OnAuthTokenProviderBusinessSecurityLogin(nullptr, businessToken);
    }
    if (kind == 2)
        RemoveSavedCredentials(userName);
    return true;
}

bool CSyncController::SignInWithGoogle(const CString& credential)
{
    return SignInWithToken([&](qbsync::CAuthTokenProvider& provider) {
        return provider.AuthenticateWithGoogle(nullptr, credential.ToUtf8(), true);
    });
}

bool CSyncController::SignInWithWeChat(const CString& token)
{
    return SignInWithToken([&](qbsync::CAuthTokenProvider& provider) {
        return provider.AuthenticateWithWeChat(nullptr, token.ToUtf8());
    });
}

bool CSyncController::SignInWithToken(const std::function<bool(qbsync::CAuthTokenProvider&)>& authenticate)
{
    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    if (!provider || !authenticate(*provider))
        return false;
    if (provider->IsBusinessSecurityLoginRequired())
        BusinessSecurityLogin(false);
    return true;
}

void CSyncController::ReleaseAppLock()
{
    if (Global::Instance().DisablePINLock.Get() != 0)
        return;
    if (CBaseController* controller = CBaseController::Peek())
        controller->AppHooks().QueueAnalyticsEvent(u"pinlock", u"trigger_closelock", u"exit_account", -1);
    Hooks().SwitchAppLockOff();
}

void ISyncControllerHooks::SwitchAppLockOff() { Global::Instance().DisablePINLock = 1; }

int ISyncControllerHooks::RunSyncNowDialog(CSyncNowDlg& dialog)
{
    dialog.OnInitDialog();
    std::optional<int> ended;
    while (!ended) {
        dialog.OnTimer(CSyncNowDlg::kIdleTimer);
        if (const std::optional<int> command = dialog.TakePostedCommand(); command && dialog.OnCloseCommand(*command))
            ended = command;
        else
            Sleep(10);
    }
    dialog.OnDestroy();
    return *ended;
}

bool CSyncController::SyncNowWithProgress(DWORD flags)
{
    if (IsSyncRunning() || !StartSync(flags) || !IsSyncRunning())
        return false;
    return RunSyncNowDialog();
}

bool CSyncController::ShowSyncProgress()
{
    return IsSyncRunning() && RunSyncNowDialog();
}

bool CSyncController::RunSyncNowDialog()
{
    CSyncNowDlg dialog(*this);
    const int ended = Hooks().RunSyncNowDialog(dialog);
    return ended == CSyncNowDlg::kIdOk && GetStatus() == SyncStatusCompleted;
}

bool CSyncController::ShowPasswordExpiredFor(const CString& userName)
{
    const bool shown = ::ShowPasswordExpiredFor(userName, Hooks());
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    m_password.Empty();
    return shown;
}

CString CSyncController::GetContextHost() { return RecordHost(); }

bool CSyncController::RemoveSavedCredentials(const CString& userName)
{
    CUserInfoController* userInfo = CUserInfoController::Instance();
    if (userName.IsEmpty() || !userInfo)
        return false;
    CSessionDataStore& store = userInfo->GetStore();
    CString name;
    CJSONObject* record = userName.Find(u'@') >= 0 ? store.FindByEmail(RecordHost(), userName, name)
                                                   : store.FindByUserName(RecordHost(), userName);
    CString hash;
    if (!record || !CSessionDataStore::GetHash(*record, hash) || hash.IsEmpty())
        return false;
    CSessionDataStore::SetHash(*record, CString());
    userInfo->Save();
    return true;
}

bool CSyncController::UpdateUserVault(const quillbox::orbis::User& user)
{
    CUserInfoController* userInfo = CUserInfoController::Instance();
    if (!user.__isset.id || user.id == 0 || !userInfo)
        return false;
    CString verifier;
    {
        std::lock_guard<std::mutex> lock(m_credentialsLock);
        if (!m_password.IsEmpty())
            verifier = HashPassword(m_password);
    }
    CSessionDataStore& store = userInfo->GetStore();
    const CString host = RecordHost();
    if (CJSONObject* existing = store.FindByUserId(host, static_cast<UINT>(user.id))) {
        if (verifier.IsEmpty())
            CSessionDataStore::GetHash(*existing, verifier);
        store.RemoveByUserId(host, static_cast<UINT>(user.id));
    }
    if (!user.__isset.username || user.username.empty())
        return false;
    CJSONObject* record = store.CreateRecord(host, Utf8ToCString(user.username.c_str()));
    if (!record)
        return false;
    CSessionDataStore::SetUserId(*record, static_cast<UINT>(user.id));
    if (user.__isset.email && !user.email.empty())
        CSessionDataStore::SetEmail(*record, Utf8ToCString(user.email.c_str()));
    if (user.__isset.name)
        CSessionDataStore::SetFullName(*record, Utf8ToCString(user.name.c_str()));
    if (user.__isset.shardId)
        CSessionDataStore::SetShardId(*record, Utf8ToCString(user.shardId.c_str()));
    if (!verifier.IsEmpty())
        CSessionDataStore::SetHash(*record, verifier);
    return userInfo->Save();
}

void CSyncController::ResetSignIn()
{
    if (qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance()) {
        provider->Reset(false);
        provider->UnbindDatabase();
    }
    qbsync::SyncContext().m_businessAuthenticated = false;
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    m_username.Empty();
    m_password.Empty();
}

void CSyncController::RevokeSession()
{
    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    if (!provider)
        return;
    CQBBase* base = Database();
    provider->RevokeAuthentication(base);
    if (base)
        provider->StoreAuthToken(base, std::string());
    provider->Reset(false);
}

bool CSyncController::HandleAuthTokenExpired()
{
    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    CString userName = GetUserName();
    if (userName.IsEmpty() && provider) {
        quillbox::orbis::User user;
        provider->GetAccountUser(user);
        userName = Utf8ToCString(user.username.c_str());
    }
    if (userName.IsEmpty()) {
        if (CBaseController* controller = CBaseController::Peek())
            userName = controller->GetAccountName();
    }
    {
        std::lock_guard<std::mutex> lock(m_credentialsLock);
        m_username = userName;
        m_password.Empty();
    }
    RemoveSavedCredentials(userName);
    if (provider) {
        provider->Reset(false);
        if (CQBBase* base = Database())
            provider->StoreAuthToken(base, std::string());
    }
    const int status = provider ? provider->GetLoginStatus(userName.ToUtf8()) : 0;
    const char16_t* message = nullptr;
    bool removeDatabase = false;
    switch (status) {
    case 1:
    case 2:
    case 7:
        message = u"UserAuthTokenExpired";
        removeDatabase = true;
        break;
    case 4:
        message = u"PasswordResetRequired";
        break;
    case 5:
        message = u"DeviceAuthTokenExpired";
        break;
    case 6:
        message = u"AuthTokenExpired";
        break;
    default:
        return false;
    }
    AskMessageBox(message);
    QueueOnIdle(new CCoralinkAccountTerminator(*this, removeDatabase));
    return true;
}

bool CSyncController::TerminateAccount(bool removeDatabase)
{
    CBaseController* controller = CBaseController::Peek();
    CQBBase* base = controller ? controller->GetNoteDatabase() : nullptr;
    if (!base || !controller->IsDatabaseOpen())
        return false;
    const CString path = CBaseController::GetDatabasePath(controller->GetDatabaseName());
    if (CUserInfoController* userInfo = CUserInfoController::Instance()) {
        if (CJSONObject* current = userInfo->FindCurrentUserRecord()) {
            // The account's record is emptied: nothing of it signs in again.
            current->Clear();
            userInfo->Save();
        }
    }
    // Local changes the service never got are kept aside before the files go.
    if (removeDatabase)
        BackupDatabaseWithUnsentChanges(*base, path);
    if (removeDatabase && !controller->CloseBase())
        return false;
    RevokeSession();
    ResetSignIn();
    if (removeDatabase)
        controller->DeleteDatabaseFiles(path, nullptr);
    ReleaseAppLock();
    Hooks().ReturnToSignIn();
    return true;
}

void CSyncController::ForceSignOut(bool wait)
{
    const bool terminating = WaitForSingleObject(Global::Instance().GetTerminating().GetEvent(), 0) == WAIT_OBJECT_0;
    CBaseController* controller = CBaseController::Peek();
    if (terminating || (controller && controller->IsClosing()) || m_authDeclined)
        return;
    if (!IsUiThread()) {
        // Shared with the prompter, which may run after a wait that the
        // termination ended.
        auto done = std::make_shared<winx::CHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        auto prompt = [this, done] {
            ForceSignOut(false);
            SetEvent(done->Get());
        };
        if (QueueOnIdle(prompt, u"UserNoticePrompter") && wait) {
            const HANDLE handles[2] = {done->Get(), Global::Instance().GetTerminating().GetEvent()};
            WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        }
        return;
    }
    m_authDeclined = true;
    RemoveSavedCredentials(GetUserName());
    RevokeSession();
    ResetSignIn();
    AskMessageBox(u"DeviceAuthTokenExpired");
    Logger().Info(u"[Sync] Force user request to log out");
    ReleaseAppLock();
    QueueOnIdle([this] { Hooks().ReturnToSignIn(); });
}
