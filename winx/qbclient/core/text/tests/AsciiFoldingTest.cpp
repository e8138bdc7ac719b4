#include "qbclient/core/text/AsciiFolding.h"

#include "qbclient/core/text/AsciiFoldingTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

TEST(AsciiFoldingTest, TableIsSortedAsciiWithinItsRange)
{
    EXPECT_EQ(kAsciiFoldingRowCount, 1242u);
    std::map<std::string, int> lengths;
    for (size_t i = 0; i < kAsciiFoldingRowCount; ++i) {
        const AsciiFoldingRow& row = kAsciiFoldingRows[i];
        EXPECT_GE(row.unit, 0x00AB);
        EXPECT_LE(row.unit, 0xFF5E);
        if (i > 0) {
            EXPECT_LT(kAsciiFoldingRows[i - 1].unit, row.unit) << "rows must be sorted and unique";
        }
        const size_t length = std::strlen(row.text);
        EXPECT_GE(length, 1u);
        EXPECT_LE(length, 4u);
        for (size_t k = 0; k < length; ++k)
            EXPECT_TRUE(row.text[k] > 0x1F && row.text[k] < 0x7F) << std::hex << int(row.unit);
    }
}

TEST(AsciiFoldingTest, KnownRows)
{
    struct Case {
        char16_t unit;
        const char* expected;  // null: copied
    };
    const Case cases[] = {
        {0x00AB, "\""}, {0x00BB, "\""}, {0x00B2, "2"},  {0x00B3, "3"},  {0x00B9, "1"},   {0x00C0, "A"},
        {0x00C5, "A"},  {0x00C6, "AE"}, {0x00C7, "C"},  {0x00D0, "D"},  {0x00D8, "O"},   {0x00DE, "TH"},
        {0x00DF, "ss"}, {0x00E6, "ae"}, {0x1E9E, "SS"}, {0x1EFA, "LL"}, {0x1EFB, "ll"},  {0x203C, "!!"},
        {0x2047, "??"}, {0x2048, "?!"}, {0x2049, "!?"}, {0x2469, "10"}, {0x2474, "(1)"}, {0x24D0, "a"},
        {0xFF21, "A"},  {0xFF3A, "Z"},  {0xFF41, "a"},  {0xFF5A, "z"},  {0x00AA, nullptr}, {0x03A9, nullptr},
        {0xFF5F, nullptr}, {0x00D7, nullptr},
    };
    for (const Case& c : cases) {
        const char* fold = FindAsciiFolding(c.unit);
        if (c.expected) {
            EXPECT_STREQ(fold, c.expected) << std::hex << int(c.unit);
        } else {
            EXPECT_EQ(fold, nullptr) << std::hex << int(c.unit);
        }
    }
}

TEST(AsciiFoldingTest, FoldsStrings)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"Ærøskøbing", u"AEroskobing"},
        {u"Straße", u"Strasse"},
        {u"ﬁ", u"fi"},
        {u"Ω", u"Ω"},
        {u"⑽ ⑩", u"(10) 10"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        CString text(c.text);
        EXPECT_TRUE(FoldStringToAscii(text));
        EXPECT_EQ(text.Str(), std::u16string(c.expected));

        std::vector<char16_t> out(std::char_traits<char16_t>::length(c.text) * 4 + 1);
        const UINT written = FoldToAscii(c.text, out.data());
        EXPECT_EQ(std::u16string(out.data(), written), std::u16string(c.expected));
    }
}
