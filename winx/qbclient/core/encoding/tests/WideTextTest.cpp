#include "qbclient/core/encoding/WideText.h"

#include "qbclient/core/buffers/Buffer.h"

#include <gtest/gtest.h>

TEST(WideTextTest, DeletesUnits)
{
    struct Case {
        int start;
        int count;
        const char16_t* expected;
    };
    const Case cases[] = {
        {2, 10, u"ab"},     {-1, 2, u"abcd"}, {-1, 10, u""},     {0, 1, u"bcdef"},
        {6, 1, u"abcdef"},  {9, 1, u"abcdef"}, {1, 2, u"adef"},  {2, 0, u"abcdef"},
    };
    for (const Case& c : cases) {
        CBuffer buffer;
        buffer.SetString(u"abcdef");
        const int length = DeleteWideText(buffer, c.start, c.count);
        EXPECT_EQ(GetWideText(buffer), CString(c.expected)) << c.start << "," << c.count;
        EXPECT_EQ(length, CString(c.expected).GetLength());
        EXPECT_EQ(reinterpret_cast<const char16_t*>(buffer.GetData())[length], u'\0');
    }
    CBuffer empty;
    EXPECT_EQ(DeleteWideText(empty, 0, 3), 0);
}

TEST(WideTextTest, TakesTextOverAndTrimsTrailingZeros)
{
    CBuffer buffer;
    buffer.SetString(u"old");
    CBuffer other;
    const char16_t units[] = {u'n', u'e', u'w', 0, 0};
    ASSERT_TRUE(other.SetBytes(units, sizeof units));
    ASSERT_TRUE(TakeWideText(buffer, other));
    EXPECT_EQ(GetWideText(buffer), CString(u"new"));
    EXPECT_EQ(buffer.GetSize(), 3 * sizeof(char16_t));
    EXPECT_EQ(reinterpret_cast<const char16_t*>(buffer.GetData())[3], u'\0');
    EXPECT_EQ(other.GetSize(), 0u);
    EXPECT_EQ(other.GetData(), nullptr);

    EXPECT_TRUE(GetWideText(CBuffer()).IsEmpty());
}
