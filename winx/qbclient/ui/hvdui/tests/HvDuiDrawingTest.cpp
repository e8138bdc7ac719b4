#include "qbclient/ui/hvdui/HvDuiDrawing.h"

#include "qbclient/ui/common/tests/DrawingFixtures.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::Dib;
using coralink::testing::ImageFiles;

TEST(HvDuiDrawingTest, DecodingPremultipliesAndAppliesTheMask)
{
    ImageFiles files;
    winx::CSurface picture(3, 1, winx::CSurface::Kind::Bitmap);
    picture.SetPixel(0, 0, 0x80C86432);  // r 200, g 100, b 50, a 128
    picture.SetPixel(1, 0, 0xFF00FF00);  // opaque green
    picture.SetPixel(2, 0, 0xFF0A141E);
    files.AddSurface(u"Picture.png", picture);

    const HV_DUI::ImagePtr plain = HV_DUI::LoadImageByName(u"Picture.png", 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, 3);
    EXPECT_TRUE(plain->hasAlpha);
    EXPECT_EQ(plain->corners.left, 0);
    BITMAP fields{};
    ASSERT_EQ(GetObjectW(plain->bitmap, sizeof fields, &fields), static_cast<int>(sizeof fields));
    const auto* bits = static_cast<const BYTE*>(fields.bmBits);
    EXPECT_EQ(bits[0], 25);  // B
    EXPECT_EQ(bits[1], 50);  // G
    EXPECT_EQ(bits[2], 100);  // R
    EXPECT_EQ(bits[3], 128);  // A

    const HV_DUI::ImagePtr masked = HV_DUI::LoadImageByName(u"Picture.png", 0xFF00FF00);
    ASSERT_TRUE(masked);
    ASSERT_EQ(GetObjectW(masked->bitmap, sizeof fields, &fields), static_cast<int>(sizeof fields));
    const auto* pixels = static_cast<const DWORD*>(fields.bmBits);
    EXPECT_EQ(pixels[1], 0u);
    EXPECT_EQ(pixels[2], 0xFF0A141Eu);

    EXPECT_FALSE(HV_DUI::LoadImageByName(u"Missing.png", 0));
    const BYTE junk[] = {1, 2, 3, 4};
    EXPECT_FALSE(HV_DUI::DecodeImage(junk, sizeof junk, 0));
}

// A 20 × 20 opaque image: corners of 5 in their own colours, the rest grey.
HV_DUI::ImagePtr CornerImage(ImageFiles& files)
{
    winx::CSurface picture(20, 20, winx::CSurface::Kind::Bitmap);
    picture.Fill(RECT{0, 0, 20, 20}, winx::CRegion(RECT{0, 0, 20, 20}), 0xFF808080);
    const winx::CRegion all(RECT{0, 0, 20, 20});
    picture.Fill(RECT{0, 0, 5, 5}, all, 0xFFFF0000);
    picture.Fill(RECT{15, 0, 20, 5}, all, 0xFF00FF00);
    picture.Fill(RECT{0, 15, 5, 20}, all, 0xFF0000FF);
    picture.Fill(RECT{15, 15, 20, 20}, all, 0xFFFFFFFF);
    files.AddSurface(u"Corners.png", picture);
    HV_DUI::ImagePtr image = HV_DUI::LoadImageByName(u"Corners.png", 0);
    if (image)
        image->corners = RECT{5, 5, 5, 5};
    return image;
}

TEST(HvDuiDrawingTest, NineGridKeepsCornersAndSkipsPartsOutsideThePaintRectangle)
{
    ImageFiles files;
    const HV_DUI::ImagePtr image = CornerImage(files);
    ASSERT_TRUE(image);
    struct Case {
        bool alpha;
        RECT paint;
    };
    for (const Case& c : {Case{false, {0, 0, 100, 40}}, Case{true, {0, 0, 100, 40}}, Case{false, {0, 0, 50, 40}}}) {
        Dib target(100, 40, 0x00123456);
        HV_DUI::DrawNineGrid(target.dc, image.get(), RECT{0, 0, 100, 40}, c.paint, image->source, image->corners,
                             c.alpha, 255);
        // Corners at their own 5 pixels.
        EXPECT_EQ(target.At(4, 4), 0xFFFF0000u);
        EXPECT_EQ(target.At(5, 5), 0xFF808080u);
        EXPECT_EQ(target.At(0, 39), 0xFF0000FFu);
        EXPECT_EQ(target.At(4, 35), 0xFF0000FFu);
        EXPECT_EQ(target.At(4, 34), 0xFF808080u);  // left edge, stretched
        if (c.paint.right == 100) {
            EXPECT_EQ(target.At(95, 0), 0xFF00FF00u);
            EXPECT_EQ(target.At(99, 39), 0xFFFFFFFFu);
            EXPECT_EQ(target.At(94, 0), 0xFF808080u);
        } else {
            EXPECT_EQ(target.At(95, 0), 0x00123456u);  // the top-right corner missed: skipped
            EXPECT_EQ(target.At(50, 20), 0x00123456u);
        }
    }
    HV_DUI::DrawNineGrid(nullptr, image.get(), RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, image->source, image->corners,
                         false, 255);  // nothing to draw into: no crash
}

TEST(HvDuiDrawingTest, FillColorWithAlphaZeroDrawsNothingAndHalfAlphaBlends)
{
    Dib target(2, 1);
    HV_DUI::FillColor(target.dc, RECT{0, 0, 2, 1}, 0x00FF0000);
    EXPECT_EQ(target.At(0, 0), 0u);
    HV_DUI::FillColor(target.dc, RECT{0, 0, 1, 1}, 0x80FF0000);
    EXPECT_EQ(target.At(0, 0), 0x80800000u);
    EXPECT_EQ(target.At(1, 0), 0u);
}

TEST(HvDuiDrawingTest, RestoreAlphaMakesGdiContentOpaqueButBlackTextStaysTransparent)
{
    Dib target(120, 30);
    HV_DUI::ClearAlpha(target.bits, 120, RECT{0, 0, 120, 30});
    SetBkMode(target.dc, TRANSPARENT);
    SetTextColor(target.dc, RGB(0, 0, 0));
    RECT left{0, 0, 60, 30};
    DrawTextW(target.dc, u"Ink", -1, &left, DT_SINGLELINE | DT_VCENTER);
    SetTextColor(target.dc, RGB(255, 255, 255));
    RECT right{60, 0, 120, 30};
    DrawTextW(target.dc, u"Ink", -1, &right, DT_SINGLELINE | DT_VCENTER);
    HV_DUI::RestoreAlpha(target.bits, 120, RECT{0, 0, 120, 30});
    int opaque = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 120; ++x) {
            if (x < 60) {
                ASSERT_EQ(target.At(x, y), 0u) << x << "," << y;
            } else if (target.At(x, y) != 0) {
                ASSERT_EQ(target.At(x, y) >> 24, 0xFFu);
                ++opaque;
            }
        }
    }
    EXPECT_GT(opaque, 10);
    HV_DUI::ClearAlpha(target.bits, 120, RECT{60, 0, 120, 30});
    EXPECT_EQ(target.At(100, 15), 0u);
}

TEST(HvDuiDrawingTest, TextPlusMeasuresAndDrawsWithAlpha)
{
    Dib target(120, 30);
    RECT measured{10, 5, 200, 100};
    HV_DUI::DrawTextPlus(target.dc, measured, u"Sticky", RGB(0, 0, 0), nullptr, 0x20 | 0x400);
    EXPECT_EQ(measured.left, 10);
    EXPECT_GT(measured.right, 20);
    EXPECT_LT(measured.bottom, 40);
    for (int i = 0; i < 120 * 30; ++i)
        ASSERT_EQ(target.bits[i], 0u);  // measuring draws nothing

    RECT rect{0, 0, 120, 30};
    HV_DUI::DrawTextPlus(target.dc, rect, u"Sticky", RGB(0, 0, 0), nullptr, 0x20 | 0x4 | 0x1);
    DWORD densest = 0;
    for (int i = 0; i < 120 * 30; ++i)
        densest = std::max(densest, target.bits[i] >> 24);
    EXPECT_GE(densest, 0xF0u);  // GDI+ text writes alpha, unlike GDI
    HV_DUI::DrawTextPlus(target.dc, rect, nullptr, 0, nullptr, 0);
}

TEST(HvDuiDrawingTest, ClipPushesNarrowAndPopsRestore)
{
    Dib target(10, 10);
    HV_DUI::ClipState state;
    HV_DUI::PushClipRect(target.dc, RECT{2, 2, 6, 6}, state);
    RECT box{};
    GetClipBox(target.dc, &box);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 6);
    HV_DUI::PopClip(state);
    GetClipBox(target.dc, &box);
    EXPECT_EQ(box.right, 10);

    HV_DUI::PushRoundClipRect(target.dc, RECT{0, 0, 10, 10}, RECT{0, 0, 9, 9}, 6, 6, state);
    const HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    const RECT all{0, 0, 10, 10};
    FillRect(target.dc, &all, brush);
    DeleteObject(brush);
    HV_DUI::PopClip(state);
    EXPECT_EQ(target.At(0, 0), 0u);  // the rounded corner stays out
    EXPECT_EQ(target.At(5, 5), 0x00FFFFFFu);
}

}  // namespace
