#include "qbclient/app/base/identity/AppVersion.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(AppVersionTest, ParseFormatAndCompare)
{
    struct Case {
        const char16_t* text;
        bool parsed;
        const char* formatted;
    };
    const Case cases[] = {
        {u"10.2.0.1234", true, "10.2.0.1234"},
        {u"1.2..3", true, "1.2.3.0"},
        {u"1.2.3.4.5", true, "1.2.3.4"},
        {u"..7", true, "7.0.0.0"},
        {u"70000.1", true, "4464.1.0.0"},  // cut to 16 bits
        {u"3a.4", true, "3.4.0.0"},
        {u"", false, "0.0.0.0"},
        {u"...", false, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        CAppVersion version(0x0001000200030004ULL);
        EXPECT_EQ(version.Parse(c.text), c.parsed) << CString(c.text).ToUtf8();
        EXPECT_EQ(version.Format().ToUtf8(), c.formatted) << CString(c.text).ToUtf8();
    }

    CAppVersion version;
    ASSERT_TRUE(version.Parse(u"10.2.3.4"));
    EXPECT_EQ(version.GetPacked(), 0x000A000200030004ULL);
    WORD a = 0, b = 0, c = 0, d = 0;
    version.Split(a, b, c, d);
    EXPECT_EQ((std::array<WORD, 4>{a, b, c, d}), (std::array<WORD, 4>{10, 2, 3, 4}));
    EXPECT_LT(CAppVersion(10, 1, 65535, 65535), version);
    EXPECT_EQ(CAppVersion(10, 2, 3, 4), version);
}

}  // namespace
