// The sync context's host and port split and the consumer credential
// transform.

#include "qbclient/sync/base/SyncContext.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

TEST(SyncContextTest, SetHostSplitsAPortOff)
{
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"app.quillbox.com:8080", "app.quillbox.com", 8080},
        {"app.quillbox.com", "app.quillbox.com", 0},
        {"app.quillbox.com:80a", "app.quillbox.com:80a", 0},
        {"app.quillbox.com:", "app.quillbox.com", 0},
        {"a:b:8443", "a:b", 8443},
    };
    qbsync::CSyncContext context;
    for (const auto& c : cases) {
        context.SetHost(c.text);
        EXPECT_EQ(context.GetHost(), c.host) << c.text;
        EXPECT_EQ(context.GetPort(), c.port) << c.text;
    }
}

TEST(SyncContextTest, ConsumerCredentialTransformIsItsOwnInverse)
{
    std::string text = "coralink-secret";
    qbsync::CSyncContext::TransformConsumerCredential(text);
    EXPECT_NE(text, "coralink-secret");
    EXPECT_EQ(static_cast<unsigned char>(text[0]), static_cast<unsigned char>('c' ^ 15));
    qbsync::CSyncContext::TransformConsumerCredential(text);
    EXPECT_EQ(text, "coralink-secret");
}

TEST(SyncContextTest, HeadersStartWithTheClientNameAndAnEmptyValueRemovesOne)
{
    qbsync::CSyncContext context;
    using Headers = std::map<std::string, std::string>;
    EXPECT_EQ(context.GetHeaders(), (Headers{{"client", "CoralinkWindows"}}));
    EXPECT_EQ(context.GetLocale(), "en-US");
    context.SetHeader("", "ignored");
    context.SetHeader("X-Feature", "2");
    EXPECT_EQ(context.GetHeaders(), (Headers{{"X-Feature", "2"}, {"client", "CoralinkWindows"}}));
    context.SetHeader("client", "");
    EXPECT_EQ(context.GetHeaders(), (Headers{{"X-Feature", "2"}}));
    context.SetLocale(u"de-DE");
    EXPECT_EQ(context.GetLocale(), "de-DE");
    EXPECT_EQ(context.GetUserAgent(), "ROVevaRizo; Windows");
    context.SetUserAgent(CString(u"Coralink/1.0 \u00e9"));
    EXPECT_EQ(context.GetUserAgent(), "Coralink/1.0 \xc3\xa9");
}

TEST(SyncContextTest, DeviceIdentityHasItsFallbacksAndLimits)
{
    // A volume whose serial number cannot be read.
    EXPECT_EQ(qbsync::ComputeDeviceIdentifier(u"/no/such/volume"), CString(u"42330"));
    const CString identifier = qbsync::ComputeDeviceIdentifier();
    EXPECT_FALSE(identifier.IsEmpty());
    EXPECT_LE(identifier.GetLength(), 32);

    const CString longName(std::u16string(70, u'h').c_str());
    EXPECT_EQ(qbsync::DeviceDescriptionFromHostName(longName), longName.Left(64));
    EXPECT_EQ(qbsync::DeviceDescriptionFromHostName(u"desk"), CString(u"desk"));
    const CString fallback = qbsync::DeviceDescriptionFromHostName(CString());
    EXPECT_EQ(fallback.Left(8), CString(u"Windows "));
    EXPECT_EQ(fallback.Right(9), CString(u" Computer"));

    qbsync::CSyncContext context;
    EXPECT_EQ(context.GetDeviceIdentifier(), identifier.ToUtf8());
    EXPECT_EQ(context.GetDeviceDescription(), qbsync::ComputeDeviceDescription().ToUtf8());
}
