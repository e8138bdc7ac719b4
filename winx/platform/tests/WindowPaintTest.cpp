// Painting: update regions, WM_ERASEBKGND and WM_PAINT, clipping of parents
// and children, device contexts from any thread, and the PNG of a backing
// store.
#include "platform/Window.h"

#include "testing/TestWindow.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/GdiDc.h"
#include "platform/Display.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using coralink::testing::CTestWindow;
using coralink::testing::CTestWindowClass;
using coralink::testing::PumpMessages;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

DWORD Pixel(COLORREF color)
{
    return winx::PixelFromColor(color);
}

// A red parent 100 x 100 at (0, 0) with a blue child at (10, 10), 30 x 30,
// both painted once.
class WindowPaintTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        m_redBrush = CreateSolidBrush(kRed);
        m_blueBrush = CreateSolidBrush(kBlue);
        const bool clipChildren = GetParam();
        m_parent = std::make_unique<CTestWindow>(
            CTestWindowClass{clipChildren ? u"PaintClipParent" : u"PaintParent", 0, m_redBrush});
        m_child = std::make_unique<CTestWindow>(CTestWindowClass{u"PaintChild", 0, m_blueBrush});
        ASSERT_NE(m_parent->Create(WS_POPUP | WS_VISIBLE | (clipChildren ? WS_CLIPCHILDREN : 0), 0, 0, 100, 100),
                  nullptr);
        ASSERT_NE(m_child->Create(WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, m_parent->Handle()), nullptr);
        UpdateWindow(m_parent->Handle());
        PumpMessages();
    }

    void TearDown() override
    {
        m_child.reset();
        m_parent.reset();
        DeleteObject(m_redBrush);
        DeleteObject(m_blueBrush);
    }

    HWND Parent() const { return m_parent->Handle(); }

    // Paints the parent's client area green through a context of its own.
    void PaintGreen()
    {
        const HDC dc = GetDC(Parent());
        const HBRUSH green = CreateSolidBrush(kGreen);
        const RECT all{0, 0, 100, 100};
        FillRect(dc, &all, green);
        ReleaseDC(Parent(), dc);
        DeleteObject(green);
    }

    HBRUSH m_redBrush = nullptr;
    HBRUSH m_blueBrush = nullptr;
    std::unique_ptr<CTestWindow> m_parent;
    std::unique_ptr<CTestWindow> m_child;
};

TEST_P(WindowPaintTest, ShownWindowsArePaintedWithTheirClassBrushes)
{
    EXPECT_EQ(winx::WindowPixel(Parent(), 5, 5), Pixel(kRed));
    EXPECT_EQ(winx::WindowPixel(Parent(), 15, 15), Pixel(kBlue));
    EXPECT_EQ(winx::WindowPixel(m_child->Handle(), 0, 0), Pixel(kBlue));
}

TEST_P(WindowPaintTest, AnInvalidatedRectangleIsErasedAndPaintedThereOnly)
{
    PaintGreen();
    m_parent->Clear();
    const RECT invalid{50, 50, 70, 70};
    InvalidateRect(Parent(), &invalid, TRUE);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(Parent(), &update, FALSE));
    EXPECT_TRUE(EqualRect(&update, &invalid));

    PAINTSTRUCT seen{};
    m_parent->SetHandler([&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_PAINT)
            return std::nullopt;
        BeginPaint(window, &seen);
        EndPaint(window, &seen);
        return 0;
    });
    UpdateWindow(Parent());
    EXPECT_EQ(m_parent->Messages({WM_ERASEBKGND, WM_PAINT}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    EXPECT_TRUE(EqualRect(&seen.rcPaint, &invalid));
    EXPECT_FALSE(seen.fErase);  // the class brush erased it
    EXPECT_FALSE(GetUpdateRect(Parent(), &update, FALSE));

    // The PNG of the backing store: the class brush in the rectangle only.
    const std::string path =
        winx::ToNativePath(std::u16string_view(winx::GetKnownFolder(winx::KnownFolder::Temp))) + "/paint.png";
    ASSERT_TRUE(winx::SaveWindowImage(Parent(), path));
    std::string bytes;
    ASSERT_TRUE(winx::ReadWholeFile(winx::FromNativePath(path), bytes, 1 << 20));
    const std::unique_ptr<Gdiplus::Bitmap> image = Gdiplus::Bitmap::FromMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetWidth(), 100u);
    struct Probe {
        int x;
        int y;
        COLORREF color;
    };
    const Probe probes[] = {{50, 50, kRed}, {69, 69, kRed}, {70, 70, kGreen}, {49, 60, kGreen}, {90, 90, kGreen}};
    for (const Probe& p : probes) {
        Gdiplus::Color color;
        image->GetPixel(p.x, p.y, &color);
        EXPECT_EQ(color.GetValue(), Pixel(p.color)) << p.x << "," << p.y;
    }
}

TEST_P(WindowPaintTest, AParentWithClipChildrenSparesItsChild)
{
    const bool clipChildren = GetParam();
    PaintGreen();
    // Drawing through the parent's context reaches the child's pixels only
    // without WS_CLIPCHILDREN.
    EXPECT_EQ(winx::WindowPixel(Parent(), 15, 15), Pixel(clipChildren ? kBlue : kGreen));

    m_child->Clear();
    InvalidateRect(Parent(), nullptr, TRUE);
    UpdateWindow(Parent());
    EXPECT_EQ(winx::WindowPixel(Parent(), 5, 5), Pixel(kRed));
    EXPECT_EQ(winx::WindowPixel(Parent(), 15, 15), Pixel(kBlue));
    // The child is painted again only when its parent painted over it.
    EXPECT_EQ(m_child->Messages({WM_PAINT}).size(), clipChildren ? 0u : 1u);
}

TEST_P(WindowPaintTest, AWorkerDrawsThroughGetDcAndGetsNullForAGoneWindow)
{
    const HWND child = m_child->Handle();
    std::thread worker([child] {
        const HDC dc = GetDC(child);
        ASSERT_NE(dc, nullptr);
        const HBRUSH green = CreateSolidBrush(kGreen);
        const RECT corner{0, 0, 5, 5};
        FillRect(dc, &corner, green);
        ReleaseDC(child, dc);
        DeleteObject(green);
    });
    worker.join();
    EXPECT_EQ(winx::WindowPixel(child, 2, 2), Pixel(kGreen));
    EXPECT_EQ(winx::WindowPixel(child, 6, 6), Pixel(kBlue));
    DestroyWindow(child);
    std::thread late([child] { EXPECT_EQ(GetDC(child), nullptr); });
    late.join();
}

TEST_P(WindowPaintTest, AWindowRegionAndPrintClientLimitAndRedirectPainting)
{
    // A shape: only its left half is the window's any more.
    SetWindowRgn(m_child->Handle(), CreateRectRgn(0, 0, 15, 30), TRUE);
    PaintGreen();
    InvalidateRect(m_child->Handle(), nullptr, TRUE);
    UpdateWindow(m_child->Handle());
    EXPECT_EQ(winx::WindowPixel(Parent(), 12, 15), Pixel(kBlue));
    if (GetParam()) {  // the shape is all the parent spares
        EXPECT_EQ(winx::WindowPixel(Parent(), 30, 15), Pixel(kGreen));
    }

    // WM_PRINT hands a caller's context to WM_PRINTCLIENT.
    auto surface = std::make_shared<winx::CSurface>(30, 30);
    const HDC dc = winx::MakeSurfaceDc(surface, POINT{0, 0}, winx::CRegion(RECT{0, 0, 30, 30}), nullptr);
    m_child->Clear();
    PrintWindow(m_child->Handle(), dc, 0);
    EXPECT_EQ(m_child->Messages({WM_PRINT, WM_ERASEBKGND, WM_PRINTCLIENT}),
              (std::vector<UINT>{WM_PRINT, WM_ERASEBKGND, WM_PRINTCLIENT}));
    EXPECT_EQ(surface->Pixel(20, 20), Pixel(kBlue));
    winx::FreeSurfaceDc(dc);
}

TEST_P(WindowPaintTest, AWorkerAskingForAContextDuringDestructionDoesNotWait)
{
    // The window's thread waits for a worker while it destroys the window;
    // the worker's GetDC must not wait for the window's thread.
    HDC seen = reinterpret_cast<HDC>(1);
    m_child->SetHandler([&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_DESTROY) {
            std::thread worker([&seen, window] {
                seen = GetDC(window);
                if (seen)
                    ReleaseDC(window, seen);
            });
            worker.join();
        }
        return std::nullopt;
    });
    DestroyWindow(m_child->Handle());
    EXPECT_NE(seen, reinterpret_cast<HDC>(1));
}

TEST_P(WindowPaintTest, AContextMovesByItsOriginAndStaysInItsClip)
{
    const HWND child = m_child->Handle();
    const HDC dc = GetDC(child);
    ASSERT_NE(dc, nullptr);
    SetViewportOrgEx(dc, 5, 5, nullptr);
    EXPECT_EQ(SetPixel(dc, 0, 0, kGreen), kGreen);
    EXPECT_EQ(GetPixel(dc, 0, 0), kGreen);
    EXPECT_EQ(winx::WindowPixel(child, 5, 5), Pixel(kGreen));
    // Outside the child's client area nothing is touched.
    EXPECT_EQ(SetPixel(dc, -20, -20, kGreen), CLR_INVALID);
    EXPECT_EQ(winx::WindowPixel(Parent(), 0, 0), Pixel(kRed));
    RECT box{};
    EXPECT_EQ(IntersectClipRect(dc, 0, 0, 10, 10), SIMPLEREGION);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    const RECT expected{0, 0, 10, 10};
    EXPECT_TRUE(EqualRect(&box, &expected));
    EXPECT_EQ(ExcludeClipRect(dc, 0, 0, 5, 10), SIMPLEREGION);
    EXPECT_EQ(SetPixel(dc, 1, 1, kGreen), CLR_INVALID);
    ReleaseDC(child, dc);
}

INSTANTIATE_TEST_SUITE_P(ClipChildren, WindowPaintTest, ::testing::Bool());

TEST(WindowFrameTest, TheFrameWeDrawShowsWhetherTheWindowIsActive)
{
    CTestWindow framed(CTestWindowClass{u"PaintFramed", 0, GetSysColorBrush(COLOR_WINDOW)});
    ASSERT_NE(framed.Create(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 100), nullptr);
    UpdateWindow(framed.Handle());
    // Client coordinates: the caption lies above the client area.
    const int captionY = -GetSystemMetrics(SM_CYCAPTION) / 2;
    EXPECT_EQ(winx::WindowPixel(framed.Handle(), 50, captionY), Pixel(GetSysColor(COLOR_ACTIVECAPTION)));
    EXPECT_EQ(winx::WindowPixel(framed.Handle(), 50, 50), Pixel(GetSysColor(COLOR_WINDOW)));
    SetActiveWindow(nullptr);
    EXPECT_EQ(winx::WindowPixel(framed.Handle(), 50, captionY), Pixel(GetSysColor(COLOR_INACTIVECAPTION)));
}

TEST(WindowLayeredTest, ALayeredWindowPresentsWithItsOpacity)
{
    CTestWindow layered(CTestWindowClass{u"PaintLayered", 0, GetSysColorBrush(COLOR_WINDOW)});
    ASSERT_NE(layered.Create(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, WS_EX_LAYERED), nullptr);
    EXPECT_TRUE(SetLayeredWindowAttributes(layered.Handle(), 0, 128, LWA_ALPHA));
    BYTE alpha = 0;
    EXPECT_TRUE(GetLayeredWindowAttributes(layered.Handle(), nullptr, &alpha, nullptr));
    EXPECT_EQ(alpha, 128);
    const unsigned before = winx::NullDisplay().PresentCount();
    UpdateWindow(layered.Handle());
    EXPECT_GT(winx::NullDisplay().PresentCount(), before);
}

}  // namespace
