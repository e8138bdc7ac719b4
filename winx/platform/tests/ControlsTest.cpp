// The system's push button and static text on the null display: what
// clicks and keys tell the parent, and what they paint.
#include "platform/Controls.h"

#include "platform/Display.h"
#include "platform/Error.h"
#include "platform/GdiBitmap.h"
#include "platform/GdiDc.h"
#include "testing/TestWindow.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::CTestWindow;
using coralink::testing::PumpMessages;

LPARAM At(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// A shown parent that records the buttons' notifications and paints its
// statics' background yellow.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_yellow = CreateSolidBrush(RGB(255, 255, 0));
        m_parent = std::make_unique<CTestWindow>([this](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_COMMAND)
                commands.push_back(wParam);
            if (message == WM_CTLCOLORSTATIC)
                return reinterpret_cast<LRESULT>(m_yellow);
            return std::nullopt;
        });
        ASSERT_NE(m_parent->Create(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200), nullptr);
    }
    void TearDown() override
    {
        m_parent.reset();
        DeleteObject(m_yellow);
    }

    HWND Make(LPCWSTR className, DWORD style, int id, const char16_t* text, RECT r)
    {
        return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, m_parent->Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               nullptr, nullptr);
    }

    std::vector<WPARAM> commands;
    std::unique_ptr<CTestWindow> m_parent;
    HBRUSH m_yellow = nullptr;
};

TEST_F(ControlsTest, ButtonsTellTheParentOfClicksOnlyWhenReleasedOverThemAndEnabled)
{
    const HWND save = Make(WC_BUTTON, BS_DEFPUSHBUTTON, 1001, u"&Save As...", RECT{10, 10, 110, 40});
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(GetDlgItem(m_parent->Handle(), 1001), save);
    EXPECT_EQ(GetDlgCtrlID(save), 1001);
    EXPECT_EQ(GetDlgItem(m_parent->Handle(), 1002), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
    const WPARAM clicked = MAKEWPARAM(1001, BN_CLICKED);

    SendMessageW(save, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    EXPECT_EQ(SendMessageW(save, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    SendMessageW(save, WM_LBUTTONUP, 0, At(6, 6));
    EXPECT_EQ(commands, std::vector<WPARAM>{clicked});
    EXPECT_EQ(GetCapture(), nullptr);
    // Pressed, then released outside: no click.
    SendMessageW(save, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    SendMessageW(save, WM_MOUSEMOVE, MK_LBUTTON, At(500, 5));
    EXPECT_EQ(SendMessageW(save, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    SendMessageW(save, WM_LBUTTONUP, 0, At(500, 5));
    EXPECT_EQ(commands.size(), 1u);
    // The space bar, and BM_CLICK.
    SendMessageW(save, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(save, WM_KEYUP, VK_SPACE, 0);
    SendMessageW(save, BM_CLICK, 0, 0);
    EXPECT_EQ(commands.size(), 3u);
    EnableWindow(save, FALSE);
    SendMessageW(save, BM_CLICK, 0, 0);
    EXPECT_EQ(commands.size(), 3u);

    EXPECT_EQ(SendMessageW(save, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    SendMessageW(save, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessageW(save, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    const HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    SendMessageW(save, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(SendMessageW(save, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
}

TEST_F(ControlsTest, ButtonsAndStaticsPaintTheirFaceFrameAndText)
{
    const HWND save = Make(WC_BUTTON, BS_DEFPUSHBUTTON, 1001, u"&Save As...", RECT{10, 10, 110, 40});
    const HWND copy = Make(WC_BUTTON, BS_PUSHBUTTON, 1002, u"&Copy", RECT{120, 10, 220, 40});
    const HWND label = Make(WC_STATIC, SS_LEFT, 1003, u"12 log entries", RECT{10, 60, 200, 80});
    ASSERT_TRUE(save && copy && label);
    UpdateWindow(m_parent->Handle());
    PumpMessages();

    const DWORD frame = winx::PixelFromColor(GetSysColor(COLOR_WINDOWFRAME));
    const DWORD highlight = winx::PixelFromColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    const DWORD face = winx::PixelFromColor(GetSysColor(COLOR_BTNFACE));
    // The default button has the dark outer frame, the other the raised edge.
    EXPECT_EQ(winx::WindowPixel(save, 0, 0), frame);
    EXPECT_EQ(winx::WindowPixel(save, 1, 1), highlight);
    EXPECT_EQ(winx::WindowPixel(copy, 0, 0), highlight);
    EXPECT_EQ(winx::WindowPixel(copy, 3, 3), face);
    EXPECT_EQ(winx::WindowPixel(label, 150, 15), winx::PixelFromColor(RGB(255, 255, 0)));
    // Each shows its text: dark pixels where it lies.
    const auto darkPixels = [](HWND window, RECT area) {
        int dark = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                const DWORD pixel = winx::WindowPixel(window, x, y);
                dark += ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 && (pixel & 0xFF) < 0x60 ? 1 : 0;
            }
        }
        return dark;
    };
    EXPECT_GT(darkPixels(save, RECT{4, 4, 96, 26}), 20);
    EXPECT_GT(darkPixels(label, RECT{0, 0, 120, 20}), 20);
    // The static lets the pointer through to its parent.
    EXPECT_EQ(SendMessageW(label, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    SetDlgItemTextW(m_parent->Handle(), 1003, u"");
    UpdateWindow(m_parent->Handle());
    EXPECT_EQ(darkPixels(label, RECT{0, 0, 120, 20}), 0);
}

TEST_F(ControlsTest, TheDialogKeysMoveTheFocusAndPressTheButtons)
{
    CTestWindow text([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_GETDLGCODE)
            return DLGC_WANTARROWS;
        return std::nullopt;
    });
    const HWND view = text.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 50, 200, 100, m_parent->Handle());
    const HWND save = Make(WC_BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP, 1001, u"&Save", RECT{10, 10, 60, 30});
    const HWND copy = Make(WC_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, 1002, u"&Copy", RECT{70, 10, 120, 30});
    Make(WC_STATIC, SS_LEFT, 1003, u"not a stop", RECT{130, 10, 200, 30});
    SetActiveWindow(m_parent->Handle());
    SetFocus(view);
    const auto key = [&](WPARAM virtualKey) {
        MSG message{GetFocus(), WM_KEYDOWN, virtualKey, 0, 0, {0, 0}};
        return IsDialogMessageW(m_parent->Handle(), &message);
    };
    // Tab goes round the stops in z-order: the text, Save, Copy, the text.
    const HWND expected[] = {save, copy, view};
    for (const HWND next : expected) {
        ASSERT_TRUE(key(VK_TAB));
        EXPECT_EQ(GetFocus(), next);
    }
    EXPECT_EQ(GetNextDlgTabItem(m_parent->Handle(), view, TRUE), copy);
    // Enter: the default button, or the push button that has the focus.
    ASSERT_TRUE(key(VK_RETURN));
    SetFocus(copy);
    ASSERT_TRUE(key(VK_RETURN));
    ASSERT_TRUE(key(VK_ESCAPE));
    EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(1001, BN_CLICKED), MAKEWPARAM(1002, BN_CLICKED),
                                             MAKEWPARAM(IDCANCEL, BN_CLICKED)}));
    // Another window's messages are not the dialog's.
    CTestWindow other;
    MSG elsewhere{other.Create(), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_FALSE(IsDialogMessageW(m_parent->Handle(), &elsewhere));
}

}  // namespace
