#include "qbclient/core/text/BoundedText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BoundedTextTest, ScanStopsAtTheLimitAndCountsConvertedFields)
{
    unsigned a = 0, b = 0, c = 0;
    int consumed = -1;
    // The limit hides everything after the first ten units.
    EXPECT_EQ(ScanText(u"2024-03-01T10", 10, u"%u-%u-%u%n", &a, &b, &c, &consumed), 3);
    EXPECT_EQ(a, 2024u);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(consumed, 10);

    EXPECT_EQ(ScanText(u"12345", 3, u"%u%n", &a, &consumed), 1);
    EXPECT_EQ(a, 123u);
    EXPECT_EQ(consumed, 3);

    // A mismatch ends the scan; the fields before it count.
    EXPECT_EQ(ScanText(u"2024/3/1", 100, u"%u-%u-%u", &a, &b, &c), 1);
    EXPECT_EQ(ScanText(u"", 10, u"%u", &a), 0);
    EXPECT_EQ(ScanText(u"x", 10, u"%u", &a), 0);
}

TEST(BoundedTextTest, NumbersFollowTheRuntimeRules)
{
    unsigned u = 0;
    int d = 0;
    int consumed = 0;
    EXPECT_EQ(ScanText(u"  42", 10, u"%u%n", &u, &consumed), 1);  // leading blanks skipped
    EXPECT_EQ(u, 42u);
    EXPECT_EQ(consumed, 4);
    EXPECT_EQ(ScanText(u"-05:30", 10, u"%d:%u", &d, &u), 2);
    EXPECT_EQ(d, -5);
    EXPECT_EQ(u, 30u);
    EXPECT_EQ(ScanText(u"99999999999", 20, u"%u", &u), 1);  // saturates
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_EQ(ScanText("0x1fZ", 10, "%X%n", &u, &consumed), 1);
    EXPECT_EQ(u, 0x1Fu);
    EXPECT_EQ(consumed, 4);
    EXPECT_EQ(ScanText("abcdef012", 10, "%4x%2x", &u, &d), 2);  // widths split the digits
    EXPECT_EQ(u, 0xABCDu);
}

TEST(BoundedTextTest, FormatIntoBufferRefusesTextsWithoutRoomForTheTerminator)
{
    char16_t buffer[6];
    EXPECT_EQ(FormatIntoBuffer(buffer, 6, u"%u-%u", 12u, 34u), 5);
    EXPECT_EQ(std::u16string(buffer), u"12-34");
    EXPECT_EQ(FormatIntoBuffer(buffer, 5, u"%u-%u", 12u, 34u), -1);
    EXPECT_EQ(FormatIntoBuffer(buffer, 3, u"%u-%u", 12u, 34u), -1);
}

}  // namespace
