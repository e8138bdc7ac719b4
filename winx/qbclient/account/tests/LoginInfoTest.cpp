// How a login signs in: the provider's lookup, the sign-in page's lookup
// thread and its callbacks, the public record of another user.

#include "AccountTestFixture.h"

#include "qbclient/account/LoginInfo.h"

#include <chrono>
#include <future>

using namespace accounttest;
using namespace qbsync;

namespace {

class CLoginInfoAnswer : public ILoginInfoCallback {
public:
    void OnLoginInfo(const CString& userName, const CString& host, const quillbox::orbis::LoginInfo& info) override
    {
        m_answer.set_value("info " + userName.ToUtf8() + " " + host.ToUtf8() + " " +
                           std::to_string(CLoginInfoDelegate::LoginStatusOf(info)) +
                           (info.__isset.field1 ? " set" : " unset"));
    }
    void OnLoginInfoFailed(const CString& userName) override { m_answer.set_value("failed " + userName.ToUtf8()); }

    std::string Get()
    {
        auto future = m_answer.get_future();
        return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? future.get() : "no answer";
    }

private:
    std::promise<std::string> m_answer;
};

using LoginInfoTest = AccountTest;

TEST_F(LoginInfoTest, TheProviderReadsTheLoginStatus)
{
    EXPECT_EQ(provider->GetLoginStatus("alice"), kLoginStatusPassword);
    // A refusal is logged and read as status 0.
    service.InjectException("getClLoginInfo", [] {
        quillbox::orbis::OrbisUserException failure;
        failure.__set_errorCode(2);
        failure.__set_parameter("usernameOrEmail");
        throw failure;
    });
    EXPECT_EQ(provider->GetLoginStatus("alice"), 0);
    EXPECT_TRUE(log.HasLine(SYNC_LOG_ERROR, "Unable to retrieve login info for \"alice\"."));
    EXPECT_TRUE(log.HasLine(SYNC_LOG_ERROR, "OrbisUserException: errorCode=BAD_DATA_FORMAT parameter=\"usernameOrEmail\""));
}

TEST_F(LoginInfoTest, AnUnreachableServiceGivesStatusZeroAndAFailedJob)
{
    service.Stop();
    EXPECT_EQ(provider->GetLoginStatus("alice"), 0);
    EXPECT_NE(provider->GetLastAuthErrorKind(), 0);
    EXPECT_EQ(GetSyncLog()->GetThreadRecord().status, CSyncLog::kFailedStatus);
}

TEST_F(LoginInfoTest, TheLookupThreadAnswersThePageWithTheHostItReached)
{
    const CString host = CString(service.Host().c_str());
    {
        auto answer = std::make_shared<CLoginInfoAnswer>();
        quillbox::orbis::LoginInfo info;
        CGetLoginInfoThread thread;
        thread.StartLookup(host, CRefCountPtr<CLoginInfoDelegate>(new CLoginInfoDelegate(u"alice", &info, answer)));
        EXPECT_EQ(answer->Get(), "info alice " + host.ToUtf8() + " 5 set");
        thread.Stop();
    }
    {
        service.InjectException("getClLoginInfo", [] {
            quillbox::orbis::OrbisSystemException failure;
            failure.__set_errorCode(1);
            failure.__set_message("service down");
            throw failure;
        });
        auto answer = std::make_shared<CLoginInfoAnswer>();
        quillbox::orbis::LoginInfo info;
        info.__set_field1(5);  // an earlier answer's status does not survive
        CGetLoginInfoThread thread;
        thread.StartLookup(host, CRefCountPtr<CLoginInfoDelegate>(new CLoginInfoDelegate(u"alice", &info, answer)));
        EXPECT_EQ(answer->Get(), "info alice " + host.ToUtf8() + " 0 set");
        thread.Stop();
    }
    {
        service.Stop();
        auto answer = std::make_shared<CLoginInfoAnswer>();
        quillbox::orbis::LoginInfo info;
        CGetLoginInfoThread thread;
        thread.StartLookup(host, CRefCountPtr<CLoginInfoDelegate>(new CLoginInfoDelegate(u"alice", &info, answer)));
        EXPECT_EQ(answer->Get(), "failed alice");
        thread.Stop();
    }
}

TEST_F(LoginInfoTest, PublicUserInfoIsCopiedWhole)
{
    quillbox::orbis::PublicUserInfo info;
    EXPECT_TRUE(provider->GetPublicUserInfo("bob", info));
    EXPECT_EQ(info.userId, 2);
    EXPECT_EQ(info.shardId, "s3");
    quillbox::orbis::PublicUserInfo untouched;
    untouched.__set_shardId("left");
    EXPECT_FALSE(provider->GetPublicUserInfo("nobody", untouched));
    EXPECT_EQ(untouched.shardId, "left");
}

}  // namespace
