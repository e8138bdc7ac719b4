#include "qbclient/store/search/NameCompare.h"

#include "qbclient/store/tests/CaseNames.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char16_t* first;
    const char16_t* second;
    int expected;
};

void PrintTo(const NameCase& row, std::ostream* out)
{
    storetest::PrintCaseName(std::u16string(row.first) + u" " + row.second, out);
}


const NameCase kCases[] = {
    {u"file10", u"file9", 1},
    {u"file9", u"file10", -1},
    {u"file010", u"file10", 0},
    {u"Abc", u"abc", 0},
    {u"ABC", u"abd", -1},
    {u"a", u"B", -1},
    {u"", u"a", -1},
    {u"", u"", 0},
    {u"\u00E9t\u00E9", u"ete", 1},     // accents count, case does not
    {u"\u00C9t\u00E9", u"\u00E9T\u00C9", 0},
    {u"Item 2", u"item 10", -1},
};

class NameCompareCaseTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameCompareCaseTest, ComparesDigitsAsNumbersAndIgnoresCase)
{
    const NameCase& row = GetParam();
    EXPECT_EQ(CompareNamesNatural(row.first, -1, row.second, -1), row.expected);
    EXPECT_EQ(CompareNamesNatural(row.second, -1, row.first, -1), -row.expected);
}

INSTANTIATE_TEST_SUITE_P(NameCompareTest, NameCompareCaseTest, ::testing::ValuesIn(kCases));

TEST(NameCompareTest, ReadsOnlyTheGivenLengths)
{
    EXPECT_EQ(CompareNamesNatural(u"abcX", 3, u"ABCY", 3), 0);
    EXPECT_EQ(CompareNamesNatural(nullptr, 0, u"", -1), 0);
    EXPECT_EQ(CompareNamesNatural(nullptr, -1, u"a", -1), -1);
}

}  // namespace
