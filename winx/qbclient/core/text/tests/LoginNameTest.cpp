#include "qbclient/core/text/LoginName.h"

#include <gtest/gtest.h>

TEST(LoginNameTest, SplitsAtTheFirstHashAfterTheFirstCharacter)
{
    struct Case {
        const char16_t* login;
        const char16_t* name;
        const char16_t* host;
        bool atSign;
    };
    const Case cases[] = {
        {u"alice", u"alice", u"", false},
        {u"alice#127.0.0.1", u"alice", u"127.0.0.1", false},
        {u"a@b.c#host#x", u"a@b.c", u"host#x", true},
        {u"#alice", u"#alice", u"", false},
        {u"##host", u"#", u"host", false},
        {u"", u"", u"", false},
    };
    for (const Case& c : cases) {
        const LoginNameParts parts = SplitLoginName(c.login);
        EXPECT_EQ(parts.name, c.name) << CString(c.login).ToUtf8();
        EXPECT_EQ(parts.host, c.host) << CString(c.login).ToUtf8();
        EXPECT_EQ(parts.nameHasAtSign, c.atSign) << CString(c.login).ToUtf8();
    }
}
