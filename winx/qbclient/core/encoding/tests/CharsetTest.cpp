#include "qbclient/core/encoding/Charset.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

TEST(CharsetTest, MapsNamesToCodePages)
{
    struct Case {
        const char* name;
        UINT codePage;
    };
    const Case cases[] = {
        {"UTF-8", 65001},
        {"utf-8", 65001},
        {"Utf-16", 1200},
        {"ISO-8859-1", 28591},
        {"latin1", 28591},
        {"windows-1252", 1252},
        {"iso-ir-6", 1252},
        {"us-ascii", 20127},
        {"IBM437", 437},       // DOS Latin US, not ASCII
        {"cp437", 437},
        {"CP500", 500},        // EBCDIC International, not DOS Baltic
        {"ibm775", 775},
        {"csISOLatin5", 28599},  // Latin 5 is ISO 8859-9 (Turkish)
        {"l5", 28599},
        {"Latin5", 28599},
        {"csISOLatinCyrillic", 28595},
        {"shift_jis", 932},
        {"GBK", 936},
        {"_iso-2022-jp$SIO", 50222},
        {"x-iscii-te", 57005},
        {"no-such-charset", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharsetToCodePage(c.name), c.codePage) << (c.name ? c.name : "(null)");
}

TEST(CharsetTest, TableHoldsEveryName)
{
    EXPECT_EQ(GetCharsetNameCount(), 255u);
    EXPECT_EQ(GetCharsetCodePageCount(), 120u);
}

TEST(CharsetTest, CommonCharsetsDecode)
{
    for (const char* name : {"utf-8", "iso-8859-1", "windows-1252", "IBM437", "koi8-r", "shift_jis", "gb2312", "big5",
                             "euc-kr", "iso-2022-jp", "iso-8859-9", "windows-1251", "CP500"})
        EXPECT_TRUE(winx::IsCodePageValid(CharsetToCodePage(name))) << name;
}
