// The QBEX byte layout both sides agree on: base64 lines by both encoding
// paths, dates and numbers.

#include "qbclient/markup/qbex/QBEXFormat.h"
#include "qbclient/markup/qbex/QBExporter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

CBuffer PatternBytes(size_t count)
{
    CBuffer bytes;
    EXPECT_TRUE(bytes.Reserve(static_cast<UINT>(count)) && bytes.SetSize(static_cast<UINT>(count)));
    for (size_t i = 0; i < count; ++i)
        bytes.GetData()[i] = static_cast<BYTE>(i * 7 + i / 251);
    return bytes;
}

std::u16string InMemoryText(const CBuffer& bytes)
{
    std::u16string text(u"\r\n");
    Base64EncodeLines(bytes.GetData(), bytes.GetSize(), text);
    return text;
}

std::u16string ProviderText(const CBuffer& bytes)
{
    CRefCountPtr<CXMLContentProviderDelegate> provider(new CQBExportBase64ContentProvider(bytes));
    std::u16string text;
    std::u16string block(262144, u'\0');
    while (const size_t count = provider->Read(block.data(), block.size()))
        text.append(block.data(), count);
    return text;
}

// The text the tree writer takes: ASCII bytes from a provider borrowing the
// bytes (as one reading a resource item's own value does).
std::u16string BorrowingProviderAscii(const CBuffer& bytes)
{
    CRefCountPtr<CXMLContentProviderDelegate> provider(
        new CQBExportBase64ContentProvider(bytes.GetData(), bytes.GetSize()));
    EXPECT_TRUE(provider->IsRawAscii());
    std::u16string text;
    std::string block(262144, '\0');
    while (const size_t count = provider->ReadAscii(block.data(), block.size()))
        text.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
    return text;
}

TEST(QbexFormatTest, LinesAre76CharactersEndingCrLf)
{
    EXPECT_EQ(InMemoryText(PatternBytes(0)), u"\r\n");
    const std::u16string one = InMemoryText(PatternBytes(57));
    ASSERT_EQ(one.size(), 2u + 76u + 2u);
    EXPECT_EQ(one.substr(78), u"\r\n");
    const std::u16string two = InMemoryText(PatternBytes(58));
    ASSERT_EQ(two.size(), 2u + 78u + 4u + 2u);
    EXPECT_EQ(two.substr(82, 2), u"==");
    EXPECT_EQ(two.substr(84), u"\r\n");
}

TEST(QbexFormatTest, BothEncodingPathsGiveTheSameText)
{
    for (const size_t size : {size_t{1}, size_t{58}, size_t{4194303}, size_t{4194304}}) {
        const CBuffer bytes = PatternBytes(size);
        const std::u16string inMemory = InMemoryText(bytes);
        EXPECT_EQ(ProviderText(bytes), inMemory) << size;
        EXPECT_EQ(BorrowingProviderAscii(bytes), inMemory) << size;
    }
}

TEST(QbexFormatTest, DatesScanSixNumbersAndCheckTheCalendar)
{
    const struct {
        const char16_t* text;
        bool valid;
    } cases[] = {
        {u"20240229T120000Z", true}, {u"20240229T120000", true}, {u"20230229T120000Z", false},
        {u"20241301T000000Z", false}, {u"20240100T000000Z", false}, {u"2024", false}, {u"", false},
    };
    for (const auto& entry : cases) {
        double date = 0;
        EXPECT_EQ(ParseQBEXDate(entry.text, date), entry.valid) << CString(entry.text).ToUtf8();
    }
    double withZ = 0;
    double withoutZ = 0;
    ASSERT_TRUE(ParseQBEXDate(u"20240229T120000Z", withZ));
    ASSERT_TRUE(ParseQBEXDate(u"20240229T120000", withoutZ));
    EXPECT_EQ(withZ, withoutZ);
    EXPECT_EQ(FormatQBEXDate(withZ), u"20240229T120000Z");
}

TEST(QbexFormatTest, NumbersUseTheCLocaleForm)
{
    EXPECT_EQ(FormatQBEXNumber(ParseQBEXNumber(u"12.5")), u"12.50000000000000");
    EXPECT_EQ(FormatQBEXNumber(ParseQBEXNumber(u"-0.25")), u"-0.25000000000000");
    EXPECT_EQ(ParseQBEXNumber(u"north"), 0.0);
    EXPECT_EQ(ParseQBEXNumber(u"+3"), 3.0);
}

}  // namespace
