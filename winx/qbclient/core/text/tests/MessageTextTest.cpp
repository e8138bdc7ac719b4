#include "qbclient/core/text/MessageText.h"

#include "qbclient/core/resources/ResString.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(MessageTextTest, FormatTextFillsPositionalPlaceholders)
{
    const CString three(u"3"), seven(u"7");
    struct Case {
        const char16_t* text;
        int argumentCount;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"{1} apples and {0}", 2, u"7 apples and 3"},
        {u"%s of %s", 2, u"3 of 7"},           // printf markers become {0} and {1}
        {u"{0}{0}", 1, u"33"},
        {u"{10}", 2, u"{10}"},                 // two digits: no placeholder
        {u"{1}", 1, u"%2"},                    // missing argument stays visible
        {u"{9}", 0, u"%:"},                    // the character after the digit 9
        {u"{ {0 {a} }", 1, u"{ {0 {a} }"},     // lone and broken braces are copied
        {u"100% of {0}", 1, u"100% of 3"},
        {u"%d and %s", 1, u"%d and 3"},        // only %u and %s are markers
        {u"", 2, u""},
    };
    for (const Case& c : cases) {
        CFormatTextArgs args{};
        if (c.argumentCount > 0)
            args[0] = &three;
        if (c.argumentCount > 1)
            args[1] = &seven;
        CString out(u"stale");
        EXPECT_EQ(FormatTextV(out, c.text, args), CString(c.expected)) << CString(c.text).ToUtf8();
    }
}

TEST(MessageTextTest, ArgumentsAreNeverScannedForPlaceholders)
{
    CString out;
    EXPECT_EQ(FormatText2(out, u"{0}-{1}", CString(u"{1}"), CString(u"%s")), CString(u"{1}-%s"));
    EXPECT_EQ(FormatText5(out, u"{4}{3}{2}{1}{0}", CString(u"a"), CString(u"b"), CString(u"c"), CString(u"d"),
                          CString(u"e")),
              CString(u"edcba"));
}

TEST(MessageTextTest, ConvertPrintfToPositionalNumbersMarkersInOrder)
{
    CString text(u"%s: %u of %u (%d%%)");
    ConvertPrintfToPositional(text);
    EXPECT_EQ(text, CString(u"{0}: {1} of {2} (%d%%)"));
    CString many(u"%s%s%s%s%s%s%s%s%s%s%s");
    ConvertPrintfToPositional(many);
    EXPECT_EQ(many, CString(u"{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}{10}"));
}

TEST(MessageTextTest, ResourceTextsComeFromTheStringTable)
{
    RegisterResString(31990, u"Saved %s to %s");
    CString out;
    EXPECT_EQ(FormatResText2(out, 31990, CString(u"note"), CString(u"disk")), CString(u"Saved note to disk"));
    // English defaults without a language library; a registration replaces them.
    EXPECT_EQ(FormatResText1(out, 31170, CString(u"Recipe")), CString(u"Clipped: Recipe"));
    RegisterResString(31170, u"Abgelegt: {0}");
    EXPECT_EQ(FormatResText1(out, 31170, CString(u"Rezept")), CString(u"Abgelegt: Rezept"));
    EXPECT_EQ(LoadResString(31999), CString());

    const auto* asId = reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(31012));
    EXPECT_EQ(StringOrResourceId(asId), CString(u"Untitled note"));
    EXPECT_EQ(StringOrResourceId(u"plain"), CString(u"plain"));
    EXPECT_EQ(StringOrResourceId(nullptr), CString());
}

TEST(MessageTextTest, ErrorTextIsOneLineOrTheCodeInDecimal)
{
    CString out;
    EXPECT_EQ(GetErrorText(out, 12029), CString(u"A connection with the server could not be established"));
    GetErrorText(out, 2);
    EXPECT_FALSE(out.IsEmpty());
    EXPECT_LT(out.Find(u'\n'), 0);
    EXPECT_LT(out.Find(u'\r'), 0);
    EXPECT_NE(out, CString(u"2"));
    EXPECT_EQ(GetErrorText(out, 12999), CString(u"12999"));
    EXPECT_EQ(GetErrorText(out, 0x2FFFFFFF), CString(u"805306367"));
}

}  // namespace
