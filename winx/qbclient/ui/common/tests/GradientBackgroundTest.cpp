#include "qbclient/ui/common/GradientBackground.h"

#include "platform/Gdi.h"
#include "platform/GdiDc.h"
#include "qbclient/ui/common/tests/DrawingFixtures.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::Dib;

constexpr DWORD kRed = 0x000000FF;    // 0xAABBGGRR
constexpr DWORD kBlue = 0x00FF0000;
constexpr DWORD kGreen = 0x0000FF00;
constexpr DWORD kUnpainted = 0x00123456;

DWORD Rgb(DWORD pixel) { return pixel & 0x00FFFFFF; }

TEST(GradientBackgroundTest, DrawsTheVerticalGradientIntoTheAskedRectangleOnly)
{
    const RECT owner{0, 0, 4, 16};
    CGradientBackground background(owner);
    Dib target(4, 16, kUnpainted);
    background.Draw(target.dc, RECT{0, 0, 2, 16}, kRed, kBlue);

    EXPECT_EQ(Rgb(target.At(0, 0)), Rgb(winx::PixelFromColor(RGB(255, 0, 0))));
    // Nearly blue at the bottom (pixels are 0xAARRGGBB).
    EXPECT_LT((target.At(1, 15) >> 16) & 0xFFu, 0x20u);
    EXPECT_GT(target.At(1, 15) & 0xFFu, 0xE0u);
    EXPECT_GT(target.At(0, 8) & 0xFFu, target.At(0, 4) & 0xFFu);  // blue grows downwards
    EXPECT_EQ(target.At(2, 0), kUnpainted);
    EXPECT_EQ(target.At(3, 15), kUnpainted);
}

TEST(GradientBackgroundTest, TheBitmapIsRebuiltOnlyForNewColoursOrANewSize)
{
    RECT owner{0, 0, 2, 8};
    CGradientBackground background(owner);
    Dib first(2, 16, kUnpainted);
    background.Draw(first.dc, owner, kRed, kBlue);
    const DWORD top = first.At(0, 0);

    // The owner grows without telling: the cached bitmap keeps its size.
    owner.bottom = 16;
    Dib second(2, 16, kUnpainted);
    background.Draw(second.dc, owner, kRed, kBlue);
    EXPECT_EQ(second.At(0, 0), top);
    EXPECT_EQ(second.At(0, 12), kUnpainted);

    // The same size reported keeps it too; a new one drops it.
    background.OnSize(MAKELPARAM(2, 16));
    Dib third(2, 16, kUnpainted);
    background.Draw(third.dc, owner, kRed, kBlue);
    EXPECT_EQ(third.At(0, 12), kUnpainted);
    owner.bottom = 8;
    background.OnSize(MAKELPARAM(2, 16));
    owner.bottom = 16;
    Dib fourth(2, 16, kUnpainted);
    background.Draw(fourth.dc, owner, kRed, kBlue);
    EXPECT_NE(fourth.At(0, 12), kUnpainted);
    EXPECT_EQ(fourth.At(0, 0), top);

    // Other colours rebuild it at once.
    Dib fifth(2, 16, kUnpainted);
    background.Draw(fifth.dc, owner, kGreen, kGreen);
    EXPECT_EQ(Rgb(fifth.At(0, 0)), Rgb(winx::PixelFromColor(RGB(0, 255, 0))));
    EXPECT_EQ(Rgb(fifth.At(1, 15)), Rgb(winx::PixelFromColor(RGB(0, 255, 0))));
}

}  // namespace
