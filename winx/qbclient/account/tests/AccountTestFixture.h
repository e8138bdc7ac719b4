#pragma once
// What the account tests share: the stand-in service with "alice" (a
// business member) and "bob", a fresh note database, the process's token
// provider registered and reset, a callback that answers the provider's
// questions from its fields and records what it was asked, and the sync
// log's lines.

#include "qbclient/account/AuthTokenProvider.h"

#include "qbclient/api/tests/StandInFixture.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncTask.h"

#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "testing/service/StandInService.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace accounttest {

inline constexpr const char* kAlicePassword = "correct horse";
inline constexpr const char* kBobToken = "S=s3:U=2:token-of-bob";

class CRecordingCallback : public qbsync::IAuthTokenProviderCallback {
public:
    std::string userName = "alice";
    bool supportsTwoFactor = true;
    std::string password = kAlicePassword;
    std::string ssoToken;
    std::vector<std::string> codes;  // one-time codes, given in order
    bool securityLoginAnswer = false;

    std::vector<std::string> asked;  // "password", "sso", "code", "security login", ...
    int businessRemoved = 0;
    int userUpdates = 0;

    bool OnAuthTokenProviderAuthenticationUsername(CQBBase*, std::string& name, bool& twoFactor) override
    {
        Note("username");
        name = userName;
        twoFactor = supportsTwoFactor;
        return true;
    }
    bool OnAuthTokenProviderAuthenticationPassword(CQBBase*, const std::string&, std::string& secret) override
    {
        Note("password");
        secret = password;
        return !password.empty();
    }
    bool OnAuthTokenProviderAuthenticationSSO(CQBBase*, const std::string&, std::string& token) override
    {
        Note("sso");
        token = ssoToken;
        return !ssoToken.empty();
    }
    bool OnAuthTokenProviderAuthenticationOneTimeCode(CQBBase*, const std::string&, const std::string&,
                                                      std::string& code) override
    {
        Note("code");
        std::lock_guard<std::mutex> guard(m_lock);
        if (codes.empty())
            return false;
        code = codes.front();
        codes.erase(codes.begin());
        return true;
    }
    bool OnAuthTokenProviderBusinessSecurityLogin(CQBBase*, std::string&) override
    {
        Note("security login");
        return securityLoginAnswer;
    }
    void OnAuthTokenProviderBusinessRemoved(CQBBase*) override { ++businessRemoved; }
    void OnAuthTokenProviderUserUpdated(CQBBase*, const quillbox::orbis::User&) override { ++userUpdates; }
    bool OnAuthTokenProviderOpenIdCredentials(CQBBase*, CString&, CString&) override { return false; }
    bool OnAuthTokenProviderConfirmOpenIdUserCreation(CQBBase*, const CString&) override { return false; }
    void OnAuthTokenProviderOpenIdAssociated(CQBBase*, bool) override {}

    std::vector<std::string> Asked()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return asked;
    }

private:
    void Note(const char* question)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        asked.push_back(question);
    }

    std::mutex m_lock;
};

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        coralink::testing::StandInUser alice;
        alice.id = 1;
        alice.username = "alice";
        alice.password = kAlicePassword;
        alice.shardId = "s1";
        alice.authToken = standin_test::kAccountToken;
        alice.businessId = 5;
        alice.businessName = "Acme";
        alice.businessShardId = "b1";
        alice.businessAuthToken = standin_test::kBusinessToken;
        service.AddUser(alice);
        coralink::testing::StandInUser bob;
        bob.id = 2;
        bob.username = "bob";
        bob.password = "bob's password";
        bob.shardId = "s3";
        bob.authToken = kBobToken;
        service.AddUser(bob);
        qbsync::SyncContext().SetHost(service.Host() + ":" + std::to_string(service.Port()));
        qbsync::SyncContext().m_businessAuthenticated.store(false);
        ASSERT_TRUE(base.Open(notedbtest::DatabasePath(), QBBASE_OPEN_CREATE));
        provider = qbsync::CAuthTokenProvider::Instance();
        ASSERT_NE(provider, nullptr);
        qbsync::CAuthTokenProvider::Register();
        provider->UnbindDatabase();
        provider->Reset(true);
        provider->SetCallback(&callback);
    }
    void TearDown() override
    {
        WaitForPooledTasks();
        provider->SetCallback(nullptr);
        provider->Reset(true);
        provider->UnbindDatabase();
        base.Close();
        service.Stop();
    }

    // Lets the session-token tasks end, and the pool's workers with them
    // (they hold the database's connections of their threads).
    static void WaitForPooledTasks()
    {
        if (qbsync::CSyncThreadPool* pool = qbsync::GetSyncThreadPool())
            pool->Shutdown();
    }

    bool SignInAlice(const std::string& password = kAlicePassword)
    {
        return provider->AuthenticateLongSession(&base, "alice", qbsync::AuthSecretPassword, password, true);
    }

    coralink::testing::CStandInService service;
    standin_test::CSyncLogLines log;
    CQBBase base;
    CRecordingCallback callback;
    qbsync::CAuthTokenProvider* provider = nullptr;
};

}  // namespace accounttest
