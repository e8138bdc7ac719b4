// Service page links: the URLs by kind on the registered host, the sign-in
// redirect with the escaped token, and the opening of a signed-in page
// through a private redirect file instead of the opener's arguments.

#include "qbclient/app/base/links/ServicePages.h"

#include "qbclient/core/net/AuthTokenSource.h"
#include "qbclient/core/net/ServiceEndpoint.h"

#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace {

class CFixedEndpoint : public IServiceEndpoint {
public:
    std::string GetServiceHost() const override { return "www.example.test"; }
    std::string GetUserAgent() const override { return "test"; }
};

class CFixedToken : public IAuthTokenSource {
public:
    explicit CFixedToken(std::string token) : m_token(std::move(token)) {}
    std::string GetAuthToken() const override { return m_token; }

private:
    std::string m_token;
};

class ServicePagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qb::SetServiceEndpoint(std::make_shared<CFixedEndpoint>());
        m_previous = winx::SetShellOpenHook([this](const CString& target) {
            opened.push_back(target);
            return true;
        });
    }
    void TearDown() override
    {
        winx::SetShellOpenHook(m_previous);
        qb::SetServiceEndpoint(nullptr);
        qb::SetAuthTokenSource(nullptr);
    }

    std::vector<CString> opened;

private:
    winx::ShellOpenHook m_previous;
};

TEST_F(ServicePagesTest, ArticlesOpenWithoutAToken)
{
    qb::SetAuthTokenSource(std::make_shared<CFixedToken>("S=s1:U=1:secret"));
    EXPECT_EQ(BuildServicePageUrl(1), CString(u"https://www.example.test/contact/support/kb/#!/article/89416158"));
    EXPECT_EQ(BuildServicePageUrl(2), CString(u"https://www.example.test/contact/support/kb/#!/article/23258452"));
    ASSERT_TRUE(OpenServicePage(1));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], BuildServicePageUrl(1));
}

TEST_F(ServicePagesTest, SurveyGoesThroughTheSignInRedirect)
{
    qb::SetAuthTokenSource(std::make_shared<CFixedToken>("S=s1:U=1%x"));
    const std::string url = BuildServicePageUrl(0).ToUtf8();
    EXPECT_EQ(url.rfind("https://www.example.test/SetAuthToken.action?auth=", 0), 0u) << url;
    EXPECT_NE(url.find("auth=S%3Ds1:U%3D1%25x&targetUrl="), std::string::npos) << url;
    EXPECT_NE(url.find("UsageSurvey.action"), std::string::npos);
    // Without a token the redirect is still built, with an empty value.
    qb::SetAuthTokenSource(nullptr);
    EXPECT_NE(BuildServicePageUrl(0).ToUtf8().find("?auth=&targetUrl="), std::string::npos);
}

TEST_F(ServicePagesTest, SignedInPageIsHandedOverInAPrivateFile)
{
    qb::SetAuthTokenSource(std::make_shared<CFixedToken>("secret-token"));
    ASSERT_TRUE(OpenServicePage(0));
    ASSERT_EQ(opened.size(), 1u);
    const std::string path = opened[0].ToUtf8();
    EXPECT_EQ(path.find("secret-token"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream file(path);
    const std::string page((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(page.find("url=https://www.example.test/SetAuthToken.action?auth=secret-token&amp;targetUrl="),
              std::string::npos)
        << page;
}

TEST_F(ServicePagesTest, UnknownKindOrNoHostOpensNothing)
{
    EXPECT_TRUE(BuildServicePageUrl(3).IsEmpty());
    EXPECT_FALSE(OpenServicePage(3));
    qb::SetServiceEndpoint(nullptr);
    EXPECT_FALSE(OpenServicePage(1));
    EXPECT_TRUE(opened.empty());
}

}  // namespace
