#include "qbclient/core/text/UnicodeNormalizer.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/encoding/WideText.h"

#include <gtest/gtest.h>

TEST(UnicodeNormalizerTest, NormalizesAndFoldsKeys)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"①", u"1"},              // by normalisation
        {u"Ａ", u"A"},             // fullwidth
        {u"ﬅ", u"st"},             // compatibility ligature
        {u"Ⅻ Café", u"XII Cafe"},
        {u"e\u0301", u"e"},        // composed first, then folded
        {u"Ω", u"Ω"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        CString text(c.text);
        EXPECT_TRUE(NormalizeAndFold(text, NormalizationKC));
        EXPECT_EQ(text.Str(), std::u16string(c.expected));
    }
}

TEST(UnicodeNormalizerTest, FoldsEvenWhenTheFormIsNotAvailable)
{
    CString text(u"①Æ");
    EXPECT_FALSE(NormalizeAndFold(text, NormalizationD));
    EXPECT_EQ(text.Str(), std::u16string(u"1AE"));  // U+2460 folds to "1" through the table too
}

TEST(UnicodeNormalizerTest, NormalizesBuffersInPlace)
{
    const CUnicodeNormalizer& normalizer = CUnicodeNormalizer::Instance();
    CBuffer buffer;
    buffer.SetString(u"x\uFB01");
    ASSERT_TRUE(normalizer.Normalize(buffer, NormalizationKC));
    EXPECT_EQ(GetWideText(buffer), CString(u"xfi"));
    EXPECT_EQ(reinterpret_cast<const char16_t*>(buffer.GetData())[3], u'\0');

    CBuffer already;
    already.SetString(u"plain");
    ASSERT_TRUE(normalizer.Normalize(already, NormalizationKC));
    EXPECT_EQ(GetWideText(already), CString(u"plain"));
}
