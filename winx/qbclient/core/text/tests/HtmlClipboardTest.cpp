#include "qbclient/core/text/HtmlClipboard.h"

#include "qbclient/core/buffers/Buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Bytes(const CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// The offset written after `field` in the header that starts at `headerStart`.
size_t OffsetField(const std::string& block, const std::string& field, size_t headerStart = 0)
{
    const size_t at = block.find(field, headerStart);
    EXPECT_NE(at, std::string::npos) << field;
    const std::string digits = block.substr(at + field.size(), 10);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
    return std::strtoul(digits.c_str(), nullptr, 10);
}

struct Offsets {
    size_t startHtml, endHtml, startFragment, endFragment;
};

Offsets ReadOffsets(const std::string& block, size_t headerStart = 0)
{
    return {OffsetField(block, "StartHTML:", headerStart), OffsetField(block, "EndHTML:", headerStart),
            OffsetField(block, "StartFragment:", headerStart), OffsetField(block, "EndFragment:", headerStart)};
}

TEST(HtmlClipboardTest, OffsetsOfASmallFragment)
{
    CBuffer buffer;
    ASSERT_TRUE(BuildHtmlClipboardFragment(buffer, u"<b>x</b>", {}));
    const std::string block = Bytes(buffer);

    const Offsets offsets = ReadOffsets(block);
    EXPECT_EQ(offsets.startHtml, 105u);
    EXPECT_EQ(offsets.endHtml, 189u);
    EXPECT_EQ(offsets.startFragment, 141u);
    EXPECT_EQ(offsets.endFragment, 153u);
    EXPECT_EQ(block.substr(0, 35), "Version:0.9\r\nStartHTML:0000000105\r\n");
    EXPECT_EQ(block.substr(offsets.startHtml, 6), "<html>");
    EXPECT_EQ(block.substr(offsets.endHtml - 7, 7), "</html>");
    EXPECT_EQ(block.substr(offsets.startFragment, offsets.endFragment - offsets.startFragment), "\r\n<b>x</b>\r\n");
    EXPECT_EQ(block.substr(block.size() - 10), "</html>\r\n" + std::string(1, '\0'));
}

TEST(HtmlClipboardTest, HeadSourceUrlUnicodeAndPriorBytes)
{
    CBuffer buffer;
    ASSERT_TRUE(buffer.Append("prior", 5));
    CHtmlClipboardContext context;
    context.head = u"<meta charset=\"utf-8\"><title><html> in a title</title>";
    context.sourceUrl = u"https://example.com/n?<html>\r\nEndHTML:1";
    ASSERT_TRUE(BuildHtmlClipboardFragment(buffer, u"\r\n\t  Grüße <i>中文</i>\r\n", context));
    const std::string block = Bytes(buffer);

    EXPECT_EQ(block.substr(0, 5), "prior");
    EXPECT_NE(block.find("SourceURL:https://example.com/n?<html>EndHTML:1\r\n"), std::string::npos);
    EXPECT_NE(block.find("<head>\r\n<meta charset"), std::string::npos);

    // Offsets count from the start of the buffer and point at our own tags.
    const Offsets offsets = ReadOffsets(block, 5);
    EXPECT_EQ(block.substr(offsets.startHtml, 14), "<html>\r\n<head>");
    EXPECT_EQ(block.substr(offsets.endHtml - 9, 9), "\r\n</html>");
    EXPECT_EQ(block.substr(offsets.startFragment - 20, 20), "<!--StartFragment-->");
    EXPECT_EQ(block.substr(offsets.endFragment, 18), "<!--EndFragment-->");
    // Leading blanks of the fragment are dropped, the rest kept as it is.
    EXPECT_EQ(block.substr(offsets.startFragment, offsets.endFragment - offsets.startFragment),
              "\r\nGrüße <i>中文</i>\r\n\r\n");
}

TEST(HtmlClipboardTest, EmptyFragmentGivesOnlyTheHeader)
{
    CBuffer buffer;
    CHtmlClipboardContext context;
    context.sourceUrl = u"https://example.com/";
    ASSERT_TRUE(BuildHtmlClipboardFragment(buffer, u"", context));
    const std::string expected = "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\n"
                                 "StartFragment:0000000000\r\nEndFragment:0000000000\r\n"
                                 "SourceURL:https://example.com/\r\n" +
                                 std::string(1, '\0');
    EXPECT_EQ(Bytes(buffer), expected);

    CBuffer noHead;
    ASSERT_TRUE(BuildHtmlClipboardFragment(noHead, u"x", {}));
    EXPECT_EQ(Bytes(noHead).find("<head>"), std::string::npos);
}

}  // namespace
