// Window placements: the show state and the restored rectangle, in
// workspace coordinates when a task bar lies left of the work area.
#include "platform/Display.h"
#include "platform/Window.h"
#include "testing/TestWindow.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::CTestWindow;

// A 1280 × 1024 monitor whose work area starts 60 pixels in (a task bar at
// the left), for one test.
class CLeftTaskBar {
public:
    CLeftTaskBar()
    {
        winx::NullDisplay().SetMonitors({{RECT{0, 0, 1280, 1024}, RECT{60, 0, 1280, 1024}}});
    }
    ~CLeftTaskBar() { winx::NullDisplay().SetMonitors({}); }
};

bool SameRect(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}

TEST(WindowPlacementTest, TheNormalRectangleIsInWorkspaceCoordinatesAndSurvivesMaximising)
{
    CLeftTaskBar taskBar;
    CTestWindow window;
    const HWND handle = window.Create(WS_OVERLAPPEDWINDOW, 300, 200, 400, 300);
    ASSERT_NE(handle, nullptr);
    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(GetWindowPlacement(handle, &placement));
    EXPECT_EQ(placement.length, sizeof(WINDOWPLACEMENT));
    EXPECT_EQ(placement.showCmd, SW_HIDE);
    EXPECT_TRUE(SameRect(placement.rcNormalPosition, RECT{240, 200, 640, 500}));

    ShowWindow(handle, SW_MAXIMIZE);
    ASSERT_TRUE(GetWindowPlacement(handle, &placement));
    EXPECT_EQ(placement.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(SameRect(placement.rcNormalPosition, RECT{240, 200, 640, 500}));

    // Put back in the normal state at another place, in workspace terms.
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = RECT{0, 10, 500, 410};
    ASSERT_TRUE(SetWindowPlacement(handle, &placement));
    RECT rect{};
    GetWindowRect(handle, &rect);
    EXPECT_TRUE(SameRect(rect, RECT{60, 10, 560, 410}));
    EXPECT_FALSE(GetWindowLongPtrW(handle, GWL_STYLE) & WS_MAXIMIZE);
    ASSERT_TRUE(GetWindowPlacement(handle, &placement));
    EXPECT_EQ(placement.showCmd, SW_SHOWNORMAL);

    placement.length = 40;
    EXPECT_FALSE(SetWindowPlacement(handle, &placement));
    EXPECT_FALSE(GetWindowPlacement(nullptr, &placement));
}

TEST(WindowPlacementTest, ChildrenAndToolWindowsKeepTheirOwnCoordinates)
{
    CLeftTaskBar taskBar;
    CTestWindow tool;
    const HWND handle = tool.Create(WS_POPUP, 300, 200, 100, 100, nullptr, WS_EX_TOOLWINDOW);
    CTestWindow child;
    const HWND inner = child.Create(WS_CHILD, 5, 6, 10, 10, handle);
    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(GetWindowPlacement(handle, &placement));
    EXPECT_TRUE(SameRect(placement.rcNormalPosition, RECT{300, 200, 400, 300}));
    ASSERT_TRUE(GetWindowPlacement(inner, &placement));
    EXPECT_TRUE(SameRect(placement.rcNormalPosition, RECT{5, 6, 15, 16}));
}

}  // namespace
