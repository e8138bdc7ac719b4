#include "qbclient/ui/common/DrawingUtilities.h"

#include "platform/Display.h"
#include "qbclient/app/base/display/UIColor.h"
#include "qbclient/ui/common/tests/DrawingFixtures.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::Dib;

// Whether a brush handle still paints.
bool BrushPaints(HBRUSH brush)
{
    Dib target(1, 1);
    const RECT rect{0, 0, 1, 1};
    return FillRect(target.dc, &rect, brush) != 0;
}

TEST(DrawingUtilitiesTest, ColoursCacheTheirBrushAndPenUntilTheyChange)
{
    CUIColor color(10, 20, 30);
    const HBRUSH brush = color.GetBrush();
    EXPECT_EQ(color.GetBrush(), brush);
    const HPEN pen = color.GetPen();
    EXPECT_EQ(color.GetPen(), pen);
    color = CUIColor(40, 50, 60);
    EXPECT_FALSE(BrushPaints(brush));  // deleted with the old colour
    EXPECT_NE(color.GetBrush(), nullptr);

    CUIColor window = CUIColor::FromSystem(COLOR_WINDOW);
    const HBRUSH shared = window.GetBrush();
    EXPECT_EQ(shared, GetSysColorBrush(COLOR_WINDOW));
    window = CUIColor(1, 2, 3);
    EXPECT_TRUE(BrushPaints(shared));  // a system colour's brush is never deleted

    // A system colour follows the display; its pen keeps the colour it had.
    CUIColor themed = CUIColor::FromSystem(COLOR_WINDOW);
    const COLORREF before = themed.GetColor();
    const HPEN themedPen = themed.GetPen();
    winx::NullDisplay().SetSysColor(COLOR_WINDOW, RGB(1, 1, 1));
    EXPECT_EQ(themed.GetColor(), RGB(1, 1, 1));
    Dib target(3, 3);
    const HGDIOBJ previous = SelectObject(target.dc, themedPen);
    SelectObject(target.dc, GetStockObject(NULL_BRUSH));
    Rectangle(target.dc, 0, 0, 3, 3);
    SelectObject(target.dc, previous);
    EXPECT_NE(before, RGB(1, 1, 1));
    EXPECT_EQ(target.At(0, 0), winx::PixelFromColor(before) & 0x00FFFFFFu);
    winx::NullDisplay().SetSysColor(COLOR_WINDOW, winx::DefaultSysColor(COLOR_WINDOW));
}

TEST(DrawingUtilitiesTest, MemoryBitmapContextsAndStateGuards)
{
    CMemoryBitmapDC memory;
    ASSERT_TRUE(memory.Create(nullptr, 5, 4));
    BITMAP fields{};
    ASSERT_EQ(GetObjectW(memory.Bitmap(), sizeof fields, &fields), static_cast<int>(sizeof fields));
    EXPECT_EQ(fields.bmWidth, 5);
    {
        CSaveBkMode mode(memory, TRANSPARENT);
        CSaveTextColor text(memory, RGB(1, 2, 3));
        EXPECT_EQ(GetBkMode(memory), TRANSPARENT);
        EXPECT_EQ(GetTextColor(memory), RGB(1, 2, 3));
    }
    EXPECT_EQ(GetBkMode(memory), OPAQUE);
    EXPECT_EQ(GetTextColor(memory), RGB(0, 0, 0));
    EXPECT_FALSE(memory.Create(nullptr, 0, 4));
    EXPECT_EQ(memory.Dc(), nullptr);

    LOGFONTW font{};
    GetSystemStatusFont(font);
    EXPECT_EQ(font.lfHeight, -12);
}

TEST(DrawingUtilitiesTest, DrawImageChoosesTheBlitByTheImage)
{
    CImage image;
    ASSERT_TRUE(image.Create(2, 1, 32));
    auto* bits = static_cast<DWORD*>(image.GetBits());
    bits[0] = 0x00FF00FF;
    bits[1] = 0x00102030;
    Dib target(2, 1, 0x00ABCDEF);
    // Plain: a stretch copy.
    ASSERT_TRUE(DrawImage(target.dc, 0, 0, 2, 1, image, 0, 0, 2, 1));
    EXPECT_EQ(target.At(0, 0), 0x00FF00FFu);
    // A transparent colour: TransparentBlt keeps what is below.
    target.At(0, 0) = 0x00ABCDEF;
    image.SetTransparentColor(static_cast<LONG>(RGB(255, 0, 255)));
    ASSERT_TRUE(DrawImage(target.dc, 0, 0, 2, 1, image, 0, 0, 2, 1));
    EXPECT_EQ(target.At(0, 0), 0x00ABCDEFu);
    // A 32-bit image with alpha: BlendImageRect.
    image.SetTransparentColor(-1);
    image.SetHasAlphaChannel(true);
    bits[1] = 0xFFFFFFFF;
    ASSERT_TRUE(DrawImage(target.dc, 0, 0, 2, 1, image, 0, 0, 2, 1));
    EXPECT_EQ(target.At(1, 0), 0xFFFEFEFEu);
    EXPECT_FALSE(DrawImage(nullptr, 0, 0, 2, 1, CImage(), 0, 0, 2, 1));
}

}  // namespace
