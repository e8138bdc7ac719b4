#include "qbclient/store/search/NormalizeText.h"

#include "qbclient/core/buffers/Buffer.h"

#include "qbclient/store/tests/CaseNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NormalizeCase {
    const char16_t* text;
    UINT mode;
    const char16_t* expected;
};

void PrintTo(const NormalizeCase& row, std::ostream* out)
{
    storetest::PrintCaseName(row.text, out);
    *out << "_" << row.mode;
}


constexpr UINT kMatchMode = kNormalizeFoldCase | kNormalizeKeepSeparators;

const NormalizeCase kCases[] = {
    {u"Hello,  World!", 0, u"Hello World"},
    {u"Hello,  World!", kMatchMode, u"hello, world!"},
    {u"!?, ", 0, u""},
    {u"\uFF21\uFF22\uFF23 x", 0, u"ABC x"},          // full-width letters: compatibility composition
    {u"a\u3000b", kMatchMode, u"a b"},              // the ideographic space is white space
    {u"  \t x", kMatchMode, u" x"},                 // a leading run is kept, collapsed
    {u"  \t x", 0, u"x"},
    {u"\u00C9t\u00C9 \u00DF", kNormalizeFoldCase, u"\u00E9t\u00E9 \u00DF"},  // folded, accents kept
    {u"e\u0301", 0, u"\u00E9"},                     // NFKC composes
    {u"a-b", kNormalizeKeepSeparators, u"a-b"},
    {u"\U0001F600x y", 0, u"x y"},                  // a symbol outside the BMP is a separator
    {u"\U00020000\U00020001", kMatchMode, u"\U00020000\U00020001"},
    {u"", kMatchMode, u""},
};

class NormalizeTextCaseTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTextCaseTest, GivesTheSearchNormalForm)
{
    const NormalizeCase& row = GetParam();
    CBuffer out;
    ASSERT_TRUE(NormalizeSearchTextInto(row.text, -1, out, row.mode));
    const std::u16string result(reinterpret_cast<const char16_t*>(out.GetData()), out.GetSize() / 2);
    EXPECT_TRUE(result == row.expected);
    // The terminator lies right after the counted text.
    ASSERT_GE(out.GetCapacity(), out.GetSize() + 2);
    EXPECT_EQ(reinterpret_cast<const char16_t*>(out.GetData())[out.GetSize() / 2], u'\0');

    CString text(row.text);
    ASSERT_TRUE(NormalizeSearchString(text, row.mode));
    EXPECT_TRUE(text.Str() == row.expected);
}

INSTANTIATE_TEST_SUITE_P(NormalizeTextTest, NormalizeTextCaseTest, ::testing::ValuesIn(kCases));

TEST(NormalizeTextTest, AppendsToWhatTheBufferHolds)
{
    CBuffer out;
    ASSERT_TRUE(NormalizeSearchTextInto(u"One", -1, out, 0));
    ASSERT_TRUE(NormalizeSearchTextInto(u"two words", 3, out, kNormalizeFoldCase));
    EXPECT_TRUE(std::u16string(reinterpret_cast<const char16_t*>(out.GetData()), out.GetSize() / 2) == u"Onetwo");
}

TEST(NormalizeTextTest, ABufferOfWideTextIsNormalisedInPlace)
{
    CBuffer text;
    const std::u16string input = u"Caf\u00E9,  \uFF21BC!";
    text.Append(input.data(), static_cast<UINT>(input.size() * 2));
    const char16_t zeros[2] = {};
    text.Append(zeros, sizeof zeros);  // trailing zeros are no part of the text
    ASSERT_TRUE(NormalizeSearchBuffer(text, kNormalizeFoldCase | kNormalizeKeepSeparators));
    EXPECT_TRUE(std::u16string(reinterpret_cast<const char16_t*>(text.GetData()), text.GetSize() / 2) ==
                u"caf\u00E9, abc!");
    EXPECT_EQ(reinterpret_cast<const char16_t*>(text.GetData())[text.GetSize() / 2], u'\0');
}

TEST(NormalizeTextTest, NormalizeAndFoldKeepsSeparatorsAndAccents)
{
    CString text(u"\uFF21b, C\u00C9!");
    ASSERT_TRUE(NormalizeAndFoldString(text, true));
    EXPECT_TRUE(text.Str() == u"ab, c\u00E9!");
    CString unfolded(u"\uFF21b");
    ASSERT_TRUE(NormalizeAndFoldString(unfolded, false));
    EXPECT_TRUE(unfolded.Str() == u"Ab");
    CString empty;
    EXPECT_TRUE(NormalizeAndFoldString(empty, true));
    EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
