// The sync context's host and port split and the consumer credential
// transform.

#include "qbclient/sync/base/SyncContext.h"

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
