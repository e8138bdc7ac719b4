#include "qbclient/core/text/LatinLetterFolding.h"

#include "qbclient/core/buffers/Buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(LatinLetterFoldingTest, FoldsByTheTable)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"Ærøskøbing", u"AEroskobing"},
        {u"ﬃ", u"ffi"},
        {u"Straße", u"Strasse"},
        {u"ÞÐþð", u"THDthd"},
        {u"ĀāȀȁ", u"AaAa"},         // even capitals
        {u"ĹĺŁł", u"LlLl"},         // odd capitals
        {u"ŹźŽž", u"ZzZz"},
        {u"ǍǎǛǜ", u"AaUu"},
        {u"ŉŸÿ", u"nYy"},
        {u"Ĳĳ Œœ", u"IJij OEoe"},
        {u"ﬀﬁﬂﬄﬅﬆ", u"fffiflfflstst"},  // U+FB05 is long s and t
        {u"×÷ĸſ", u"×÷ĸſ"},         // not letters of the table
        {u"Ω naïve", u"Ω naive"},
    };
    for (const Case& c : cases) {
        std::vector<char16_t> out(std::char_traits<char16_t>::length(c.text) * 3 + 1, u'#');
        const UINT written = FoldLatinLetters(c.text, out.data());
        EXPECT_EQ(std::u16string(out.data(), written), std::u16string(c.expected));
        EXPECT_EQ(out[written], u'\0');

        CString text(c.text);
        FoldLatinLettersInString(text);
        EXPECT_EQ(text.Str(), std::u16string(c.expected));
    }
}

TEST(LatinLetterFoldingTest, FoldsWideTextBuffers)
{
    CBuffer buffer;
    const char16_t units[] = u"Æb\0\0";  // two trailing zero units counted in the size
    ASSERT_TRUE(buffer.SetBytes(units, 4 * sizeof(char16_t)));
    ASSERT_TRUE(FoldLatinLettersInBuffer(buffer));
    ASSERT_EQ(buffer.GetSize(), 3 * sizeof(char16_t));
    const auto* folded = reinterpret_cast<const char16_t*>(buffer.GetData());
    EXPECT_EQ(std::u16string(folded, 4), std::u16string(u"AEb\0", 4));

    CBuffer empty;
    EXPECT_TRUE(FoldLatinLettersInBuffer(empty));
    EXPECT_EQ(empty.GetSize(), 0u);
}
