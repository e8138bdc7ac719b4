#include "qbclient/ui/common/ImageStrip.h"

#include "qbclient/core/resources/ResourceData.h"
#include "qbclient/ui/common/DrawingUtilities.h"
#include "qbclient/ui/common/Gradient.h"
#include "qbclient/ui/common/tests/DrawingFixtures.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::Dib;
using coralink::testing::ImageFiles;

constexpr DWORD kSentinel = 0x11111111;

// A 4 × 4 image with margins 1 whose corners are black, blue 240, green 240
// and red 240 (top-left, top-right, bottom-left, bottom-right), opaque.
void MakeCornerImage(CImageStrip& strip, bool opaque)
{
    ASSERT_TRUE(strip.Create(4, 4, 32));
    auto* bits = static_cast<DWORD*>(strip.GetBits());
    std::fill(bits, bits + 16, 0xFF808080u);
    bits[0] = 0xFF000000;
    bits[3] = 0xFF0000F0;
    bits[12] = 0xFF00F000;
    bits[15] = 0xFFF00000;
    strip.SetMargins(1, 1, 1, 1);
    strip.SetOpaque(opaque);
}

TEST(ImageStripTest, BlendImageRectShiftsByEightBitsAndKeepsTheSourceAlpha)
{
    struct Case {
        DWORD source;
        DWORD below;
        DWORD expected;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0x00000000, 0xFFFEFEFE},  // opaque white darkens one step
        {0x80C86432, 0x00000000, 0x80643219},  // (200·128) >> 8 = 100, (100·128) >> 8 = 50, (50·128) >> 8 = 25
        {0x80FFFFFF, 0x000000FF, 0x807F7FFE},  // (255·128 + 255·127) >> 8 = 254 for blue
        {0x00FFFFFF, 0x00102030, 0x000F1F2F},  // alpha 0: (d · 255) >> 8
    };
    for (const Case& c : cases) {
        Dib source(1, 1);
        Dib target(1, 1);
        source.At(0, 0) = c.source;
        target.At(0, 0) = c.below;
        ASSERT_TRUE(BlendImageRect(target.dc, 0, 0, 1, 1, source.dc, 0, 0, 1, 1));
        EXPECT_EQ(target.At(0, 0), c.expected) << std::hex << c.source;
    }
}

TEST(ImageStripTest, DrawAtTheImageSizeIsOneCopy)
{
    CImageStrip strip;
    MakeCornerImage(strip, true);
    Dib target(4, 4);
    ASSERT_TRUE(strip.Draw(target.dc, RECT{0, 0, 4, 4}, 0));
    EXPECT_EQ(target.At(3, 3), 0xFFF00000u);
    EXPECT_EQ(target.At(1, 1), 0xFF808080u);  // the centre is the image's own
}

TEST(ImageStripTest, DrawFillsEdgesAndCentreFromDestinationPixels)
{
    CImageStrip strip;
    MakeCornerImage(strip, true);
    struct Case {
        int mode;
        POINT at;
        DWORD expected;
    };
    const Case cases[] = {
        // Edges: gradients of 6 pixels, each step 40 (GetPixel gives no alpha).
        {0, {3, 0}, 0x00000050},  // top row, blue 0 → 240 at step 2
        {0, {0, 3}, 0x00005000},  // left column, green 0 → 240 at step 2
        {0, {7, 3}, 0x005000A0},  // right column, blue 240 → 0, red 0 → 240
        {0, {3, 7}, 0x0050A000},  // bottom row, green 240 → 0, red 0 → 240
        // Centre, one gradient per row: row 4 runs from green 120 to
        // (red 120, blue 120).
        {0, {3, 4}, 0x00285028},
        {0, {3, 1}, 0x00000050},
        // Mode 2: every row is the middle row's gradient.
        {2, {3, 1}, 0x00285028},
        {2, {3, 6}, 0x00285028},
        // Mode 1: the centre is left as it was.
        {1, {3, 4}, kSentinel},
        {1, {3, 0}, 0x00000050},
    };
    for (const Case& c : cases) {
        Dib target(8, 8, kSentinel);
        ASSERT_TRUE(strip.Draw(target.dc, RECT{0, 0, 8, 8}, c.mode));
        EXPECT_EQ(target.At(c.at.x, c.at.y), c.expected) << "mode " << c.mode << " at " << c.at.x << "," << c.at.y;
        EXPECT_EQ(target.At(7, 7), 0xFFF00000u);
    }
    // A wider, lower rectangle: the top edge still runs between the corner
    // columns' pixels.
    Dib wide(14, 5, kSentinel);
    ASSERT_TRUE(strip.Draw(wide.dc, RECT{1, 1, 13, 4}, 2));
    EXPECT_EQ(wide.At(1, 1), 0xFF000000u);
    EXPECT_EQ(wide.At(12, 1), 0xFF0000F0u);
    EXPECT_EQ(wide.At(7, 1), 0x00000078u);  // step 5 of 10: 240 · 5 / 10
    EXPECT_EQ(wide.At(0, 0), kSentinel);
}

TEST(ImageStripTest, BlendedCornersDarkenOpaquePixelsOneStep)
{
    CImageStrip strip;
    MakeCornerImage(strip, false);
    Dib target(8, 8);
    ASSERT_TRUE(strip.Draw(target.dc, RECT{0, 0, 8, 8}, 2));
    EXPECT_EQ(target.At(7, 0), 0xFF0000EFu);  // (240 · 255) >> 8 = 239
}

TEST(ImageStripTest, RefusalsDrawNothing)
{
    CImageStrip empty;
    Dib target(8, 8, kSentinel);
    EXPECT_FALSE(empty.Draw(target.dc, RECT{0, 0, 8, 8}, 0));

    CImageStrip strip;
    MakeCornerImage(strip, true);
    strip.SetMargins(3, 1, 1, 1);
    EXPECT_FALSE(strip.DrawGradient(target.dc, RECT{0, 0, 5, 8}));  // narrower than 2 × 3
    strip.SetMargins(1, 3, 1, 1);
    EXPECT_FALSE(strip.DrawGradient(target.dc, RECT{0, 0, 8, 5}));  // lower than 2 × 3
    EXPECT_FALSE(DrawImageNineGrid(target.dc, 0, 0, 1, 8, strip, 1, 1, 1, 1));  // narrower than 1 + 1
    EXPECT_FALSE(DrawImageNineGrid(target.dc, 0, 0, 8, 8, strip, 3, 1, 2, 1));  // image narrower than 3 + 2
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(target.bits[i], kSentinel);
}

TEST(ImageStripTest, DrawGradientSamplesTheImage)
{
    CImageStrip strip;
    MakeCornerImage(strip, true);
    strip.SetMargins(1, 1, 1, 1);
    Dib target(8, 8, kSentinel);
    ASSERT_TRUE(strip.DrawGradient(target.dc, RECT{0, 0, 8, 8}));
    EXPECT_EQ(target.At(0, 0), 0xFF000000u);  // corners blended, the alpha byte kept
    EXPECT_EQ(target.At(4, 4), 0x00808080u);  // centre: grey to grey
}

TEST(ImageStripTest, NineGridBlendsComposedPixelsOverTheDestination)
{
    CImage image;
    ASSERT_TRUE(image.Create(4, 4, 32, CImage::createAlphaChannel));
    auto* bits = static_cast<DWORD*>(image.GetBits());
    std::fill(bits, bits + 16, 0x80C86432u);
    bits[0] = 0xFFFFFFFF;
    Dib target(8, 6, 0x000000FF);
    ASSERT_TRUE(DrawImageNineGrid(target.dc, 0, 0, 8, 6, image, 1, 1, 1, 1));
    EXPECT_EQ(target.At(0, 0), 0xFFFEFEFEu);
    // (200·128) >> 8 = 100 red, 50 green, (50·128 + 255·127) >> 8 = 151 blue.
    EXPECT_EQ(target.At(5, 3), 0x80643297u);
    EXPECT_EQ(target.At(7, 5), 0x80643297u);
}

TEST(ImageStripTest, ThreeSliceRowsStayInsideTheRectangle)
{
    ImageFiles files;
    files.Add(u"Bar.png", 4, 2, 0xFF204060);
    CThreeSliceImage slice;
    ASSERT_TRUE(slice.Load(u"Bar.png", 1, 1, true));
    Dib target(10, 6, kSentinel);
    ASSERT_TRUE(slice.Draw(target.dc, RECT{0, 0, 10, 4}));
    EXPECT_EQ(target.At(5, 1) & 0x00FFFFFF, 0x00204060u);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(target.At(x, 4), kSentinel) << x;  // the row past the bottom
}

TEST(ImageStripTest, GradientFromRedToBlueRunsTopToBottom)
{
    Dib target(2, 4, kSentinel);
    ASSERT_TRUE(FillGradientRect(target.dc, RECT{0, 0, 2, 4}, 0x000000FF, 0x00FF0000, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(target.At(0, 0), 0x00FF0000u);  // red (0xAARRGGBB in memory)
    EXPECT_EQ(target.At(1, 3), 0x003F00BFu);  // three quarters of the way to blue
    EXPECT_FALSE(FillGradientRect(nullptr, RECT{0, 0, 2, 4}, 0, 0, GRADIENT_FILL_RECT_V));
}

TEST(ImageStripTest, PrefixSetsFallBackToHoverAndIgnoreTheArrow)
{
    ImageFiles files;
    files.Add(u"Btn_Hover.png", 6, 6, 0xFF00FF00);
    files.Add(u"Btn_Focus.png", 6, 6, 0xFF0000FF);
    files.Add(u"Btn_Pushed.png", 6, 6, 0xFFFF0000);
    CLiteButtonImageSet set;
    EXPECT_TRUE(set.LoadByPrefix(u"Btn_", 2, 2, 2, 2, false));
    EXPECT_EQ(set.normal.GetPixelValue(0, 0), 0xFF00FF00u);
    EXPECT_TRUE(set.arrow.IsNull());
    EXPECT_EQ(set.arrow.RightMargin(), 2);
    EXPECT_FALSE(set.LoadByPrefix(u"Missing_", 2, 2, 2, 2, false));

    CSelectionFrameImages frames;
    files.Add(u"Sel_Normal.png", 6, 6, 0xFF123456);
    EXPECT_TRUE(frames.Load(u"Sel_", 3, 2));
    EXPECT_EQ(frames.normal.LeftMargin(), 3);
    EXPECT_EQ(frames.normal.RightMargin(), 2);
    EXPECT_TRUE(frames.hover.IsNull());
}

}  // namespace
