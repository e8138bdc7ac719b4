// The tooltip popover on the null display: its size follows the text and
// the display scale, it shows without taking the activation, paints its
// background colour, and a key press closes it while the object stays.

#include "qbclient/ui/TooltipPopover.h"

#include "platform/GdiBitmap.h"
#include "platform/GdiDc.h"
#include "platform/GdiText.h"
#include "testing/TestWindow.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::CTestWindow;
using coralink::testing::PumpMessages;

constexpr const char16_t* kLongText =
    u"Workspaces gather the notes, notebooks and members of one project in a single place, so that everyone "
    u"who works on it finds the same material and sees what changed since they last looked.";

class TooltipPopoverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(owner.Create(), nullptr); }
    void TearDown() override { DisplayScalePercent = m_savedScale; }

    // The width of one line of text in the popover's font.
    static LONG LineWidth(HWND popover, const CString& text)
    {
        const HDC dc = GetDC(popover);
        const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(popover, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &size);
        SelectObject(dc, previous);
        ReleaseDC(popover, dc);
        return size.cx;
    }

    CTestWindow owner;
    INT m_savedScale = DisplayScalePercent.load();
};

TEST_F(TooltipPopoverTest, AShortTextGivesAPopoverAsWideAsTheTextPlusTheMargins)
{
    CTooltipPopover tooltip(u"Help");
    const RECT anchor{100, 200, 140, 220};
    ASSERT_TRUE(tooltip.Show(owner.Handle(), anchor));
    ASSERT_NE(SendMessageW(tooltip.m_hWnd, WM_GETFONT, 0, 0), 0);

    RECT placed{};
    GetWindowRect(tooltip.m_hWnd, &placed);
    EXPECT_EQ(placed.left, 100);
    EXPECT_EQ(placed.top, 220);
    EXPECT_EQ(placed.right - placed.left, LineWidth(tooltip.m_hWnd, u"Help") + 18);
    EXPECT_TRUE(IsWindowVisible(tooltip.m_hWnd));
    EXPECT_NE(GetActiveWindow(), tooltip.m_hWnd);

    // The margins are 9 pixels on every side, on the tooltip's background.
    const RECT& text = tooltip.GetTextRect();
    EXPECT_EQ(text.left, 9);
    EXPECT_EQ(text.top, 9);
    EXPECT_EQ(text.right, placed.right - placed.left - 9);
    EXPECT_EQ(text.bottom, placed.bottom - placed.top - 9);
    UpdateWindow(tooltip.m_hWnd);
    EXPECT_EQ(winx::WindowPixel(tooltip.m_hWnd, 2, 2) & 0x00FFFFFFu, 0x00F9F9F7u);
}

TEST_F(TooltipPopoverTest, ALongTextWrapsAtThreeHundredPixelsScaled)
{
    CTooltipPopover tooltip(kLongText);
    DisplayScalePercent = 100;
    ASSERT_TRUE(tooltip.Show(owner.Handle(), RECT{0, 0, 10, 10}));
    const SIZE atHundred = tooltip.GetIdealSize();
    EXPECT_LE(atHundred.cx, 300 + 18);
    EXPECT_GT(atHundred.cx, 200 + 18);
    EXPECT_GT(LineWidth(tooltip.m_hWnd, kLongText), 450);  // more than one line even at 150 %

    DisplayScalePercent = 150;
    const SIZE atHundredFifty = tooltip.GetIdealSize();
    EXPECT_LE(atHundredFifty.cx, 450 + 18);
    EXPECT_GT(atHundredFifty.cx, 300 + 18);
    EXPECT_LT(atHundredFifty.cy, atHundred.cy);  // fewer lines
}

TEST_F(TooltipPopoverTest, AKeyPressClosesTheWindowAndTheObjectShowsAgain)
{
    CTooltipPopover tooltip(u"Help");
    ASSERT_TRUE(tooltip.Show(owner.Handle(), RECT{0, 0, 10, 10}));
    const HWND first = tooltip.m_hWnd;
    EXPECT_EQ(SendMessageW(first, WM_SETFOCUS, 0, 0), 0);
    SendMessageW(first, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(IsWindow(first));  // closed from the queue
    PumpMessages();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(tooltip.m_hWnd, nullptr);

    ASSERT_TRUE(tooltip.Show(owner.Handle(), RECT{0, 0, 10, 10}));
    EXPECT_TRUE(IsWindowVisible(tooltip.m_hWnd));
    // Showing again replaces the window.
    const HWND second = tooltip.m_hWnd;
    ASSERT_TRUE(tooltip.Show(owner.Handle(), RECT{0, 0, 10, 10}));
    EXPECT_FALSE(IsWindow(second));
}

}  // namespace
