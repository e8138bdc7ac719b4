// Signing in and out through the sync controller against the stand-in
// service: the remembered account keeps only a verifier, the verifier signs
// in while the service is down, the second factor asks again after a wrong
// code, and an expired token is settled by the login status.

#include "qbclient/sync/controller/SyncController.h"

#include "qbclient/account/tests/AccountTestFixture.h"
#include "qbclient/account/ui/SignInRequests.h"

#include "qbclient/account/userinfo/SessionDataStore.h"
#include "qbclient/account/userinfo/UserInfoController.h"
#include "qbclient/sync/controller/tests/RecordingDialogs.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/crypto/PasswordHash.h"
#include "qbclient/core/threads/OnIdleHandler.h"

#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/store/items/Tran.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

class CCodeHooks : public ISyncControllerHooks {
public:
    INT_PTR OpenInBrowser(const CString& target) override
    {
        opened.push_back(target);
        return 42;
    }
    std::vector<CString> opened;
    bool PromptOneTimeCode(const CString&, const CString&, CString& code) override
    {
        if (codes.empty())
            return false;
        code = codes.front();
        codes.erase(codes.begin());
        ++asked;
        return true;
    }
    std::vector<CString> codes;
    int asked = 0;
    // The single-sign-on page: answered from another thread, as a page's
    // script would, with the token (or declined when there is none).
    bool OpenSingleSignOnPage(const CString& userName, std::shared_ptr<ISSOPageCallback> receiver) override
    {
        ssoUsers.push_back(userName);
        if (ssoPageFails-- > 0)
            return false;
        pages.emplace_back([receiver, token = ssoToken] { receiver->SetResult(token, token.IsEmpty()); });
        return true;
    }
    void ReturnToSignIn() override { ++returnedToSignIn; }
    std::vector<CString> ssoUsers;
    CString ssoToken;
    int ssoPageFails = 0;
    int returnedToSignIn = 0;
    std::vector<std::thread> pages;
};

class SyncSignInTest : public accounttest::AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        controller.emplace(&base);
        controller->SetHooks(&hooks);
    }
    void TearDown() override
    {
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
        controller.reset();
        Global::Instance().SyncServiceUrl = u"";
        AccountTest::TearDown();
    }
    CString Host() const { return u"127.0.0.1"; }
    CString HostAndPort() { return Utf8ToCString((service.Host() + ":" + std::to_string(service.Port())).c_str()); }

    synccontrollertest::CRecordingDialogs dialogs;
    CCodeHooks hooks;
    std::optional<CSyncController> controller;
};

// The failures a sign-in page is shown: (string id, focus, mark).
class CRecordedErrors : public ISignInDlgErrorCallback {
public:
    void ShowError(UINT stringId, UINT focus, UINT mark) override { shown.push_back({stringId, focus, mark}); }
    std::vector<std::array<UINT, 3>> shown;
};

TEST_F(SyncSignInTest, TheDialogSignsInThroughTheServiceThenFromTheVerifier)
{
    coralink::testing::StandInUser erin;
    erin.id = 11;
    erin.username = "erin";
    erin.password = "Secret-42";
    erin.shardId = "s1";
    erin.authToken = "S=s1:U=11:token-of-erin";
    service.AddUser(erin);
    CSignInRequests dialog(*controller, 0);
    CRecordedErrors errors;
    CString userName = u"Erin";
    CString password = u"Secret-42";
    SignInRequest request{userName, errors, 1, password};
    // The sign-in goes to the saved service host: the stand-in.
    Global::Instance().SyncServiceUrl = HostAndPort();
    ASSERT_TRUE(dialog.SignInWithPassword(request));
    CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
    EXPECT_EQ(userName, CString(u"erin#127.0.0.1"));
    EXPECT_TRUE(errors.shown.empty());
    CJSONObject* record = CUserInfoController::Instance()->GetStore().FindByUserName(Host(), u"erin");
    ASSERT_NE(record, nullptr);
    CString hash;
    ASSERT_TRUE(CSessionDataStore::GetHash(*record, hash));
    EXPECT_EQ(hash.GetLength(), 80);
    EXPECT_TRUE(VerifyPasswordHash(password, hash));
    EXPECT_EQ(hash.Find(password), -1);

    // A wrong password: the remembered verifier does not match, the service
    // refuses it.
    CString wrong = u"Wrong-43";
    userName = u"erin";
    SignInRequest refused{userName, errors, 1, wrong};
    EXPECT_FALSE(dialog.SignInWithPassword(refused));
    EXPECT_EQ(errors.shown, (std::vector<std::array<UINT, 3>>{{31525, 1006, 3}}));

    // The service stopped: the verifier signs in, a wrong password cannot
    // reach the service.
    service.Stop();
    errors.shown.clear();
    userName = u"erin#127.0.0.1";
    SignInRequest offline{userName, errors, 1, password};
    EXPECT_TRUE(dialog.SignInWithPassword(offline));
    EXPECT_EQ(userName, CString(u"erin#127.0.0.1"));
    EXPECT_EQ(controller->GetUserName(), CString(u"erin"));
    userName = u"erin";
    CString otherWrong = u"Other-44";  // (a refused pair stays refused without asking)
    SignInRequest unreachable{userName, errors, 1, otherWrong};
    EXPECT_FALSE(dialog.SignInWithPassword(unreachable));
    EXPECT_EQ(errors.shown, (std::vector<std::array<UINT, 3>>{{31536, 0, 0}}));
}

TEST_F(SyncSignInTest, TheTypedUserNameIsChecked)
{
    CSignInRequests dialog(*controller, 0);
    struct Case {
        const char16_t* userName;
        bool accepted;
        UINT stringId;
    };
    const Case cases[] = {
        {u"alice", true, 0},
        {u"alice@example.com", true, 0},
        {u"al ice#host", false, 31524},
        {u"al ice#h@st", false, 31521},
    };
    for (const Case& c : cases) {
        CRecordedErrors errors;
        CString userName = c.userName;
        CString password;
        SignInRequest request{userName, errors, 1, password};
        EXPECT_EQ(dialog.ValidateUserName(request), c.accepted) << CString(c.userName).ToUtf8();
        if (!c.accepted) {
            EXPECT_EQ(errors.shown, (std::vector<std::array<UINT, 3>>{{c.stringId, 1008, 1}}));
        }
    }
    EXPECT_EQ(CSignInRequests::MakeAccountName(u"bob", u"app.quillbox.com"), CString(u"bob"));
    EXPECT_EQ(CSignInRequests::MakeAccountName(u"bob", u"cn.example"), CString(u"bob#cn.example"));
}

TEST_F(SyncSignInTest, AWrongPasswordSignsNobodyIn)
{
    EXPECT_FALSE(controller->SignInWithPassword(u"bob", HostAndPort(), qbsync::AuthSecretPassword, u"guess"));
    EXPECT_FALSE(controller->HasPassword());
    EXPECT_EQ(CUserInfoController::Instance()->GetStore().FindByUserName(Host(), u"bob"), nullptr);
}

TEST_F(SyncSignInTest, AWrongSecondFactorCodeIsToldAndAskedAgain)
{
    coralink::testing::StandInUser carol;
    carol.id = 7;
    carol.username = "carol";
    carol.password = "carol's password";
    carol.shardId = "s1";
    carol.authToken = "S=s1:U=7:token-of-carol";
    carol.twoFactorCode = "123456";
    carol.twoFactorHint = "phone ending in 42";
    service.AddUser(carol);
    hooks.codes = {u"000000", u"123456"};
    ASSERT_TRUE(controller->SignInWithPassword(u"carol", HostAndPort(), qbsync::AuthSecretPassword,
                                               u"carol's password"));
    EXPECT_EQ(hooks.asked, 2);
    EXPECT_EQ(dialogs.shown, (std::vector<CString>{u"GenericMessage Message=The code you entered is incorrect."}));
}

TEST_F(SyncSignInTest, AnExpiredTokenIsSettledByTheLoginStatus)
{
    struct Case {
        int loginStatus;
        const char16_t* message;  // null: not settled here
    };
    const Case cases[] = {
        {6, u"AuthTokenExpired"},       {1, u"UserAuthTokenExpired"}, {7, u"UserAuthTokenExpired"},
        {4, u"PasswordResetRequired"},  {5, u"DeviceAuthTokenExpired"}, {3, nullptr},
    };
    for (const Case& c : cases) {
        coralink::testing::StandInUser dave;
        dave.id = 9;
        dave.username = "dave";
        dave.shardId = "s1";
        dave.authToken = "S=s1:U=9:token-of-dave";
        dave.loginStatus = c.loginStatus;
        service.AddUser(dave);
        dialogs.shown.clear();
        controller->SetCredentials(u"dave", u"pw");
        const size_t queued = CSingletonT<COnIdleHandler>::Instance()->GetPendingCount();
        EXPECT_EQ(controller->HandleAuthTokenExpired(), c.message != nullptr) << c.loginStatus;
        EXPECT_FALSE(controller->HasPassword());
        if (c.message) {
            EXPECT_EQ(dialogs.shown, (std::vector<CString>{c.message})) << c.loginStatus;
            EXPECT_EQ(CSingletonT<COnIdleHandler>::Instance()->GetPendingCount(), queued + 1);
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
        }
        // No database is open in the database controller: nothing to end.
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
    }
}

TEST_F(SyncSignInTest, AForcedSignOutHappensOnce)
{
    controller->SetCredentials(u"alice", u"pw");
    controller->ForceSignOut(false);
    controller->ForceSignOut(false);
    EXPECT_EQ(dialogs.shown, (std::vector<CString>{u"DeviceAuthTokenExpired"}));
    EXPECT_TRUE(controller->IsAuthDeclined());
    EXPECT_TRUE(controller->GetUserName().IsEmpty());
}

TEST_F(SyncSignInTest, AnUnsentChangeIsCopiedAsideBeforeTheDatabaseGoes)
{
    {
        CTran tran(&base);
        CItem* note = base.CreateNote(tran, u"unsent", nullptr, 0);
        ASSERT_NE(note, nullptr);
        ASSERT_TRUE(base.SetNoteContent(note, u"<qbml>not sent yet</qbml>"));
        ASSERT_TRUE(tran.Commit());
    }
    ASSERT_TRUE(base.HasLocalChangesToSync());
    const CString copy = CSyncController::BackupDatabaseWithUnsentChanges(base, notedbtest::DatabasePath());
    ASSERT_FALSE(copy.IsEmpty());
    struct stat info {};
    ASSERT_EQ(stat(copy.ToUtf8().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_GT(info.st_size, 0);
}

TEST_F(SyncSignInTest, TheBusinessSecurityLoginIsAskedOncePerState)
{
    ASSERT_TRUE(SignInAlice());
    provider->SetBusinessSecurityLoginState(qbsync::BusinessSecurityLoginNone);
    dialogs.answer = u"IgnoreAndContinue";
    EXPECT_FALSE(controller->BusinessSecurityLogin(false));
    EXPECT_EQ(provider->GetBusinessSecurityLoginState(), qbsync::BusinessSecurityLoginRefused);
    EXPECT_FALSE(controller->BusinessSecurityLogin(false));  // the refusal is kept
    EXPECT_EQ(dialogs.shown.size(), 1u);

    dialogs.answer = u"Proceed";
    EXPECT_TRUE(controller->BusinessSecurityLogin(true));
    EXPECT_EQ(provider->GetBusinessSecurityLoginState(), qbsync::BusinessSecurityLoginInProgress);
    ASSERT_EQ(hooks.opened.size(), 1u);
    // The signed-in address reaches the browser only inside a private file.
    const std::string redirect = hooks.opened[0].ToUtf8();
    EXPECT_EQ(redirect.find("BusinessSecurityLogin.action"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(redirect.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream file(redirect);
    const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(page.find("/business/BusinessSecurityLogin.action?u=1&amp;h="), std::string::npos) << page;
    EXPECT_NE(page.find("utm_source=coralink_app"), std::string::npos);
    EXPECT_FALSE(controller->BusinessSecurityLogin(true));  // launched: not asked again
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

}  // namespace

namespace {

class CUpdater : public IClientUpdateService {
public:
    DWORD RequireUpdateAndCheck() override
    {
        ++checks;
        return result;
    }
    DWORD result = 0;
    int checks = 0;
};

TEST_F(SyncSignInTest, AnOutdatedClientIsAskedToUpdate)
{
    struct Case {
        const char16_t* answer;
        DWORD checkResult;
        bool started;
        int checks;
    };
    const Case cases[] = {
        {u"Close", 0, false, 0},
        {u"Update", 0, true, 1},
        {u"Update", ERROR_NOT_SUPPORTED, false, 1},
    };
    for (const Case& c : cases) {
        CSignInRequests dialog(*controller, 0);
        CUpdater updater;
        updater.result = c.checkResult;
        dialog.SetUpdateService(&updater);
        dialogs.answer = c.answer;
        dialogs.shown.clear();
        EXPECT_EQ(dialog.PromptForOutdatedClientUpdate(), c.started) << CString(c.answer).ToUtf8();
        EXPECT_EQ(updater.checks, c.checks);
        EXPECT_EQ(dialog.IsUpdateRequired(), c.checks > 0);
        EXPECT_EQ(dialogs.shown, (std::vector<CString>{u"AutoUpdateOutdatedClientUpdate"}));
    }
    // A sign-in refused as outdated: a refused update closes the dialog
    // with 2.
    CSignInRequests dialog(*controller, 0);
    dialogs.answer = u"Close";
    qbsync::CAuthTokenProvider::Instance()->SetAuthOutcome(qbsync::AuthOutcomeClientOutdated);
    CRecordedErrors errors;
    CString userName = u"erin";
    CString password = u"x";
    SignInRequest request{userName, errors, 1, password};
    dialog.ShowSignInFailure(request);
    EXPECT_TRUE(errors.shown.empty());
    EXPECT_EQ(dialog.GetCloseCode(), 2);
}

TEST_F(SyncSignInTest, TheWeChatTokenSignsInOnTheChosenProfilesHost)
{
    coralink::testing::StandInUser wen;
    wen.id = 12;
    wen.username = "wen";
    wen.password = "unused-password";
    wen.shardId = "s1";
    wen.authToken = "S=s1:U=12:token-of-wen";
    wen.weChatToken = "wx-code-of-wen";
    service.AddUser(wen);
    CBootstrapController* bootstrap = CBootstrapController::Instance();
    ASSERT_NE(bootstrap, nullptr);
    CBootstrapProfile elsewhere(u"Elsewhere");
    elsewhere.serviceHost = u"other.example";
    CBootstrapProfile here(u"Here");
    here.serviceHost = HostAndPort();
    CBootstrapProfiles list;
    list.SetProfiles({elsewhere, here});
    bootstrap->SetBootstrapInfo(list, kBootstrapLoadedFresh);
    bootstrap->SetActiveProfile(u"Elsewhere");
    ASSERT_EQ(bootstrap->GetActiveProfileName(), CString(u"Elsewhere"));

    CSignInRequests dialog(*controller, 0);
    dialog.SetChosenProfile(u"Here");
    CRecordedErrors errors;
    CString userName;
    CString token = u"wx-code-of-wen";
    SignInRequest request{userName, errors, 1, token};
    ASSERT_TRUE(dialog.CompleteWeChatSignIn(request));
    EXPECT_EQ(bootstrap->GetActiveProfileName(), CString(u"Here"));
    EXPECT_EQ(userName, CString(u"wen#127.0.0.1"));
    EXPECT_TRUE(errors.shown.empty());

    // A token the service does not know: refused by the service, nothing
    // more to show.
    CString unknown = u"wx-unknown";
    SignInRequest refused{userName, errors, 1, unknown};
    EXPECT_FALSE(dialog.CompleteWeChatSignIn(refused));
    EXPECT_EQ(qbsync::CAuthTokenProvider::Instance()->GetAuthOutcome(), qbsync::AuthOutcomeCredentialsRefused);
    EXPECT_TRUE(errors.shown.empty());
}

}  // namespace

namespace {

TEST_F(SyncSignInTest, TheSignedInNameReachesTheOpenedDatabaseAndAStoredPasswordGoes)
{
    ASSERT_TRUE(base.SetSyncPassword(u"an old saved password"));
    auto save = std::make_shared<SaveSyncUsernameAndPassword>(u"erin", u"Secret-42", *controller);
    EXPECT_TRUE(save->Run(base));
    CString name;
    ASSERT_TRUE(base.GetSyncUserName(name));
    EXPECT_EQ(name, CString(u"erin"));
    CString password;
    base.GetSyncPassword(password);
    EXPECT_TRUE(password.IsEmpty());
    EXPECT_EQ(controller->GetUserName(), CString(u"erin"));
    EXPECT_TRUE(controller->HasPassword());
}

}  // namespace

namespace {

TEST_F(SyncSignInTest, TheSingleSignOnPageIsAskedFromTheProvidersThread)
{
    // On the UI thread the question is refused at once.
    std::string token;
    EXPECT_FALSE(controller->OnAuthTokenProviderAuthenticationSSO(nullptr, "frank", token));
    EXPECT_TRUE(hooks.ssoUsers.empty());

    struct Case {
        const char16_t* pageToken;
        int pageFails;
        bool given;
    };
    const Case cases[] = {{u"sso-token-of-frank", 0, true}, {u"sso-token-of-frank", 1, true}, {u"", 0, false}};
    for (const Case& c : cases) {
        hooks.ssoUsers.clear();
        hooks.ssoToken = c.pageToken;
        hooks.ssoPageFails = c.pageFails;
        bool given = false;
        std::atomic<bool> answered{false};
        token.clear();
        std::thread provider([&] {
            given = controller->OnAuthTokenProviderAuthenticationSSO(nullptr, "frank", token);
            answered = true;
        });
        // This thread is the UI thread: it opens the pages.
        while (!answered) {
            CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
            for (std::thread& page : hooks.pages)
                page.join();
            hooks.pages.clear();
            Sleep(10);
        }
        provider.join();
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
        EXPECT_EQ(given, c.given);
        EXPECT_EQ(token, CString(c.pageToken).ToUtf8());
        EXPECT_EQ(hooks.ssoUsers, std::vector<CString>(c.pageFails + 1, u"frank"));
        EXPECT_EQ(controller->IsAuthDeclined(), !c.given);
    }
    // The refusal returned the application to its sign-in.
    EXPECT_EQ(hooks.returnedToSignIn, 1);
}

}  // namespace

namespace {

TEST_F(SyncSignInTest, CreatingAnAccountForAnOpenIdIsConfirmedByTheUser)
{
    const struct {
        const char16_t* answer;
        bool confirmed;
    } cases[] = {{u"CreateAccount", true}, {u"", false}};
    for (const auto& c : cases) {
        dialogs.shown.clear();
        dialogs.answer = c.answer;
        EXPECT_EQ(controller->OnAuthTokenProviderConfirmOpenIdUserCreation(nullptr, u"gina@example.com"), c.confirmed);
        EXPECT_EQ(dialogs.shown, (std::vector<CString>{u"ConfirmOpenIdUserCreation Username=gina@example.com"}));
    }
}

}  // namespace
