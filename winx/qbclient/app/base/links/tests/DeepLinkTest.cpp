#include "qbclient/app/base/links/DeepLink.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Shell.h"
#include "qbclient/app/base/links/UrlExecutor.h"
#include "qbclient/app/base/links/UrlSecurityController.h"
#include "qbclient/core/net/ServiceEndpoint.h"
#include "qbclient/core/lifetime/Singleton.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using DeepLink::CDeepLink;
using DeepLink::CDeepLinkManager;
using DeepLink::CDeepLinkPtr;

namespace {

class CFixedEndpoint : public IServiceEndpoint {
public:
    std::string GetServiceHost() const override { return "www.quillbox.test"; }
    std::string GetUserAgent() const override { return "test"; }
};

// An executor that records the links it saw and answers a fixed result.
class CRecordingExecutor : public DeepLink::IDeepLinkExecutor {
public:
    explicit CRecordingExecutor(int result) : m_result(result) {}
    int Execute(const CDeepLinkPtr& link) override
    {
        seen.push_back(link->GetUrl());
        return m_result;
    }
    std::vector<CString> seen;

private:
    int m_result;
};

class DeepLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qb::SetServiceEndpoint(std::make_shared<CFixedEndpoint>());
        CSingletonT<DeepLink::CUrlSecurityController>::Instance()->SetOutsideDomains({u"videos.example"});
        winx::SetShellOpenHook([this](const CString& target) {
            m_opened.push_back(target);
            return true;
        });
        DeepLink::SetSignedInUrlBuilder([this](const CString& url, CString& signedIn) {
            m_signed.push_back(url);
            signedIn = u"https://www.quillbox.test/SetAuthToken.action?token=secret&redirect=x";
            return true;
        });
    }
    void TearDown() override
    {
        DeepLink::SetSignedInUrlBuilder({});
        winx::SetShellOpenHook({});
        qb::SetServiceEndpoint(nullptr);
    }

    std::vector<CString> m_opened;
    std::vector<CString> m_signed;
};

}  // namespace

TEST_F(DeepLinkTest, ParsesWithoutUnescaping)
{
    const struct {
        const char16_t* text;
        int kind;
        const char16_t* host;
        const char16_t* path;
        const char16_t* extra;
    } cases[] = {
        {u"quillbox://task/task/new?tasklist=default", CDeepLink::kClientScheme, u"task", u"/task/new",
         u"?tasklist=default"},
        {u"CORALINK:///MoreNote", CDeepLink::kClientScheme, u"", u"/MoreNote", u""},
        {u"halvora://account/AddAnotherAccount", CDeepLink::kClientScheme, u"account", u"/AddAnotherAccount", u""},
        {u"https://www.quillbox.test/a%20b?x=%26y#top", CDeepLink::kHttps, u"www.quillbox.test", u"/a%20b",
         u"?x=%26y#top"},
        {u"http://www.quillbox.test/", CDeepLink::kOtherScheme, u"www.quillbox.test", u"/", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        CDeepLink link(c.text);
        EXPECT_EQ(link.GetKind(), c.kind);
        EXPECT_EQ(link.GetUrl(), CString(c.text));
        EXPECT_EQ(link.GetHost(), CString(c.host));
        EXPECT_EQ(link.GetPath(), CString(c.path));
        EXPECT_EQ(link.GetExtra(), CString(c.extra));
    }
    CDeepLink link;
    EXPECT_FALSE(link.Parse(u""));
    EXPECT_FALSE(link.Parse(u"no scheme here"));
}

TEST_F(DeepLinkTest, ReadsParametersAsTheyStand)
{
    CDeepLink link(u"quillbox:///module?a=1&&b=2& Identifier = space &x=%41#frag");
    const auto& parameters = link.GetParameters();
    ASSERT_EQ(parameters.size(), 4u);
    EXPECT_EQ(parameters[0].first, CString(u"a"));
    EXPECT_EQ(parameters[1].second, CString(u"2"));
    EXPECT_EQ(link.GetQueryValue(u"identifier"), CString(u"space"));
    EXPECT_EQ(link.GetQueryValue(u"X"), CString(u"%41#frag"));  // not decoded; the fragment stays attached
    EXPECT_TRUE(link.GetQueryValue(u"").IsEmpty());
    EXPECT_TRUE(link.GetQueryValue(u"missing").IsEmpty());

    // An empty name ends the reading.
    EXPECT_TRUE(CDeepLink(u"quillbox:///module?=x&b=2").GetParameters().empty());
    EXPECT_EQ(CDeepLink(u"quillbox:///module?a=1&=x&b=2").GetParameters().size(), 1u);
}

TEST_F(DeepLinkTest, FirstExecutorThatRecognisesTheLinkEndsTheDispatch)
{
    CDeepLinkManager manager;
    auto commandLine = std::make_shared<CRecordingExecutor>(DeepLink::kNotMine);
    auto noteLink = std::make_shared<CRecordingExecutor>(DeepLink::kHandled);
    auto appended = std::make_shared<CRecordingExecutor>(DeepLink::kHandled);
    ASSERT_TRUE(manager.AddExecutor(CDeepLinkManager::kNoteLinkExecutor, noteLink));
    ASSERT_TRUE(manager.AddExecutor(CDeepLinkManager::kCmdLineExecutor, commandLine));
    ASSERT_TRUE(manager.AddExecutor(appended));
    EXPECT_FALSE(manager.AddExecutor(nullptr));
    EXPECT_FALSE(manager.AddExecutor(CDeepLinkManager::kBuiltInExecutorCount, commandLine));
    EXPECT_FALSE(manager.AddExecutor(CDeepLinkManager::kTaskExecutor, nullptr));

    EXPECT_EQ(manager.Execute(u"quillbox://notelink/view/1"), DeepLink::kHandled);
    EXPECT_EQ(commandLine->seen.size(), 1u);  // asked first
    EXPECT_EQ(noteLink->seen.size(), 1u);     // answered
    EXPECT_TRUE(appended->seen.empty());      // never asked

    EXPECT_EQ(manager.Execute(u""), DeepLink::kNoLink);
    EXPECT_EQ(manager.Execute(nullptr), DeepLink::kNoLink);
    EXPECT_EQ(manager.Dispatch(nullptr), DeepLink::kNoLink);
    EXPECT_EQ(commandLine->seen.size(), 1u);
}

TEST_F(DeepLinkTest, OpensOnlyTrustedHttpsLinks)
{
    CDeepLinkManager manager;
    EXPECT_EQ(manager.Execute(u"https://evil.example/phish"), DeepLink::kFailed);
    EXPECT_EQ(manager.Execute(u"https://evil.example/phish?SetAuth=true"), DeepLink::kFailed);
    EXPECT_EQ(manager.Execute(u"https://www.quillbox.test%40evil.example/"), DeepLink::kFailed);
    EXPECT_EQ(manager.Execute(u"http://www.quillbox.test/"), DeepLink::kNotMine);
    EXPECT_TRUE(m_opened.empty());

    EXPECT_EQ(manager.Execute(u"https://help.quillbox.test/guide?a=1"), DeepLink::kHandled);
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], CString(u"https://help.quillbox.test/guide?a=1"));
    EXPECT_TRUE(m_signed.empty());

    winx::SetShellOpenHook([](const CString&) { return false; });
    EXPECT_EQ(manager.Execute(u"https://help.quillbox.test/guide"), DeepLink::kFailed);
}

TEST_F(DeepLinkTest, SignsInOnlyForTheServicesOwnPages)
{
    CDeepLinkManager manager;
    EXPECT_EQ(manager.Execute(u"https://www.quillbox.test/Settings?setauth=TRUE"), DeepLink::kHandled);
    ASSERT_EQ(m_signed.size(), 1u);
    EXPECT_EQ(m_signed[0], CString(u"https://www.quillbox.test/Settings?setauth=TRUE"));
    ASSERT_EQ(m_opened.size(), 1u);
    // The token stays off the opener's command line: the browser gets a
    // private redirect page in the private temp folder.
    const std::string path = m_opened[0].ToUtf8();
    EXPECT_EQ(path.find("secret"), std::string::npos) << path;
    char16_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    EXPECT_EQ(path.rfind(CString(temp).ToUtf8(), 0), 0u) << path;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream file(path);
    const std::string page((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(page.find("url=https://www.quillbox.test/SetAuthToken.action?token=secret&amp;redirect=x\""),
              std::string::npos)
        << page;

    // A trusted outside page opens as it is: the sign-in never leaves the service.
    EXPECT_EQ(manager.Execute(u"https://videos.example/watch?SetAuthToken=true"), DeepLink::kHandled);
    EXPECT_EQ(m_signed.size(), 1u);
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_EQ(m_opened[1], CString(u"https://videos.example/watch?SetAuthToken=true"));

    // Without a way to sign in, nothing is opened.
    DeepLink::SetSignedInUrlBuilder({});
    EXPECT_EQ(manager.Execute(u"https://www.quillbox.test/Settings?SetAuth=true"), DeepLink::kFailed);
    EXPECT_EQ(m_opened.size(), 2u);
}
