#include "platform/GdiBitmap.h"

#include "platform/GdiPlus.h"
#include "testing/TestWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A 32-bit DIB section selected into a memory context.
class Dib {
public:
    Dib(int width, int height, bool topDown = true)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = topDown ? -height : height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        this->bits = static_cast<DWORD*>(bits);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
        this->width = width;
        this->height = height;
        this->topDown = topDown;
    }
    ~Dib()
    {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    DWORD& At(int x, int y) { return bits[(topDown ? y : height - 1 - y) * width + x]; }

    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ previous;
    DWORD* bits;
    int width;
    int height;
    bool topDown;
};

TEST(GdiBlitTest, PlainGdiLeavesAlphaZeroInBitmapsAndBlitsCopyAlpha)
{
    Dib target(4, 2);
    const HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    const RECT rect{0, 0, 4, 2};
    ASSERT_EQ(FillRect(target.dc, &rect, brush), 1);
    EXPECT_EQ(target.At(3, 1), 0x000A141Eu);
    DeleteObject(brush);

    Dib source(1, 1);
    source.At(0, 0) = 0x80112233;
    ASSERT_TRUE(BitBlt(target.dc, 1, 0, 1, 1, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(target.At(1, 0), 0x80112233u);
    EXPECT_EQ(GetPixel(target.dc, 1, 0), RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(GetPixel(target.dc, 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(target.dc, -1, 0), CLR_INVALID);
}

TEST(GdiBlitTest, RowOrderFollowsTheSignOfTheHeight)
{
    Dib bottomUp(1, 2, false);
    Dib topDown(1, 2, true);
    SetPixel(bottomUp.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(topDown.dc, 0, 0, RGB(255, 0, 0));
    EXPECT_EQ(bottomUp.bits[1], 0x00FF0000u);  // the top row is last in memory
    EXPECT_EQ(topDown.bits[0], 0x00FF0000u);

    // GetDIBits hands rows out in the order the header asks for.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    ASSERT_EQ(GetDIBits(nullptr, topDown.bitmap, 0, 2, nullptr, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(info.bmiHeader.biSizeImage, 8u);
    EXPECT_EQ(info.bmiHeader.biHeight, 2);
    std::vector<DWORD> rows(2);
    ASSERT_EQ(GetDIBits(nullptr, topDown.bitmap, 0, 2, rows.data(), &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows[1], 0x00FF0000u);
    info.bmiHeader.biHeight = -2;
    ASSERT_EQ(GetDIBits(nullptr, topDown.bitmap, 0, 2, rows.data(), &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows[0], 0x00FF0000u);
}

TEST(GdiBlitTest, StretchSamplesTheNearestSourcePixel)
{
    Dib source(3, 1);
    source.At(0, 0) = 0xFF000001;
    source.At(1, 0) = 0xFF000002;
    source.At(2, 0) = 0xFF000003;
    struct Case {
        int width;
        std::vector<DWORD> expected;
    };
    const Case cases[] = {
        {6, {1, 1, 2, 2, 3, 3}},
        {2, {1, 3}},  // centres 0.75 and 2.25 of the source
        {4, {1, 2, 2, 3}},  // centres 0.375, 1.125, 1.875, 2.625
        {1, {2}},
    };
    for (const Case& c : cases) {
        Dib target(c.width, 1);
        ASSERT_TRUE(StretchBlt(target.dc, 0, 0, c.width, 1, source.dc, 0, 0, 3, 1, SRCCOPY));
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(target.At(x, 0) & 0xFF, c.expected[static_cast<size_t>(x)]) << c.width << " at " << x;
    }
}

TEST(GdiBlitTest, BlitsClipToBothSurfacesAndTheClip)
{
    Dib source(2, 2);
    std::fill(source.bits, source.bits + 4, 0xFFFFFFFFu);
    Dib target(4, 4);
    // Half of the source rectangle lies outside the source: only the inside
    // half is written.
    ASSERT_TRUE(BitBlt(target.dc, 0, 0, 4, 1, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(target.At(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(target.At(2, 0), 0u);
    // A clip keeps the rest out.
    ASSERT_NE(IntersectClipRect(target.dc, 0, 2, 1, 4), ERROR);
    ASSERT_TRUE(BitBlt(target.dc, 0, 2, 2, 2, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(target.At(0, 3), 0xFFFFFFFFu);
    EXPECT_EQ(target.At(1, 3), 0u);
}

TEST(GdiBlitTest, AlphaBlendRoundsEachDivisionToNearest)
{
    Dib source(1, 1);
    Dib target(1, 1);
    source.At(0, 0) = 0x80400000;  // premultiplied red 0x40 at alpha 0x80
    target.At(0, 0) = 0xFF0000FF;
    ASSERT_TRUE(AlphaBlend(target.dc, 0, 0, 1, 1, source.dc, 0, 0, 1, 1, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    // red 0x40 + 0 ; blue 0 + 255 × 127 / 255 = 127 ; alpha 0x80 + 255 × 127 / 255.
    EXPECT_EQ(target.At(0, 0), 0xFF40007Fu);

    target.At(0, 0) = 0x00000000;
    source.At(0, 0) = 0xFFFFFFFF;
    ASSERT_TRUE(AlphaBlend(target.dc, 0, 0, 1, 1, source.dc, 0, 0, 1, 1, {AC_SRC_OVER, 0, 0x80, 0}));
    EXPECT_EQ(target.At(0, 0), 0x80808080u);
}

TEST(GdiBlitTest, TransparentBltSkipsTheKeyColour)
{
    Dib source(2, 1);
    source.At(0, 0) = 0x00FF00FF;  // magenta: the key
    source.At(1, 0) = 0x00123456;
    Dib target(2, 1);
    target.At(0, 0) = 0xAABBCCDD;
    ASSERT_TRUE(TransparentBlt(target.dc, 0, 0, 2, 1, source.dc, 0, 0, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(target.At(0, 0), 0xAABBCCDDu);
    EXPECT_EQ(target.At(1, 0), 0x00123456u);
}

TEST(GdiBlitTest, GradientFillInterpolatesSixteenBitChannels)
{
    Dib target(4, 2);
    TRIVERTEX vertices[2] = {{0, 0, 0, 0, 0, 0}, {4, 2, 0xFF00, 0, 0, 0xFF00}};
    GRADIENT_RECT mesh{0, 1};
    ASSERT_TRUE(GradientFill(target.dc, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_H));
    const DWORD expected[] = {0x00000000, 0x3F3F0000, 0x7F7F0000, 0xBFBF0000};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(target.At(x, 0), expected[x]) << x;
        EXPECT_EQ(target.At(x, 1), expected[x]) << x;
    }
    // Empty and inverted rectangles draw nothing.
    Dib untouched(4, 2);
    TRIVERTEX inverted[2] = {{4, 0, 0xFF00, 0, 0, 0}, {0, 2, 0xFF00, 0, 0, 0}};
    ASSERT_TRUE(GradientFill(untouched.dc, inverted, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
    TRIVERTEX empty[2] = {{0, 1, 0xFF00, 0, 0, 0}, {4, 1, 0xFF00, 0, 0, 0}};
    ASSERT_TRUE(GradientFill(untouched.dc, empty, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(untouched.bits[i], 0u);
}

TEST(GdiBlitTest, SaveDcRestoresColoursAndTheSelectedBitmap)
{
    Dib first(2, 2);
    const HBITMAP second = CreateCompatibleBitmap(first.dc, 5, 5);
    SetTextColor(first.dc, RGB(1, 2, 3));
    const int level = SaveDC(first.dc);
    ASSERT_EQ(level, 1);
    SetTextColor(first.dc, RGB(9, 9, 9));
    SelectObject(first.dc, second);
    RECT box{};
    GetClipBox(first.dc, &box);
    EXPECT_EQ(box.right, 5);
    ASSERT_TRUE(RestoreDC(first.dc, -1));
    EXPECT_EQ(GetTextColor(first.dc), RGB(1, 2, 3));
    GetClipBox(first.dc, &box);
    EXPECT_EQ(box.right, 2);
    EXPECT_FALSE(RestoreDC(first.dc, -1));
    DeleteObject(second);
}

TEST(GdiBlitTest, GlobalBlocksGrowAndKeepTheirBytes)
{
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), "abcd", 4);
    GlobalUnlock(block);
    ASSERT_EQ(GlobalReAlloc(block, 8, GMEM_MOVEABLE), block);
    EXPECT_EQ(GlobalSize(block), 8u);
    EXPECT_EQ(std::memcmp(GlobalLock(block), "abcd\0\0\0\0", 8), 0);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
}

TEST(GdiBlitTest, GdiPlusFillsWriteAlphaAndTransparentColoursDrawNothing)
{
    Dib target(2, 1);
    Gdiplus::Graphics graphics(target.dc);
    const Gdiplus::SolidBrush clear(Gdiplus::Color(0x00FF0000));
    ASSERT_EQ(graphics.FillRectangle(&clear, 0, 0, 2, 1), Gdiplus::Ok);
    EXPECT_EQ(target.At(0, 0), 0u);
    const Gdiplus::SolidBrush half(Gdiplus::Color(0x80FF0000));
    ASSERT_EQ(graphics.FillRectangle(&half, 0, 0, 1, 1), Gdiplus::Ok);
    EXPECT_EQ(target.At(0, 0), 0x80800000u);
    EXPECT_EQ(target.At(1, 0), 0u);
}

TEST(GdiBlitTest, ImageContextsAreCountedAndShared)
{
    CImage image;
    ASSERT_TRUE(image.Create(2, 2, 32));
    const HDC first = image.GetDC();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(image.GetDC(), first);  // nested users share one context
    image.ReleaseDC();
    EXPECT_EQ(SetPixel(first, 1, 1, RGB(1, 2, 3)), RGB(1, 2, 3));  // still alive
    EXPECT_EQ(image.GetPixelValue(1, 1), 0x00010203u);
    image.ReleaseDC();
    EXPECT_EQ(SetPixel(first, 1, 1, RGB(1, 2, 3)), CLR_INVALID);  // gone with the last release
    EXPECT_EQ(CImage().GetDC(), nullptr);
}

TEST(GdiBlitTest, AliasedShapesUseThePenAndBrush)
{
    Dib target(6, 6);
    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    const HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(target.dc, pen);
    const HGDIOBJ previousBrush = SelectObject(target.dc, brush);
    ASSERT_TRUE(Rectangle(target.dc, 0, 0, 4, 4));
    EXPECT_EQ(target.At(0, 0), 0x00FF0000u);
    EXPECT_EQ(target.At(3, 3), 0x00FF0000u);
    EXPECT_EQ(target.At(1, 1), 0x000000FFu);
    EXPECT_EQ(target.At(4, 4), 0u);
    ASSERT_TRUE(MoveToEx(target.dc, 0, 5, nullptr));
    ASSERT_TRUE(LineTo(target.dc, 5, 5));
    EXPECT_EQ(target.At(4, 5), 0x00FF0000u);
    EXPECT_EQ(target.At(5, 5), 0u);  // the last point is not drawn
    SelectObject(target.dc, previousBrush);
    SelectObject(target.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(GdiBlitTest, RoundedFillsLeaveTheCornersOut)
{
    Dib target(20, 20);
    Gdiplus::Graphics graphics(target.dc);
    const Gdiplus::SolidBrush brush(Gdiplus::Color(255, 0, 128, 0));
    ASSERT_EQ(graphics.FillRoundedRectangle(&brush, 0, 0, 20, 20, 6), Gdiplus::Ok);
    EXPECT_EQ(target.At(0, 0), 0u);
    EXPECT_EQ(target.At(10, 10), 0xFF008000u);
    EXPECT_EQ(target.At(10, 0), 0xFF008000u);
}

TEST(GdiBlitTest, WindowBackingStoresStayOpaque)
{
    coralink::testing::CTestWindow window;
    const HWND handle = window.Create(WS_OVERLAPPED | WS_VISIBLE, 0, 0, 20, 10);
    ASSERT_NE(handle, nullptr);
    Dib source(2, 1);
    source.At(0, 0) = 0x00112233;  // alpha 0, as plain GDI leaves it in a DIB
    const HDC dc = GetDC(handle);
    ASSERT_TRUE(BitBlt(dc, 0, 0, 1, 1, source.dc, 0, 0, SRCCOPY));
    TRIVERTEX vertices[2] = {{1, 0, 0, 0, 0xFF00, 0}, {3, 1, 0, 0, 0xFF00, 0}};
    GRADIENT_RECT mesh{0, 1};
    ASSERT_TRUE(GradientFill(dc, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_H));
    ReleaseDC(handle, dc);
    EXPECT_EQ(winx::WindowPixel(handle, 0, 0), 0xFF112233u);
    EXPECT_EQ(winx::WindowPixel(handle, 1, 0), 0xFF0000FFu);
}

}  // namespace
