#include "qbclient/app/base/links/UrlSecurityController.h"

#include "qbclient/core/net/ServiceEndpoint.h"
#include "qbclient/core/lifetime/Singleton.h"

#include <gtest/gtest.h>

namespace {

class CFixedEndpoint : public IServiceEndpoint {
public:
    explicit CFixedEndpoint(std::string host) : m_host(std::move(host)) {}
    std::string GetServiceHost() const override { return m_host; }
    std::string GetUserAgent() const override { return "test"; }

private:
    std::string m_host;
};

class UrlSecurityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qb::SetServiceEndpoint(std::make_shared<CFixedEndpoint>("www.quillbox.test:443"));
        m_security.SetOutsideDomains({u"videos.example", u"Shop.Example.", u"not a host"});
    }
    void TearDown() override { qb::SetServiceEndpoint(nullptr); }

    DeepLink::CUrlSecurityController m_security;
};

}  // namespace

TEST_F(UrlSecurityTest, TrustsHttpsOnTrustedDomainsOnly)
{
    const struct {
        const char16_t* url;
        bool trusted;
    } cases[] = {
        {u"https://www.quillbox.test/pricing", true},
        {u"HTTPS://www.quillbox.test/pricing", true},
        {u"http://www.quillbox.test/pricing", false},
        {u"ftp://www.quillbox.test/", false},
        {u"https://quillbox.test/", true},
        {u"https://help.docs.quillbox.test/a?b=c#d", true},
        {u"https://www.quillbox.test./", true},
        {u"https://www.quillbox.test:8443/", true},
        {u"https://shop.example/item", true},
        {u"https://tenant.videos.example/watch", true},
        // No dot boundary: a different domain.
        {u"https://evilquillbox.test/", false},
        {u"https://quillbox.test.evil.example/", false},
        // Sharing only the public suffix, or only the last two labels.
        {u"https://other.test/", false},
        {u"https://localhost/", false},
        {u"https://10.0.0.1/", false},
        // Addresses a browser could read otherwise than this check.
        {u"https://www.quillbox.test%40evil.example/", false},
        {u"https://www.quillbox.test@evil.example/", false},
        {u"https://user:pw@www.quillbox.test/", false},
        {u"https://@www.quillbox.test/", false},
        {u"https://evil.example\\@www.quillbox.test/", false},
        {u"https://evil.example\t@www.quillbox.test/", false},
        {u"https:www.quillbox.test/", false},
        {u"https:/www.quillbox.test/", false},
        {u"https://xn--qullbox-f1a.test/", false},
        {u"https://www.quillbox.test /", false},
        {u"", false},
        {u"not a url", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.url).ToUtf8());
        EXPECT_EQ(m_security.IsUrlTrusted(c.url), c.trusted);
    }
    EXPECT_FALSE(m_security.IsUrlTrusted(nullptr));
}

TEST_F(UrlSecurityTest, OnlyTheServiceDomainIsTheService)
{
    EXPECT_TRUE(m_security.IsServiceUrl(u"https://www.quillbox.test/page"));
    EXPECT_TRUE(m_security.IsServiceUrl(u"https://app.quillbox.test/page"));
    EXPECT_FALSE(m_security.IsServiceUrl(u"https://shop.example/item"));
    EXPECT_FALSE(m_security.IsServiceUrl(u"http://www.quillbox.test/page"));

    // Without a known service only the outside domains are trusted.
    qb::SetServiceEndpoint(nullptr);
    EXPECT_FALSE(m_security.IsUrlTrusted(u"https://www.quillbox.test/"));
    EXPECT_FALSE(m_security.IsServiceUrl(u"https://www.quillbox.test/"));
    EXPECT_TRUE(m_security.IsUrlTrusted(u"https://shop.example/"));
}
