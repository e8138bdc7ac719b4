// The window tree: where windows are, the sequences of creating, showing,
// moving and destroying them, and the order in which a thread takes its
// messages.
#include "platform/Window.h"

#include "testing/TestWindow.h"
#include "platform/Display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using coralink::testing::CTestWindow;
using coralink::testing::CTestWindowClass;
using coralink::testing::MouseAt;
using coralink::testing::PumpMessages;

// The messages the sequences below speak of.
const std::vector<UINT> kSequenceMessages = {
    WM_NCCREATE,        WM_NCCALCSIZE, WM_CREATE,   WM_SIZE,      WM_MOVE,      WM_SHOWWINDOW,
    WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS,
    WM_DESTROY,         WM_NCDESTROY,  WM_PARENTNOTIFY};

TEST(WindowTreeTest, CreateShowPlaceAndDestroySendTheirSequences)
{
    CTestWindow top(CTestWindowClass{u"TreeTop"});
    CTestWindow child(CTestWindowClass{u"TreeChild"});
    ASSERT_NE(top.Create(WS_POPUP, 10, 20, 200, 100), nullptr);
    EXPECT_EQ(top.Messages(kSequenceMessages),
              (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));

    struct Step {
        const char* what;
        std::function<void()> act;
        CTestWindow* window;
        std::vector<UINT> expected;
    };
    const Step steps[] = {
        {"show", [&] { ShowWindow(top.Handle(), SW_SHOW); }, &top,
         {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}},
        {"visible child", [&] { child.Create(WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, top.Handle()); }, &child,
         {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
          WM_WINDOWPOSCHANGED}},
        {"move and size",
         [&] { SetWindowPos(top.Handle(), nullptr, 30, 40, 300, 150, SWP_NOZORDER | SWP_NOACTIVATE); }, &top,
         {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}},
        {"move only", [&] { MoveWindow(top.Handle(), 35, 45, 300, 150, TRUE); }, &top,
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}},
        {"hide", [&] { ShowWindow(top.Handle(), SW_HIDE); }, &top,
         {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_KILLFOCUS, WM_NCACTIVATE, WM_ACTIVATE}},
        {"show again", [&] { ShowWindow(top.Handle(), SW_SHOW); }, &top,
         {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}},
        {"destroy", [&] { DestroyWindow(top.Handle()); }, &top,
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_KILLFOCUS, WM_NCACTIVATE, WM_ACTIVATE, WM_DESTROY,
          WM_NCDESTROY}},
    };
    for (const Step& step : steps) {
        top.Clear();
        child.Clear();
        step.act();
        EXPECT_EQ(step.window->Messages(kSequenceMessages), step.expected) << step.what;
        if (std::string(step.what) == "visible child") {
            EXPECT_EQ(top.Messages({WM_PARENTNOTIFY}), std::vector<UINT>{WM_PARENTNOTIFY});
        }
        if (std::string(step.what) == "move and size") {
            RECT rect{};
            GetWindowRect(top.Handle(), &rect);
            EXPECT_EQ(rect.left, 30);
            EXPECT_EQ(rect.right, 330);
            const auto size = top.Last(WM_SIZE);
            ASSERT_TRUE(size);
            EXPECT_EQ(size->lParam, MAKELPARAM(300, 150));
            // The child keeps its place in its parent's client area.
            GetWindowRect(child.Handle(), &rect);
            EXPECT_EQ(rect.left, 35);
            EXPECT_EQ(rect.top, 45);
        }
    }
    EXPECT_FALSE(IsWindow(child.Handle()));
}

TEST(WindowTreeTest, FramesZOrderAndPointsFollowTheStyles)
{
    CTestWindow framed(CTestWindowClass{u"TreeFramed"});
    const DWORD style = WS_POPUP | WS_CAPTION | WS_THICKFRAME;
    ASSERT_NE(framed.Create(style, 100, 100, 300, 200), nullptr);
    RECT client{};
    GetClientRect(framed.Handle(), &client);
    RECT adjusted = client;
    AdjustWindowRectEx(&adjusted, style, FALSE, 0);
    EXPECT_EQ(adjusted.right - adjusted.left, 300);
    EXPECT_EQ(adjusted.bottom - adjusted.top, 200);
    POINT origin{0, 0};
    ClientToScreen(framed.Handle(), &origin);
    EXPECT_EQ(origin.x, 100 + GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(origin.y, 100 + GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CYCAPTION));

    // Children: the first made is on top; HWND_TOP and HWND_BOTTOM move them.
    CTestWindow a(CTestWindowClass{u"TreeKid"});
    CTestWindow b(CTestWindowClass{u"TreeKid"});
    a.Create(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, framed.Handle());
    b.Create(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, framed.Handle());
    EXPECT_EQ(GetWindow(framed.Handle(), GW_CHILD), a.Handle());
    EXPECT_EQ(GetWindow(a.Handle(), GW_HWNDNEXT), b.Handle());
    SetWindowPos(b.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(framed.Handle(), GW_CHILD), b.Handle());
    SetWindowPos(b.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(framed.Handle(), GW_CHILD), a.Handle());

    // Hit testing of the frame we draw.
    ShowWindow(framed.Handle(), SW_SHOWNA);
    struct Case {
        POINT screen;
        LRESULT hit;
    };
    const Case cases[] = {
        {{101, 101}, HTTOPLEFT},  {{398, 298}, HTBOTTOMRIGHT}, {{101, 200}, HTLEFT},
        {{250, 110}, HTCAPTION},  {{250, 250}, HTCLIENT},      {{50, 50}, HTNOWHERE},
    };
    // Children out of the way of the client point.
    MoveWindow(a.Handle(), 0, 0, 5, 5, FALSE);
    MoveWindow(b.Handle(), 0, 0, 5, 5, FALSE);
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageW(framed.Handle(), WM_NCHITTEST, 0, MAKELPARAM(c.screen.x, c.screen.y)), c.hit)
            << c.screen.x << "," << c.screen.y;
    EXPECT_EQ(WindowFromPoint(POINT{250, 250}), framed.Handle());
    POINT inChild{102, 102};
    ClientToScreen(framed.Handle(), &inChild);
    inChild.x -= 100;
    inChild.y -= 100;
    EXPECT_EQ(WindowFromPoint(inChild), a.Handle());
}

TEST(WindowTreeTest, AThreadTakesSentPostedQuitInputPaintThenTimers)
{
    CTestWindow window(CTestWindowClass{u"TreeOrder"});
    ASSERT_NE(window.Create(WS_POPUP | WS_VISIBLE, 100, 100, 200, 100), nullptr);
    UpdateWindow(window.Handle());
    PumpMessages();
    window.Clear();

    SetTimer(window.Handle(), 7, USER_TIMER_MINIMUM, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    InvalidateRect(window.Handle(), nullptr, FALSE);
    // Two moves in a row are taken as one, at the last place.
    const INPUT moves[] = {MouseAt(POINT{150, 150}, 0), MouseAt(POINT{160, 150}, 0)};
    SendInput(2, moves, sizeof(INPUT));
    PostQuitMessage(3);
    PostMessageW(window.Handle(), WM_USER + 1, 0, 0);
    // Another thread sends while all that waits; the send is answered
    // before anything is taken.
    std::atomic<bool> sending{false};
    std::thread sender([&] {
        sending = true;
        SendMessageW(window.Handle(), WM_USER + 2, 0, 0);
    });
    while (!sending)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::vector<UINT> taken;
    MSG msg;
    while (taken.size() < 5 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        taken.push_back(msg.message);
        if (msg.message == WM_MOUSEMOVE) {
            EXPECT_EQ(msg.lParam, MAKELPARAM(60, 50));
        }
        if (msg.message != WM_QUIT)
            DispatchMessageW(&msg);
    }
    sender.join();
    EXPECT_EQ(taken, (std::vector<UINT>{WM_USER + 1, WM_QUIT, WM_MOUSEMOVE, WM_PAINT, WM_TIMER}));
    EXPECT_EQ(window.Messages({WM_USER + 2, WM_USER + 1}), (std::vector<UINT>{WM_USER + 2, WM_USER + 1}));
    KillTimer(window.Handle(), 7);
}

TEST(WindowTreeTest, MaximizingFillsTheWorkAreaAndRestoringGoesBack)
{
    winx::NullDisplay().SetMonitors({{{0, 0, 1280, 1024}, {0, 0, 1280, 984}}});
    CTestWindow sizable(CTestWindowClass{u"TreeSizable"});
    ASSERT_NE(sizable.Create(WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 10, 10, 300, 200), nullptr);
    ShowWindow(sizable.Handle(), SW_MAXIMIZE);
    RECT rect{};
    GetWindowRect(sizable.Handle(), &rect);
    EXPECT_EQ(rect.right, 1280);
    EXPECT_EQ(rect.bottom, 984);
    const auto size = sizable.Last(WM_SIZE);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->wParam, SIZE_MAXIMIZED);
    ShowWindow(sizable.Handle(), SW_RESTORE);
    GetWindowRect(sizable.Handle(), &rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right, 310);

    // A window the user can size keeps its minimum tracking size.
    MoveWindow(sizable.Handle(), 10, 10, 5, 5, TRUE);
    GetWindowRect(sizable.Handle(), &rect);
    EXPECT_EQ(rect.right - rect.left, GetSystemMetrics(SM_CXMIN));
    EXPECT_EQ(rect.bottom - rect.top, GetSystemMetrics(SM_CYMIN));
    winx::NullDisplay().SetMonitors({});
}

TEST(WindowTreeTest, TheNullDisplayHasOneMonitorTestsMayChange)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    MONITORINFO info{sizeof info, {}, {}, 0};
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL), &info));
    EXPECT_EQ(info.rcWork.right, 1280);
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(MonitorFromPoint(POINT{-10, 10}, MONITOR_DEFAULTTONULL), nullptr);

    winx::NullDisplay().SetMonitors(
        {{{0, 0, 1280, 1024}, {0, 0, 1280, 984}}, {{1280, 0, 2560, 1024}, {1280, 0, 2560, 1024}}});
    const RECT across{1200, 10, 1500, 100};
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromRect(&across, MONITOR_DEFAULTTONULL), &info));
    EXPECT_EQ(info.rcMonitor.left, 1280);  // the monitor it overlaps most
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    winx::NullDisplay().SetMonitors({});
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
}

}  // namespace
