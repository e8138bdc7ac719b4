#include "qbclient/core/text/DisplayTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayTextsTest, DurationsNameTheirLargestUnitFirst)
{
    const double second = 1.0 / 86400;
    EXPECT_EQ(FormatDuration(1.5), CString(u"1d 12h 0m 0s"));
    EXPECT_EQ(FormatDuration(90 * second), CString(u"1m 30s"));
    EXPECT_EQ(FormatDuration(7205 * second), CString(u"2h 0m 5s"));
    EXPECT_EQ(FormatDuration(42 * second), CString(u"42s"));
    EXPECT_EQ(FormatDuration(0.5 * second), CString(u"0s"));
    EXPECT_EQ(FormatDuration(-3), CString(u"0s"));
}

TEST(DisplayTextsTest, PercentRoundsHalvesDown)
{
    EXPECT_EQ(FormatPercent(1, 3), CString(u"33%"));
    EXPECT_EQ(FormatPercent(1, 8), CString(u"12%"));
    EXPECT_EQ(FormatPercent(2, 3), CString(u"67%"));
    EXPECT_EQ(FormatPercent(5, 0), CString(u"100%"));
    EXPECT_EQ(FormatPercent(7, 7), CString(u"100%"));
    EXPECT_EQ(FormatPercent(0, 0), CString(u"0%"));
    EXPECT_EQ(FormatPercent(0xFFFFFFFE, 0xFFFFFFFF), CString(u"100%"));
}

TEST(DisplayTextsTest, TagsAndNumbers)
{
    EXPECT_EQ(FormatLogLevelTag(0), CString(u"[ERROR  ]"));
    EXPECT_EQ(FormatLogLevelTag(1), CString(u"[WARNING]"));
    EXPECT_EQ(FormatLogLevelTag(2), CString(u"[INFO   ]"));
    EXPECT_EQ(FormatLogLevelTag(4), CString(u"[DEBUG  ]"));
    EXPECT_EQ(FormatLogLevelTag(9), CString(u"[       ]"));
    EXPECT_EQ(FormatBracketNumber(4294967295u), CString(u"[4294967295]"));
}

TEST(DisplayTextsTest, TruncateWithEllipsisKeepsTheLimit)
{
    const CString fifty(u'x', 50);
    EXPECT_EQ(TruncateWithEllipsis(fifty, 0), CString(u'x', 37) + u"...");
    EXPECT_EQ(TruncateWithEllipsis(CString(u"short"), 0), CString(u"short"));
    EXPECT_EQ(TruncateWithEllipsis(CString(u"abcdef"), 6), CString(u"abc..."));
    EXPECT_EQ(TruncateWithEllipsis(CString(u"abcdef"), 7), CString(u"abcdef"));
    EXPECT_EQ(TruncateWithEllipsis(CString(u"abcdef"), 2), CString(u"ab"));
    EXPECT_EQ(TruncateWithEllipsis(CString(u"ab"), 2), CString(u"ab"));
    // A cut through a surrogate pair drops the whole character.
    EXPECT_EQ(TruncateWithEllipsis(CString(u"ab\U0001F600cdef"), 6), CString(u"ab..."));
}

}  // namespace
