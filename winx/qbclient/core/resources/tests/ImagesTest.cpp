#include "qbclient/core/resources/Images.h"

#include "qbclient/core/buffers/BufferStream.h"

#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace Gdiplus;

// A 4 x 3 picture: a red, green and blue column, and a half-transparent one.
std::unique_ptr<Bitmap> MakePicture()
{
    auto bitmap = std::make_unique<Bitmap>(4, 3);
    for (int y = 0; y < 3; ++y) {
        bitmap->SetPixel(0, y, Color(255, 220, 20, 20));
        bitmap->SetPixel(1, y, Color(255, 20, 220, 20));
        bitmap->SetPixel(2, y, Color(255, 20, 20, 220));
        bitmap->SetPixel(3, y, Color(128, 10, 20, 30));
    }
    return bitmap;
}

CBufferStream Encode(const Bitmap& bitmap, const char16_t* mimeType)
{
    CLSID encoder{};
    EXPECT_TRUE(GetEncoderClsid(mimeType, encoder));
    CBufferStream stream;
    EXPECT_EQ(bitmap.Save(&stream, &encoder), Ok);
    LARGE_INTEGER start{};
    stream.Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

TEST(ImagesTest, PngRoundTripKeepsEveryPixel)
{
    const std::unique_ptr<Bitmap> picture = MakePicture();
    CBufferStream png = Encode(*picture, u"image/png");
    ASSERT_GT(png.GetSize(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.GetData()) + 1, 3), "PNG");

    Status status = GenericError;
    std::unique_ptr<Bitmap> decoded = Bitmap::FromStream(&png, &status);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(status, Ok);
    EXPECT_EQ(decoded->GetWidth(), 4u);
    EXPECT_EQ(decoded->GetHeight(), 3u);
    EXPECT_EQ(decoded->GetPixelFormat(), PixelFormat32bppARGB);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            Color expected;
            Color actual;
            picture->GetPixel(x, y, &expected);
            decoded->GetPixel(x, y, &actual);
            EXPECT_EQ(actual.GetValue(), expected.GetValue()) << x << "," << y;
        }
    }
}

TEST(ImagesTest, JpegMadeFromAPngDecodesToTheSamePicture)
{
    // Blocks of 8 x 8, so that the colours survive JPEG's coarser colour grid.
    Bitmap picture(16, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x)
            picture.SetPixel(x, y, x < 8 ? Color(255, 230, 10, 10) : Color(255, 10, 10, 230));
    }
    CBufferStream png = Encode(picture, u"image/png");
    CBufferStream jpeg;
    ASSERT_TRUE(ConvertImageStreamToJpeg(&png, &jpeg));
    ASSERT_GT(jpeg.GetSize(), 2u);
    EXPECT_EQ(jpeg.GetData()[0], 0xFF);
    EXPECT_EQ(jpeg.GetData()[1], 0xD8);

    LARGE_INTEGER start{};
    jpeg.Seek(start, STREAM_SEEK_SET, nullptr);
    std::unique_ptr<Bitmap> decoded = Bitmap::FromStream(&jpeg);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->GetWidth(), 16u);
    EXPECT_EQ(decoded->GetHeight(), 8u);
    EXPECT_EQ(decoded->GetPixelFormat(), PixelFormat32bppRGB);
    Color red;
    Color blue;
    decoded->GetPixel(2, 3, &red);
    decoded->GetPixel(13, 5, &blue);
    EXPECT_EQ(red.GetA(), 255);
    EXPECT_NEAR(red.GetR(), 230, 20);
    EXPECT_NEAR(red.GetB(), 10, 20);
    EXPECT_NEAR(blue.GetB(), 230, 20);
    EXPECT_NEAR(blue.GetR(), 10, 20);

    CBufferStream notAnImage;
    notAnImage.Write("RIFF\0\0\0\0WEBPVP8 ", 16, nullptr);
    notAnImage.Seek(start, STREAM_SEEK_SET, nullptr);
    CBufferStream output;
    EXPECT_FALSE(ConvertImageStreamToJpeg(&notAnImage, &output));
    EXPECT_EQ(output.GetSize(), 0u);
}

TEST(ImagesTest, EncodersByMimeType)
{
    CLSID png{};
    CLSID jpeg{};
    EXPECT_TRUE(GetEncoderClsid(u"image/png", png));
    EXPECT_TRUE(GetEncoderClsid(u"image/jpeg", jpeg));
    EXPECT_NE(png, jpeg);
    CLSID none{};
    EXPECT_FALSE(GetEncoderClsid(u"image/PNG", none));
    EXPECT_FALSE(GetEncoderClsid(u"image/webp", none));
    EXPECT_FALSE(GetEncoderClsid(nullptr, none));
}

TEST(ImagesTest, ImageResourceLoadsIntoAnImage)
{
    CBufferStream png = Encode(*MakePicture(), u"image/png");
    ASSERT_TRUE(winx::RegisterResource(u"", u"PNG", u"PICTURE", png.GetData(), png.GetSize()));
    ASSERT_TRUE(winx::RegisterResource(u"", u"WEBP", u"PICTURE", "RIFF\0\0\0\0WEBPVP8 ", 16));

    CImage image;
    ASSERT_TRUE(LoadImageResource(image, u"Picture.png"));
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 3);
    EXPECT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.GetPixelValue(0, 0), 0xFFDC1414u);
    EXPECT_EQ(image.GetPixelValue(3, 2), 0x800A141Eu);

    EXPECT_FALSE(LoadImageResource(image, u"Picture.webp"));
    EXPECT_TRUE(image.IsNull());
    EXPECT_FALSE(LoadImageResource(image, u"Missing.png"));

    std::unique_ptr<Bitmap> bitmap = LoadBitmapResource(u"Picture.png");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 4u);
    EXPECT_EQ(LoadBitmapResource(u"Picture.webp"), nullptr);
}

TEST(ImagesTest, TintKeepsAlpha)
{
    CImage image;
    ASSERT_TRUE(image.Create(2, 1, 32));
    auto* bits = static_cast<BYTE*>(image.GetBits());
    const BYTE pixels[] = {10, 20, 30, 40, 50, 60, 70, 255};
    std::memcpy(bits, pixels, sizeof pixels);
    image.SetTransparentColor(3);

    ASSERT_TRUE(TintImage(CLR_INVALID, image, RGB(0x11, 0x22, 0x33)));
    EXPECT_EQ(image.GetPixelValue(0, 0), 0x28112233u);
    EXPECT_EQ(image.GetPixelValue(1, 0), 0xFF112233u);
    EXPECT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.GetTransparentColor(), 3);

    // Another source colour changes only the pixels of exactly that colour.
    std::memcpy(image.GetBits(), pixels, sizeof pixels);
    ASSERT_TRUE(TintImage(RGB(70, 60, 50), image, RGB(1, 2, 3)));
    EXPECT_EQ(image.GetPixelValue(0, 0), 0x281E140Au);
    EXPECT_EQ(image.GetPixelValue(1, 0), 0xFF010203u);

    CImage empty;
    EXPECT_FALSE(TintImage(CLR_INVALID, empty, RGB(1, 2, 3)));
}

TEST(ImagesTest, TintFramesOfAStrip)
{
    CImage strip;
    ASSERT_TRUE(strip.Create(64, 16, 32));
    ASSERT_TRUE(TintImageFrames(CLR_INVALID, strip, 4, {{2, RGB(255, 0, 0)}, {9, RGB(0, 255, 0)}}));
    for (int x = 0; x < 64; ++x) {
        const DWORD expected = (x >= 32 && x < 48) ? 0x00FF0000u : 0u;
        EXPECT_EQ(strip.GetPixelValue(x, 0), expected) << x;
        EXPECT_EQ(strip.GetPixelValue(x, 15), expected) << x;
    }

    // Taller than wide: frames lie one above the other, a remainder untouched.
    CImage column;
    ASSERT_TRUE(column.Create(4, 10, 32));
    ASSERT_TRUE(TintImageFrames(CLR_INVALID, column, 3, {{2, RGB(0, 0, 255)}}));
    EXPECT_EQ(column.GetPixelValue(0, 5), 0u);
    EXPECT_EQ(column.GetPixelValue(3, 6), 0x000000FFu);
    EXPECT_EQ(column.GetPixelValue(3, 8), 0x000000FFu);
    EXPECT_EQ(column.GetPixelValue(0, 9), 0u);

    EXPECT_FALSE(TintImageFrames(CLR_INVALID, column, 3, {}));
    EXPECT_FALSE(TintImageFrames(CLR_INVALID, column, 0, {{0, RGB(1, 1, 1)}}));
}

}  // namespace
