#include "qbclient/core/text/NameComparison.h"

#include "platform/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(NameComparisonTest, OrdersNamesAsPeopleRead)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    const Case cases[] = {
        {u"Note 2", u"Note 10", -1},
        {u"Note 10", u"Note 2", 1},
        {u"abc", u"ABC", 0},
        {u"ＡＢＣ", u"abc", 0},      // width is ignored with case
        {u"apple", u"Banana", -1},
        {u"file9.txt", u"file09.txt", 0},
        {u"résumé", u"resume", 1},   // accents still count
        {u"", u"a", -1},
        {u"a", u"", 1},
        {u"", u"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareNamesDefault(c.a, -1, c.b, -1), c.expected)
            << CString(c.a).ToUtf8() << " vs " << CString(c.b).ToUtf8();
}

TEST(NameComparisonTest, UsesTheGivenLengths)
{
    EXPECT_EQ(CompareNamesDefault(u"Note 10", 6, u"Note 1", -1), 0);
    EXPECT_EQ(CompareNamesDefault(u"abcdef", 3, u"ABCxyz", 3), 0);
}

TEST(NameComparisonTest, SortsStablyThroughTheProcessWideFunction)
{
    std::vector<CString> names = {u"Note 10", u"note 2", u"Note 1", u"NOTE 2", u"Note 9"};
    const CompareNamesFunction compare = GetCompareNamesFunction();
    ASSERT_EQ(compare, &CompareNamesDefault);
    std::stable_sort(names.begin(), names.end(), [compare](const CString& a, const CString& b) {
        return compare(a, a.GetLength(), b, b.GetLength()) < 0;
    });
    EXPECT_EQ(names, (std::vector<CString>{u"Note 1", u"note 2", u"NOTE 2", u"Note 9", u"Note 10"}));

    const auto reversed = [](const char16_t* a, int la, const char16_t* b, int lb) {
        return CompareNamesDefault(b, lb, a, la);
    };
    EXPECT_EQ(SetCompareNamesFunction(reversed), &CompareNamesDefault);
    EXPECT_EQ(GetCompareNamesFunction()(u"a", -1, u"b", -1), 1);
    SetCompareNamesFunction(nullptr);
    EXPECT_EQ(GetCompareNamesFunction(), &CompareNamesDefault);
}
