#include "platform/Gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Gdiplus;

std::string PngHeader(DWORD width, DWORD height)
{
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    const auto be32 = [&bytes](DWORD v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    be32(13);
    bytes += "IHDR";
    be32(width);
    be32(height);
    bytes += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    be32(0);                                          // CRC, not checked by the header probe
    return bytes;
}

TEST(GdiImageTest, UndecodableDataFailsWithItsReason)
{
    const std::string webp = std::string("RIFF\x24\x00\x00\x00WEBPVP8 ", 16) + std::string(24, '\0');
    const struct {
        const char* what;
        std::string bytes;
        Status status;
    } cases[] = {
        {"empty", "", UnknownImageFormat},
        {"webp", webp, UnknownImageFormat},
        {"text", "just some text, no image", UnknownImageFormat},
        {"huge claim", PngHeader(12000, 12000), ValueOverflow},
        {"dense claim", PngHeader(4000, 4000), ValueOverflow},
        {"truncated", PngHeader(2, 2), UnknownImageFormat},
    };
    for (const auto& c : cases) {
        Status status = Ok;
        EXPECT_EQ(Bitmap::FromMemory(c.bytes.data(), c.bytes.size(), &status), nullptr) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
}

TEST(GdiImageTest, LockBitsConvertsBetweenStraightAndPremultipliedAlpha)
{
    Bitmap bitmap(2, 1);
    ASSERT_EQ(bitmap.GetLastStatus(), Ok);
    ASSERT_EQ(bitmap.SetPixel(0, 0, Color(128, 200, 100, 50)), Ok);
    ASSERT_EQ(bitmap.SetPixel(1, 0, Color(255, 1, 2, 3)), Ok);

    BitmapData data{};
    ASSERT_EQ(bitmap.LockBits(nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppPARGB, &data), Ok);
    EXPECT_EQ(bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), WrongState);
    auto* pixels = static_cast<BYTE*>(data.Scan0);
    EXPECT_EQ(pixels[0], 25);   // blue 50 * 128 / 255
    EXPECT_EQ(pixels[1], 50);   // green
    EXPECT_EQ(pixels[2], 100);  // red
    EXPECT_EQ(pixels[3], 128);
    pixels[4 + 2] = 255;  // premultiplied red of an opaque pixel
    ASSERT_EQ(bitmap.UnlockBits(&data), Ok);

    Color colour;
    ASSERT_EQ(bitmap.GetPixel(1, 0, &colour), Ok);
    EXPECT_EQ(colour.GetValue(), Color(255, 255, 2, 3).GetValue());
    ASSERT_EQ(bitmap.GetPixel(0, 0, &colour), Ok);
    EXPECT_EQ(colour.GetA(), 128);
    EXPECT_NEAR(colour.GetR(), 200, 2);

    const Rect outside{1, 0, 2, 1};
    EXPECT_EQ(bitmap.LockBits(&outside, ImageLockModeRead, PixelFormat32bppARGB, &data), InvalidParameter);
    EXPECT_EQ(Bitmap(0, 5).GetLastStatus(), InvalidParameter);
}

TEST(GdiImageTest, EncodersAreListedWithTheirMimeTypes)
{
    UINT count = 0;
    UINT size = 0;
    ASSERT_EQ(GetImageEncodersSize(&count, &size), Ok);
    std::vector<ImageCodecInfo> encoders(count);
    EXPECT_EQ(GetImageEncoders(count, size - 1, encoders.data()), InvalidParameter);
    ASSERT_EQ(GetImageEncoders(count, size, encoders.data()), Ok);
    std::vector<std::u16string> types;
    for (const ImageCodecInfo& encoder : encoders)
        types.emplace_back(encoder.MimeType);
    EXPECT_EQ(types, (std::vector<std::u16string>{u"image/bmp", u"image/jpeg", u"image/png"}));
}

TEST(GdiImageTest, ImageHoldsTopDownStraightPixels)
{
    CImage image;
    EXPECT_TRUE(image.IsNull());
    EXPECT_FALSE(image.Create(4, 4, 24));
    ASSERT_TRUE(image.Create(3, -2, 32, CImage::createAlphaChannel));
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetPitch(), 12);
    EXPECT_TRUE(image.HasAlphaChannel());
    static_cast<BYTE*>(image.GetBits())[12 + 4 + 2] = 0x7F;  // red of (1, 1)
    EXPECT_EQ(image.GetPixelValue(1, 1), 0x007F0000u);
    EXPECT_EQ(image.GetPixelValue(3, 0), 0u);
    CImage moved(std::move(image));
    EXPECT_TRUE(image.IsNull());
    EXPECT_EQ(moved.GetWidth(), 3);
    EXPECT_EQ(RGB(1, 2, 3), 0x00030201u);
}

}  // namespace
