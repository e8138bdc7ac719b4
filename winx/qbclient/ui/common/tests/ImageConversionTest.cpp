#include "qbclient/ui/common/ImageConversion.h"

#include "qbclient/core/buffers/BufferStream.h"
#include "qbclient/core/resources/Images.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Gdiplus::Bitmap;
using Gdiplus::Color;

void OpaqueMask(CImage& mask, int size)
{
    ASSERT_TRUE(mask.Create(size, size, 32, CImage::createAlphaChannel));
    auto* bits = static_cast<DWORD*>(mask.GetBits());
    std::fill(bits, bits + size * size, 0xFF000000u);
    bits[0] = 0;  // one transparent corner pixel
}

TEST(ImageConversionTest, CoverScalesToTheMaskHeightAndCentres)
{
    // 200 × 100: red left of x = 100, green from there. Covered onto 64 × 64
    // it becomes 128 × 64 at (−32, 0): the colours meet at x = 32.
    Bitmap picture(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            picture.SetPixel(x, y, x < 100 ? Color(255, 255, 0, 0) : Color(255, 0, 255, 0));
    CImage mask;
    OpaqueMask(mask, 64);
    CImage out;
    ASSERT_TRUE(CreateMaskedImage(&picture, mask, out, kMaskedImageCover));
    EXPECT_EQ(out.GetWidth(), 64);
    EXPECT_TRUE(out.HasAlphaChannel());
    EXPECT_EQ(out.GetPixelValue(20, 32), 0xFFFF0000u);
    EXPECT_EQ(out.GetPixelValue(44, 32), 0xFF00FF00u);
    EXPECT_EQ(out.GetPixelValue(0, 0) >> 24, 0u);         // the mask's transparent pixel
    EXPECT_NE(out.GetPixelValue(0, 0) & 0x00FFFFFF, 0u);  // colour kept without clearing

    ASSERT_TRUE(CreateMaskedImageClearing(&picture, mask, out, kMaskedImageCover));
    EXPECT_EQ(out.GetPixelValue(0, 0), 0u);
}

TEST(ImageConversionTest, FitKeepsSmallPicturesAtTheirSize)
{
    Bitmap picture(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            picture.SetPixel(x, y, Color(255, 0, 0, 255));
    CImage mask;
    OpaqueMask(mask, 64);
    CImage out;
    ASSERT_TRUE(CreateMaskedImage(&picture, mask, out, kMaskedImageFit));
    EXPECT_EQ(out.GetPixelValue(16, 24), 0xFF0000FFu);
    EXPECT_EQ(out.GetPixelValue(47, 39), 0xFF0000FFu);
    EXPECT_EQ(out.GetPixelValue(15, 24) >> 24, 0u);
    EXPECT_EQ(out.GetPixelValue(48, 40) >> 24, 0u);

    CImage notAMask;
    out.Create(2, 2, 32);
    EXPECT_FALSE(CreateMaskedImage(&picture, notAMask, out, kMaskedImageFit));
    EXPECT_TRUE(out.IsNull());
}

TEST(ImageConversionTest, JpegRotatesIntoPngAndBadBytesStayUnchanged)
{
    Bitmap picture(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            picture.SetPixel(x, y, x < 8 ? Color(255, 230, 10, 10) : Color(255, 10, 10, 230));
    CLSID jpeg{};
    ASSERT_TRUE(GetEncoderClsid(u"image/jpeg", jpeg));
    CBufferStream bytes;
    ASSERT_EQ(picture.Save(&bytes, &jpeg), Gdiplus::Ok);
    ASSERT_EQ(bytes.GetData()[0], 0xFF);

    CWicImageConverter converter;
    CBuffer buffer(bytes);
    ASSERT_TRUE(converter.Rotate(buffer, WICBitmapTransformRotate90));
    ASSERT_GT(buffer.GetSize(), 8u);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "\x89PNG", 4), 0);
    std::unique_ptr<Bitmap> rotated;
    ASSERT_TRUE(converter.Decode(rotated, buffer));
    EXPECT_EQ(rotated->GetWidth(), 8u);
    EXPECT_EQ(rotated->GetHeight(), 16u);
    Color top;
    Color bottom;
    rotated->GetPixel(4, 2, &top);      // clockwise: the left (red) half is on top
    rotated->GetPixel(4, 13, &bottom);  // and the blue half below
    EXPECT_GT(top.GetR(), 200);
    EXPECT_GT(bottom.GetB(), 200);

    CBuffer junk;
    ASSERT_TRUE(junk.Append("not an image", 12));
    EXPECT_FALSE(converter.Rotate(junk, WICBitmapTransformFlipVertical));
    EXPECT_EQ(junk.GetSize(), 12u);
    EXPECT_EQ(std::memcmp(junk.GetData(), "not an image", 12), 0);
    EXPECT_NE(converter.GetLastResult(), S_OK);
}

TEST(ImageConversionTest, BitmapsBecomePackedDibsBottomRowFirst)
{
    const HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 3, 2);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    SetPixel(dc, 0, 0, RGB(255, 0, 0));
    SetPixel(dc, 2, 1, RGB(0, 0, 255));
    SelectObject(dc, previous);
    DeleteDC(dc);

    const HGLOBAL block = BitmapToDib(bitmap);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(GlobalSize(block), 40u + 3 * 2 * 4);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    BITMAPINFOHEADER header{};
    std::memcpy(&header, bytes, sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 3);
    EXPECT_EQ(header.biHeight, 2);  // bottom-up
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biCompression, BI_RGB);
    DWORD pixels[6];
    std::memcpy(pixels, bytes + 40, sizeof pixels);
    EXPECT_EQ(pixels[2] & 0x00FFFFFF, 0x000000FFu);  // bottom row first: (2, 1) blue
    EXPECT_EQ(pixels[3] & 0x00FFFFFF, 0x00FF0000u);  // then the top row: (0, 0) red
    GlobalUnlock(block);
    GlobalFree(block);
    DeleteObject(bitmap);
    EXPECT_EQ(BitmapToDib(nullptr), nullptr);
}

TEST(ImageConversionTest, DataUrlsOnlyForKnownImageSignatures)
{
    struct Case {
        std::string bytes;
        const char* prefix;
    };
    const Case cases[] = {
        {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "data:image/png;base64,iVBORw0KGgoAAA=="},
        {"\xFF\xD8\xFF\xE0", "data:image/jpeg;base64,"},
        {"GIF89a..", "data:image/gif;base64,"},
        {"BM......", "data:image/bmp;base64,"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "data:image/webp;base64,"},
        {"<svg></svg>", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        CString url(u"stale");
        const bool made =
            MakeImageDataUrl(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size(), url);
        EXPECT_EQ(made, c.prefix != nullptr) << c.bytes;
        if (c.prefix) {
            EXPECT_EQ(url.ToUtf8().rfind(c.prefix, 0), 0u) << url.ToUtf8();
        } else {
            EXPECT_TRUE(url.IsEmpty());
        }
    }
}

}  // namespace
