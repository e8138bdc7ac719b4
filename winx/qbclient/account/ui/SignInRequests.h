#pragma once
// The sign-in dialog's side of a sign-in: the check of the typed user name,
// the password sign-in (first against the accounts used on this computer,
// by their password verifier, then through the service), the translation
// of a failure into one message next to the right field, and the account
// name handed back to the application.
//
// The dialog window itself comes with the toolkit's dialogs; this is its
// logic as a plain class implementing the dialog's callback. The network
// side belongs to the sync controller, reached through ISyncSignInService
// (the controller sits above this library and registers itself).

#include "qbclient/store/notedb/BaseController.h"

#include "platform/String.h"
#include "platform/Types.h"

// Fields a failure marks.
enum SignInErrorMark : UINT {
    SignInMarkNone = 0,
    SignInMarkUserName = 1,
    SignInMarkPassword = 2,
    SignInMarkBoth = 3,
};
// Controls a failure focuses.
inline constexpr UINT kSignInUserNameControl = 1008;
inline constexpr UINT kSignInPasswordControl = 1006;

// Implemented by the sign-in page: shows a failure.
class ISignInDlgErrorCallback {
public:
    virtual void ShowError(UINT stringId, UINT focusControl, UINT mark) = 0;

protected:
    ~ISignInDlgErrorCallback() = default;
};

// One sign-in call of the page.
struct SignInRequest {
    CString& userName;  // in: as typed; out after success: the account name
    ISignInDlgErrorCallback& errors;
    int kind;           // 1 typed password, 2 single-sign-on token
    CString& password;
};

// Implemented by the dialog (here by CSignInRequests).
class ISignInDlgCallback {
public:
    virtual void RequestClose() = 0;
    virtual bool SignInWithPassword(SignInRequest& request) = 0;
    virtual bool ValidateUserName(SignInRequest& request) = 0;
    virtual int GetMode() = 0;
    virtual CString GetServiceHost(const CString& hostPart) = 0;
    // Signs in with the token the WeChat sign-in page delivered.
    virtual bool CompleteWeChatSignIn(SignInRequest& request) = 0;

protected:
    ~ISignInDlgCallback() = default;
};

class ISaveSyncPasswordCallback {
public:
    virtual void SaveSyncUsernameAndPassword(const CString& userName, const CString& password) = 0;

protected:
    ~ISaveSyncPasswordCallback() = default;
};

// What a sign-in needs of the sync controller.
class ISyncSignInService {
public:
    virtual bool SignInWithPassword(const CString& userName, const CString& host, int kind,
                                    const CString& password) = 0;
    // Signs in with the token of the WeChat sign-in page.
    virtual bool SignInWithWeChat(const CString& token) = 0;
    virtual void SetServiceHost(const CString& host) = 0;
    virtual void SetCredentials(const CString& userName, const CString& password) = 0;
    // The host the sync context talks to (no port).
    virtual CString GetContextHost() = 0;

protected:
    ~ISyncSignInService() = default;
};

// What the dialog needs of the program's updater: the update marked as
// required, then an interactive check; 0 when the check started, else its
// error. The application wires the updater; without one nothing can start.
class IClientUpdateService {
public:
    virtual DWORD RequireUpdateAndCheck() = 0;

protected:
    ~IClientUpdateService() = default;
};

// Hands the signed-in user name and password on once the account's note
// database has been opened: the name is stored in the database, a password
// the database still holds is removed (passwords live in memory only), and
// the sync controller receives both. `service` must outlive the open.
class SaveSyncUsernameAndPassword : public CBaseController::IOpenDelegate {
public:
    SaveSyncUsernameAndPassword(CString userName, CString password, ISyncSignInService& service);
    // Adds one to the database controller's steps run after the next open
    // (once, even when queued again before).
    static void Queue(const CString& userName, const CString& password, ISyncSignInService& service);
    // The opened note database.
    bool OnBaseOpened(CQBBase& base);
    bool Run(CQBBase& base) override { return OnBaseOpened(base); }

private:
    CString m_userName;
    CString m_password;
    ISyncSignInService& m_service;
};

// The English text of a sign-in string resource; empty for unknown ids.
CString GetSignInText(UINT stringId);

class CSignInRequests : public ISignInDlgCallback, public ISaveSyncPasswordCallback {
public:
    // The host of the international edition: account names on it carry no
    // "#host".
    static constexpr const char16_t* kInternationalHost = u"app.quillbox.com";

    // `mode`: 0 at start-up, 1 after sign-out, 2 adding an account.
    CSignInRequests(ISyncSignInService& service, int mode);

    void RequestClose() override { Close(kCloseRequestedByPage); }
    bool SignInWithPassword(SignInRequest& request) override;
    bool ValidateUserName(SignInRequest& request) override;
    int GetMode() override { return m_mode; }
    CString GetServiceHost(const CString& hostPart) override;
    // Queues a SaveSyncUsernameAndPassword for the next open.
    void SaveSyncUsernameAndPassword(const CString& userName, const CString& password) override;
    // `request.password` carries the page's token; `request.userName`
    // receives the account name.
    bool CompleteWeChatSignIn(SignInRequest& request) override;

    // The bootstrap profile chosen in the dialog (by name). In mode 2 a
    // sign-in makes it the program's active profile; the WeChat sign-in
    // does so in every mode.
    void SetChosenProfile(const CString& name) { m_chosenProfile = name; }
    void SetUpdateService(IClientUpdateService* updater) { m_updater = updater; }
    // Asks the user to update an outdated client ("AutoUpdateOutdatedClientUpdate");
    // true when an update check started.
    bool PromptForOutdatedClientUpdate();
    bool IsUpdateRequired() const { return m_updateRequired; }
    // The code the dialog closes with (0: not closing): the page's close
    // request gives 8, a refused required update 2.
    int GetCloseCode() const { return m_closeCode; }

    // Signs in without the service from a remembered account's verifier.
    bool SignInFromStoredAccount(SignInRequest& request);
    void ShowSignInFailure(SignInRequest& request);
    void ShowSecondFactorFailure(SignInRequest& request);
    // The name, with "#" and the host unless the host is the international
    // one.
    static CString MakeAccountName(const CString& name, const CString& host);

    bool IsCloseRequested() const { return m_closeCode != 0; }

private:
    static constexpr int kCloseRequestedByPage = 8;
    static constexpr int kCloseCancelled = 2;

    void Close(int code) { m_closeCode = code; }
    // Makes the chosen profile the program's active one when they differ.
    void ApplyChosenProfile();
    static void CloseOpenDatabase();

    ISyncSignInService& m_service;
    int m_mode;
    int m_closeCode = 0;
    CString m_chosenProfile;
    IClientUpdateService* m_updater = nullptr;
    bool m_updateRequired = false;
};
