#include "qbclient/core/encoding/GuidText.h"

#include <gtest/gtest.h>

namespace {

constexpr GUID kGuid = {0x30725979, 0xE04B, 0x4551, {0xAD, 0x1F, 0xEB, 0x36, 0xE0, 0x1E, 0xC0, 0x92}};

TEST(GuidTextTest, TextFormsWithAndWithoutBraces)
{
    CString text;
    EXPECT_EQ(FormatGuidInto(kGuid, text), CString(u"{30725979-E04B-4551-AD1F-EB36E01EC092}"));
    EXPECT_EQ(FormatGuidInto(kGuid, text, true), CString(u"30725979-E04B-4551-AD1F-EB36E01EC092"));
    std::string ansi;
    FormatGuidAnsi(kGuid, ansi);
    EXPECT_EQ(ansi, "{30725979-E04B-4551-AD1F-EB36E01EC092}");
    FormatGuidAnsi(kGuid, ansi, true);
    EXPECT_EQ(ansi, "30725979-E04B-4551-AD1F-EB36E01EC092");
}

TEST(GuidTextTest, ParsingReportsTheCharactersConsumed)
{
    struct Case {
        const char* text;
        int consumed;
    };
    const Case cases[] = {
        {"{30725979-E04B-4551-AD1F-EB36E01EC092}", 38},
        {"30725979-e04b-4551-ad1f-eb36e01ec092", 36},
        {"{30725979-E04B-4551-AD1F-EB36E01EC092} and more", 38},  // the rest is the caller's
        {"{30725979-E04B-4551-AD1F-EB36E01EC0}", 0},              // only ten fields
        {"{30725979-E04B-4551-AD1F-EB36E01EC092", 0},             // no closing brace
        {"30725979 E04B-4551-AD1F-EB36E01EC092", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        GUID guid{};
        EXPECT_EQ(ParseGuidAnsi(c.text, guid), c.consumed) << c.text;
        if (c.consumed) {
            EXPECT_EQ(guid, kGuid) << c.text;
        }
        GUID wideGuid{};
        EXPECT_EQ(StringToGuid(CString(c.text), wideGuid), c.consumed) << c.text;
        if (c.consumed) {
            EXPECT_EQ(wideGuid, kGuid) << c.text;
        }
    }
    GUID guid{};
    EXPECT_EQ(StringToGuid(nullptr, guid), 0);
    EXPECT_EQ(ParseGuidAnsi(nullptr, guid), 0);
}

TEST(GuidTextTest, FormattedTextParsesBack)
{
    CString text;
    GUID back{};
    EXPECT_EQ(StringToGuid(FormatGuidInto(kGuid, text), back), 38);
    EXPECT_EQ(back, kGuid);
    EXPECT_EQ(StringToGuid(FormatGuidInto(kGuid, text, true), back), 36);
    EXPECT_EQ(back, kGuid);
}

}  // namespace
