#include "qbclient/core/text/FormatByteSize.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteSizeTextTest, UnitsAndDecimalsFollowTheSize)
{
    struct Case {
        ULONGLONG bytes;
        DWORD flags;
        const char16_t* text;
    };
    const Case cases[] = {
        {0, 0, u"0 B"},
        {512, 0, u"512 B"},
        {1536, 0, u"1.5 KB"},
        {1536, kByteSizeNoDecimals, u"2 KB"},
        {150ULL * 1048576, 0, u"150 MB"},  // no decimal from 100 on
        {99ULL * 1048576 + 524288, 0, u"99.5 MB"},
        {5ULL << 40, 0, u"5.0 TB"},
        {2048ULL << 40, 0, u"2048 TB"},  // four divisions at most
    };
    for (const Case& c : cases) {
        CString text = u"previous";
        const CString& returned = FormatByteSize(text, c.bytes, c.flags);
        EXPECT_EQ(&returned, &text) << c.bytes;
        EXPECT_EQ(text, c.text) << c.bytes;
    }
}

}  // namespace
