// The clipboard formats as the screen's programs trade them: conversions
// both ways, and data whose lengths and offsets do not fit refused.
#include "platform/gtk/ClipboardFormats.h"

#include "platform/Clipboard.h"
#include "platform/GdiBitmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace clip = winx::clipboard;

namespace {

std::vector<BYTE> Bytes(const std::string& text)
{
    return std::vector<BYTE>(text.begin(), text.end());
}

TEST(ClipboardFormatsTest, UnicodeTextRoundTripsThroughUtf8AndStopsAtItsNul)
{
    const std::string text = "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80";  // café ✓ and an emoji
    std::vector<BYTE> bytes = clip::UnicodeTextOfUtf8(text);
    ASSERT_EQ(bytes.size() % 2, 0u);
    EXPECT_EQ(bytes[bytes.size() - 1], 0);
    bytes.insert(bytes.end(), {'x', 0, 'y', 0});  // after the NUL: not text
    EXPECT_EQ(clip::Utf8OfUnicodeText(bytes), text);
    // A lone surrogate is not text.
    EXPECT_EQ(clip::Utf8OfUnicodeText({0x00, 0xD8, 0x41, 0x00}), std::nullopt);
}

TEST(ClipboardFormatsTest, HtmlGetsAHeaderWhoseOffsetsMarkTheDocumentAndFragment)
{
    struct Case {
        std::string html;
        std::string fragment;
    };
    const Case cases[] = {
        {"<b>bold</b>", "<b>bold</b>"},
        {"<html><body class=\"x\"><p>para</p></body></html>", "<p>para</p>"},
        {"<html><body><!--StartFragment--><i>it</i><!--EndFragment--></body></html>", "<i>it</i>"},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> cfHtml = clip::CfHtmlOfHtml(c.html);
        const std::string data(cfHtml.begin(), cfHtml.end() - 1);
        const size_t start = std::stoul(data.substr(data.find("StartFragment:") + 14, 10));
        const size_t end = std::stoul(data.substr(data.find("EndFragment:") + 12, 10));
        ASSERT_LE(end, data.size()) << c.html;
        EXPECT_EQ(data.substr(start, end - start), c.fragment) << c.html;
        const auto document = clip::HtmlOfCfHtml(cfHtml);
        ASSERT_TRUE(document) << c.html;
        EXPECT_NE(document->find(c.fragment), std::string::npos);
        EXPECT_EQ(document->rfind("<html>", 0), 0u) << "the document starts at StartHTML";
    }
}

TEST(ClipboardFormatsTest, CfHtmlWithOffsetsBeyondItsDataIsRefused)
{
    EXPECT_EQ(clip::HtmlOfCfHtml(Bytes("Version:0.9\r\nStartHTML:0000000040\r\nEndHTML:0000099999\r\n<html>")),
              std::nullopt);
    EXPECT_EQ(clip::HtmlOfCfHtml(Bytes("<html>no header</html>")), std::nullopt);
}

TEST(ClipboardFormatsTest, HtmlTargetMayComeAsUtf16WithAByteOrderMark)
{
    const std::vector<BYTE> utf16{0xFF, 0xFE, '<', 0, 'b', 0, '>', 0, 0xE9, 0};
    EXPECT_EQ(clip::Utf8OfHtmlTarget(utf16), "<b>\xC3\xA9");
    EXPECT_EQ(clip::Utf8OfHtmlTarget(Bytes("<i>x</i>")), "<i>x</i>");
    EXPECT_EQ(clip::Utf8OfHtmlTarget({'<', 0xFF, '>'}), std::nullopt);
}

// A DIB of 2 x 2 pixels with the given bit count and row order.
std::vector<BYTE> Dib(WORD bitCount, bool bottomUp, BYTE alpha)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 2;
    header.biHeight = bottomUp ? 2 : -2;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = BI_RGB;
    const size_t rowBytes = 8;  // two 32-bit pixels, or two 24-bit ones padded to 8 bytes
    header.biSizeImage = static_cast<DWORD>(2 * rowBytes);
    std::vector<BYTE> bytes(sizeof header + 2 * rowBytes);
    std::memcpy(bytes.data(), &header, sizeof header);
    // Top row: red, green; bottom row: blue, white (B, G, R[, A] in memory).
    const BYTE top[2][3] = {{0, 0, 255}, {0, 255, 0}};
    const BYTE bottom[2][3] = {{255, 0, 0}, {255, 255, 255}};
    for (int row = 0; row < 2; ++row) {
        const auto& pixels = row == 0 ? top : bottom;
        BYTE* out = bytes.data() + sizeof header + (bottomUp ? 1 - row : row) * rowBytes;
        for (int x = 0; x < 2; ++x) {
            std::memcpy(out + x * (bitCount / 8), pixels[x], 3);
            if (bitCount == 32)
                out[x * 4 + 3] = alpha;
        }
    }
    return bytes;
}

TEST(ClipboardFormatsTest, DibsOfEitherRowOrderAndDepthBecomeTheSamePicture)
{
    for (const WORD bitCount : {WORD{24}, WORD{32}}) {
        for (const bool bottomUp : {true, false}) {
            GdkPixbuf* pixbuf = clip::PixbufOfDib(Dib(bitCount, bottomUp, 0));
            ASSERT_NE(pixbuf, nullptr) << bitCount << " " << bottomUp;
            const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
            const int channels = gdk_pixbuf_get_n_channels(pixbuf);
            const int stride = gdk_pixbuf_get_rowstride(pixbuf);
            EXPECT_EQ(pixels[0], 255);                         // top left red
            EXPECT_EQ(pixels[channels + 1], 255);              // top right green
            EXPECT_EQ(pixels[stride + 2], 255);                // bottom left blue
            if (channels == 4) {
                EXPECT_EQ(pixels[3], 255) << "alpha bytes all 0: opaque";
            }
            // And back: a 32-bit bottom-up DIB of the same pixels.
            const std::vector<BYTE> back = clip::DibOfPixbuf(pixbuf);
            const std::vector<BYTE> expected = Dib(32, true, 255);
            EXPECT_EQ(back, expected);
            g_object_unref(pixbuf);
        }
    }
}

TEST(ClipboardFormatsTest, DibsThatDoNotFitTheirSizeOrAreNotPlainRgbAreRefused)
{
    std::vector<BYTE> truncated = Dib(32, true, 255);
    truncated.pop_back();
    EXPECT_EQ(clip::PixbufOfDib(truncated), nullptr);
    std::vector<BYTE> huge = Dib(32, true, 255);
    const LONG width = 0x7FFFFFFF;
    std::memcpy(huge.data() + 4, &width, sizeof width);
    EXPECT_EQ(clip::PixbufOfDib(huge), nullptr);
    std::vector<BYTE> compressed = Dib(24, true, 0);
    const DWORD rle = 1;
    std::memcpy(compressed.data() + 16, &rle, sizeof rle);
    EXPECT_EQ(clip::PixbufOfDib(compressed), nullptr);
    EXPECT_EQ(clip::PixbufOfDib({1, 2, 3}), nullptr);
}

TEST(ClipboardFormatsTest, FileListsRoundTripAndMalformedOnesAreRefused)
{
    const std::vector<std::string> paths{"/tmp/a file.txt", "/home/\xC3\xA9t\xC3\xA9/b.png"};
    const std::vector<BYTE> hdrop = clip::HdropOfPaths(paths);
    EXPECT_EQ(clip::PathsOfHdrop(hdrop), paths);

    std::vector<BYTE> unterminated = hdrop;
    unterminated.resize(unterminated.size() - 4);  // the last name loses its NUL and the list's
    EXPECT_EQ(clip::PathsOfHdrop(unterminated), std::nullopt);
    std::vector<BYTE> badOffset = hdrop;
    const DWORD offset = 5000;
    std::memcpy(badOffset.data(), &offset, sizeof offset);
    EXPECT_EQ(clip::PathsOfHdrop(badOffset), std::nullopt);
}

}  // namespace
