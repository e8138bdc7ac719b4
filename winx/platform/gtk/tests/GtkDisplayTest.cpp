// The screen display under an X server of the test's own (Xvfb, no window
// manager): what a window paints is what X shows, and xdotool's pointer and
// keys reach window procedures as the window core's messages.
#include "platform/gtk/GtkDisplay.h"
#include "platform/gtk/ScreenMenu.h"

#include "platform/Clipboard.h"
#include "platform/GdiBitmap.h"
#include "platform/Menu.h"
#include "platform/GdiDc.h"
#include "platform/GdiRegion.h"
#include "platform/GdiText.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

#include "testing/ChildProcess.h"
#include "testing/TestWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using coralink::testing::ChildRole;
using coralink::testing::CTestWindow;
using coralink::testing::CTestWindowClass;
using coralink::testing::PumpMessages;
using coralink::testing::WaitForChild;

namespace {

constexpr auto kBound = std::chrono::seconds(20);

// Runs the thread's messages (and so the screen's events) until the
// condition holds or the bound passes.
template <class Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds limit = kBound)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        PumpMessages();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        winx::WaitForThreadMessage(10);
    }
}

// Runs xdotool with the arguments, answering the thread's messages while it
// runs; its exit status.
int RunXdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return WaitForChild(
        pid,
        [] {
            PumpMessages();
            winx::WaitForThreadMessage(5);
        },
        kBound);
}

std::string Number(long value)
{
    return std::to_string(value);
}

// What X shows of a screen rectangle, 0xRRGGBB per pixel, row by row.
std::vector<DWORD> CaptureScreen(const RECT& area)
{
    std::vector<DWORD> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return pixels;
    XImage* image = XGetImage(display, DefaultRootWindow(display), area.left, area.top,
                              static_cast<unsigned>(area.right - area.left),
                              static_cast<unsigned>(area.bottom - area.top), AllPlanes, ZPixmap);
    if (image) {
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x)
                pixels.push_back(static_cast<DWORD>(XGetPixel(image, x, y)) & 0xFFFFFF);
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

// The window's pixels as its backing store holds them, 0xRRGGBB.
std::vector<DWORD> BackingStore(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    std::vector<DWORD> pixels;
    const HDC dc = GetWindowDC(window);
    for (int y = 0; y < rect.bottom - rect.top; ++y) {
        for (int x = 0; x < rect.right - rect.left; ++x) {
            const COLORREF color = GetPixel(dc, x, y);
            pixels.push_back((static_cast<DWORD>(GetRValue(color)) << 16) |
                             (static_cast<DWORD>(GetGValue(color)) << 8) | GetBValue(color));
        }
    }
    ReleaseDC(window, dc);
    return pixels;
}

size_t DifferingPixels(const std::vector<DWORD>& a, const std::vector<DWORD>& b)
{
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    return differing;
}

// Paints its client area in one colour, with a frame and a line of text
// when asked.
struct CPainting {
    COLORREF fill;
    bool frame = false;
    const char16_t* text = nullptr;
};

std::optional<LRESULT> Paint(HWND window, UINT message, const CPainting& painting)
{
    if (message != WM_PAINT)
        return std::nullopt;
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    const HBRUSH brush = CreateSolidBrush(painting.fill);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    if (painting.frame) {
        const HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FrameRect(dc, &client, black);
        DeleteObject(black);
        const HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 128, 0));
        const HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 2, client.bottom - 3, nullptr);
        LineTo(dc, client.right - 2, 2);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    if (painting.text) {
        SetBkColor(dc, painting.fill);
        SetTextColor(dc, RGB(0, 0, 0));
        const HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        const std::u16string text(painting.text);
        TextOutW(dc, 4, 4, text.c_str(), static_cast<int>(text.size()));
        SelectObject(dc, old);
    }
    EndPaint(window, &paint);
    return 0;
}

CTestWindow::Handler Painter(CPainting painting)
{
    return [painting](HWND window, UINT message, WPARAM, LPARAM) { return Paint(window, message, painting); };
}

RECT ScreenRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Where X has the window's top-left corner.
POINT XWindowOrigin(winx::CGtkDisplay& display, HWND window)
{
    GtkWidget* widget = display.TopLevelWidget(window);
    if (!widget || !gtk_widget_get_window(widget))
        return POINT{-1, -1};
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    return POINT{x, y};
}

class GtkDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* reason = std::getenv("CORALINK_NO_DISPLAY"))
            GTEST_SKIP() << "display test skipped: " << reason;
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "display test skipped: DISPLAY is not set (ctest runs it in an Xvfb of its own)";
        m_display = winx::CGtkDisplay::Start(true);
        ASSERT_NE(m_display, nullptr) << "GTK could not open DISPLAY " << display;
    }

    // A shown top-level window without a frame (client area = window).
    HWND ShowTopLevel(CTestWindow& window, RECT rect)
    {
        const HWND handle = window.Create(WS_POPUP | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                                          rect.bottom - rect.top);
        UpdateWindow(handle);
        return handle;
    }

    // Waits until X shows the window as its backing store holds it.
    bool ShownAsPainted(HWND window)
    {
        return PumpUntil([&] { return DifferingPixels(CaptureScreen(ScreenRect(window)), BackingStore(window)) == 0; });
    }

    winx::CGtkDisplay* m_display = nullptr;
};

TEST_F(GtkDisplayTest, PaintedWindowOnScreenEqualsItsBackingStorePixelForPixel)
{
    CTestWindow top(Painter({RGB(200, 200, 200)}));
    CTestWindow red(Painter({RGB(220, 30, 30)}));
    CTestWindow framed(Painter({RGB(30, 60, 220), true}));
    CTestWindow text(Painter({RGB(255, 255, 255), false, u"Coralink \u00e9t\u00e9"}));
    const HWND window = top.Create(WS_POPUP, 120, 90, 320, 200);
    red.Create(WS_CHILD | WS_VISIBLE, 10, 10, 80, 60, window);
    framed.Create(WS_CHILD | WS_VISIBLE, 100, 10, 90, 70, window);
    text.Create(WS_CHILD | WS_VISIBLE, 10, 100, 220, 30, window);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);

    ASSERT_TRUE(ShownAsPainted(window));
    const std::vector<DWORD> screen = CaptureScreen(ScreenRect(window));
    const std::vector<DWORD> store = BackingStore(window);
    EXPECT_EQ(screen.size(), 320u * 200u);
    EXPECT_EQ(DifferingPixels(screen, store), 0u);
    // The children really are there: the red fill and the blue one.
    EXPECT_EQ(store[30 * 320 + 40], 0xDC1E1Eu);
    EXPECT_EQ(store[40 * 320 + 150], 0x1E3CDCu);
    // The text left dark pixels on white.
    size_t dark = 0;
    for (int y = 104; y < 125; ++y) {
        for (int x = 14; x < 200; ++x)
            dark += (store[y * 320 + x] & 0xFF) < 0x80 ? 1 : 0;
    }
    EXPECT_GT(dark, 20u);
}

TEST_F(GtkDisplayTest, WindowsShowAsTheKindTheirStylesAskForAndTheScreenGivesTheMetrics)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);

    CTestWindow ownerWindow(Painter({RGB(0, 0, 0)}));
    const HWND owner = ShowTopLevel(ownerWindow, RECT{0, 0, 100, 100});
    struct Case {
        DWORD style;
        DWORD exStyle;
        GtkWindowType type;
        GdkWindowTypeHint hint;
        bool offTaskbar;
    };
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, 0, GTK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_NORMAL, false},
        {WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, GTK_WINDOW_POPUP, GDK_WINDOW_TYPE_HINT_NORMAL, false},  // menus
        {WS_POPUP, WS_EX_NOACTIVATE, GTK_WINDOW_POPUP, GDK_WINDOW_TYPE_HINT_NORMAL, false},  // tooltips
        {WS_POPUP, WS_EX_TOOLWINDOW, GTK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_UTILITY, true},  // typing pop-ups
    };
    for (const Case& c : cases) {
        CTestWindow window(Painter({RGB(9, 9, 9)}));
        const HWND handle = window.Create(c.style | WS_VISIBLE, 200, 200, 150, 100, owner, c.exStyle);
        PumpUntil([&] { return m_display->TopLevelWidget(handle) != nullptr; });
        GtkWidget* widget = m_display->TopLevelWidget(handle);
        ASSERT_NE(widget, nullptr) << c.style << " " << c.exStyle;
        GtkWindow* gtkWindow = GTK_WINDOW(widget);
        EXPECT_EQ(gtk_window_get_window_type(gtkWindow), c.type) << c.exStyle;
        EXPECT_EQ(gtk_window_get_type_hint(gtkWindow), c.hint) << c.exStyle;
        EXPECT_EQ(gtk_window_get_skip_taskbar_hint(gtkWindow) != FALSE, c.offTaskbar) << c.exStyle;
        EXPECT_FALSE(gtk_window_get_decorated(gtkWindow));
        EXPECT_EQ(gtk_window_get_transient_for(gtkWindow), GTK_WINDOW(m_display->TopLevelWidget(owner)))
            << "an owned window is transient for its owner";
    }
}

TEST_F(GtkDisplayTest, XdotoolClickReachesTheChildAtItsClientCoordinates)
{
    CTestWindow top(Painter({RGB(240, 240, 240)}));
    CTestWindow child(Painter({RGB(0, 160, 0)}));
    const HWND window = ShowTopLevel(top, RECT{200, 150, 500, 350});
    const HWND button = child.Create(WS_CHILD | WS_VISIBLE, 40, 30, 100, 60, window);
    UpdateWindow(window);
    ASSERT_TRUE(ShownAsPainted(window));

    const POINT client{25, 17};
    ASSERT_EQ(RunXdotool({"mousemove", Number(200 + 40 + client.x), Number(150 + 30 + client.y), "click", "1"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return child.Received(WM_LBUTTONUP); }));

    std::vector<coralink::testing::CRecordedMessage> presses;
    for (const auto& recorded : child.Recorded()) {
        if (recorded.message == WM_LBUTTONDOWN || recorded.message == WM_LBUTTONUP)
            presses.push_back(recorded);
    }
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(presses[1].message, WM_LBUTTONUP);
    for (const auto& press : presses) {
        EXPECT_EQ(press.window, button);
        EXPECT_EQ(static_cast<SHORT>(LOWORD(press.lParam)), client.x);
        EXPECT_EQ(static_cast<SHORT>(HIWORD(press.lParam)), client.y);
    }
}

TEST_F(GtkDisplayTest, TypedTextArrivesAsCharactersEachOnceInOrder)
{
    CTestWindow top(Painter({RGB(255, 255, 255)}));
    const HWND window = ShowTopLevel(top, RECT{100, 100, 400, 250});
    ASSERT_EQ(GetActiveWindow(), window);
    ASSERT_TRUE(PumpUntil([&] {
        GtkWidget* widget = m_display->TopLevelWidget(window);
        return widget && gtk_window_has_toplevel_focus(GTK_WINDOW(widget));
    })) << "the display gives the X input focus to the activated window";

    ASSERT_EQ(RunXdotool({"type", "--delay", "30", "Ab \xC3\xA9"}), 0);
    std::u16string typed;
    ASSERT_TRUE(PumpUntil([&] {
        typed.clear();
        for (const auto& recorded : top.Recorded()) {
            if (recorded.message == WM_CHAR)
                typed += static_cast<char16_t>(recorded.wParam);
        }
        return typed.size() >= 4;
    }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));  // nothing more may come
    typed.clear();
    for (const auto& recorded : top.Recorded()) {
        if (recorded.message == WM_CHAR)
            typed += static_cast<char16_t>(recorded.wParam);
    }
    EXPECT_EQ(typed, u"Ab \u00e9");
}

TEST_F(GtkDisplayTest, FocusTheScreenGivesAWindowMakesItActiveAndItsKeysComeThere)
{
    CTestWindow first(Painter({RGB(255, 255, 255)}));
    CTestWindow second(Painter({RGB(200, 255, 200)}));
    const HWND firstWindow = ShowTopLevel(first, RECT{100, 100, 300, 200});
    const HWND secondWindow = ShowTopLevel(second, RECT{400, 100, 600, 200});
    const auto hasFocus = [&](HWND window) {
        GtkWidget* widget = m_display->TopLevelWidget(window);
        return widget && gtk_window_has_toplevel_focus(GTK_WINDOW(widget));
    };
    ASSERT_TRUE(PumpUntil([&] { return hasFocus(secondWindow); }));
    ASSERT_EQ(GetActiveWindow(), secondWindow);

    // Another program (a window manager, say) gives the first window the
    // focus.
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(m_display->TopLevelWidget(firstWindow)));
    ASSERT_EQ(RunXdotool({"windowfocus", Number(static_cast<long>(xid))}), 0);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == firstWindow; }));
    EXPECT_TRUE(hasFocus(firstWindow));

    ASSERT_EQ(RunXdotool({"type", "x"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return first.Received(WM_CHAR); }));
    EXPECT_FALSE(second.Received(WM_CHAR));
}

TEST_F(GtkDisplayTest, KeysTheInputMethodComposesComeAsProcessKeysAndTheirTextOnce)
{
    CTestWindow top(Painter({RGB(255, 255, 255)}));
    const HWND window = ShowTopLevel(top, RECT{100, 100, 400, 250});
    ASSERT_TRUE(PumpUntil([&] {
        GtkWidget* widget = m_display->TopLevelWidget(window);
        return widget && gtk_window_has_toplevel_focus(GTK_WINDOW(widget));
    }));

    // GTK's own input method composes a dead acute and an e into é.
    ASSERT_EQ(RunXdotool({"key", "--delay", "30", "dead_acute", "e"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return top.Received(WM_CHAR); }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    std::u16string typed;
    size_t processKeys = 0;
    for (const auto& recorded : top.Recorded()) {
        if (recorded.message == WM_CHAR)
            typed += static_cast<char16_t>(recorded.wParam);
        if (recorded.message == WM_KEYDOWN && recorded.wParam == VK_PROCESSKEY)
            ++processKeys;
    }
    EXPECT_EQ(typed, u"\u00e9");
    EXPECT_EQ(processKeys, 2u);
    // The composition opens after the first key, shows, and closes before
    // its text comes.
    const std::vector<UINT> order =
        top.Messages({WM_KEYDOWN, WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_CHAR});
    const auto at = [&](UINT message) { return std::find(order.begin(), order.end(), message) - order.begin(); };
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(order.front(), WM_KEYDOWN);
    EXPECT_LT(at(WM_IME_STARTCOMPOSITION), at(WM_IME_COMPOSITION));
    EXPECT_LT(at(WM_IME_COMPOSITION), at(WM_IME_ENDCOMPOSITION));
    EXPECT_LT(at(WM_IME_ENDCOMPOSITION), at(WM_CHAR));
}

TEST_F(GtkDisplayTest, DraggingTheCaptionAreaMovesTheXWindowByTheDragDistance)
{
    CTestWindow top([](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_NCHITTEST)
            return HTCAPTION;
        return Paint(window, message, CPainting{RGB(90, 90, 160)});
    });
    const HWND window = ShowTopLevel(top, RECT{300, 200, 500, 320});
    ASSERT_TRUE(ShownAsPainted(window));
    ASSERT_TRUE(PumpUntil([&] { return XWindowOrigin(*m_display, window).x == 300; }));

    ASSERT_EQ(RunXdotool({"mousemove", "350", "230", "mousedown", "1", "mousemove", "380", "250", "mousemove",
                          "410", "270", "mouseup", "1"}),
              0);
    ASSERT_TRUE(PumpUntil([&] { return ScreenRect(window).left == 360 && !GetCapture(); }));
    EXPECT_EQ(ScreenRect(window).top, 240);
    EXPECT_TRUE(PumpUntil([&] {
        const POINT origin = XWindowOrigin(*m_display, window);
        return origin.x == 360 && origin.y == 240;
    }));
}

TEST_F(GtkDisplayTest, SecondThreadsWindowRepaintsAndTakesAClickWhileTheUiThreadWaits)
{
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE clicked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> workerWindow{nullptr};
    std::atomic<DWORD> workerThread{0};
    std::thread worker([&] {
        CTestWindow window([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_LBUTTONUP)
                SetEvent(clicked);
            return Paint(hwnd, message, CPainting{RGB(250, 180, 0)});
        });
        const HWND handle = window.Create(WS_POPUP | WS_VISIBLE, 600, 500, 160, 100);
        UpdateWindow(handle);
        workerWindow = handle;
        workerThread = GetCurrentThreadId();
        SetEvent(ready);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    });

    // The user-interface thread only waits on kernel objects from here on.
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    const HWND window = workerWindow;
    const RECT rect{600, 500, 760, 600};
    bool painted = false;
    for (int i = 0; i < 500 && !painted; ++i) {
        WaitForSingleObject(never, 20);
        const std::vector<DWORD> screen = CaptureScreen(rect);
        painted = !screen.empty() && screen[50 * 160 + 80] == 0xFAB400;
    }
    EXPECT_TRUE(painted) << "the worker's window is presented while the user-interface thread waits";

    pid_t pid = 0;
    std::string x = "650";
    std::string y = "540";
    char* argv[] = {const_cast<char*>("xdotool"), const_cast<char*>("mousemove"), x.data(), y.data(),
                    const_cast<char*>("click"), const_cast<char*>("1"), nullptr};
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv, environ), 0);
    EXPECT_EQ(WaitForSingleObject(clicked, 20000), WAIT_OBJECT_0);
    int status = 0;
    waitpid(pid, &status, 0);

    PostThreadMessageW(workerThread, WM_QUIT, 0, 0);
    worker.join();
    EXPECT_TRUE(IsWindow(window) == FALSE);
    CloseHandle(ready);
    CloseHandle(clicked);
    CloseHandle(never);
}

TEST_F(GtkDisplayTest, SecondClickSoonAfterBecomesADoubleClickAndTheWheelTurnsInNotches)
{
    CTestWindow top(CTestWindowClass{u"CoralinkDoubleClickWindow", CS_DBLCLKS}, Painter({RGB(200, 220, 240)}));
    const HWND window = ShowTopLevel(top, RECT{400, 300, 600, 420});
    ASSERT_TRUE(ShownAsPainted(window));

    ASSERT_EQ(RunXdotool({"mousemove", "450", "350", "click", "--repeat", "2", "--delay", "60", "1"}), 0);
    EXPECT_TRUE(PumpUntil([&] { return top.Received(WM_LBUTTONDBLCLK); }))
        << "two presses within the screen's double-click time";

    ASSERT_EQ(RunXdotool({"click", "4", "click", "4", "click", "5"}), 0);
    int turned = 0;
    ASSERT_TRUE(PumpUntil([&] {
        turned = 0;
        for (const auto& recorded : top.Recorded()) {
            if (recorded.message == WM_MOUSEWHEEL)
                turned += static_cast<SHORT>(HIWORD(static_cast<DWORD>(recorded.wParam)));
        }
        return top.Messages({WM_MOUSEWHEEL}).size() >= 3;
    }));
    EXPECT_EQ(turned, WHEEL_DELTA) << "two notches up and one down";
}

TEST_F(GtkDisplayTest, WindowRegionShapesTheXWindow)
{
    CTestWindow top(Painter({RGB(1, 2, 3)}));
    const HWND window = top.Create(WS_POPUP, 200, 600, 200, 100);
    SetWindowRgn(window, CreateRectRgn(0, 0, 100, 100), FALSE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    const auto windowColourAt = [](POINT screen) {
        const std::vector<DWORD> pixel = CaptureScreen(RECT{screen.x, screen.y, screen.x + 1, screen.y + 1});
        return !pixel.empty() && pixel[0] == 0x010203;
    };
    EXPECT_TRUE(PumpUntil([&] { return windowColourAt(POINT{250, 650}); }));
    EXPECT_FALSE(windowColourAt(POINT{350, 650})) << "outside the region the screen shows what is below";
}

TEST_F(GtkDisplayTest, WindowWithTheCaptureGetsThePointerOutsideItself)
{
    CTestWindow top(Painter({RGB(10, 120, 120)}));
    const HWND window = ShowTopLevel(top, RECT{100, 100, 300, 200});
    ASSERT_TRUE(ShownAsPainted(window));
    SetCapture(window);
    ASSERT_EQ(RunXdotool({"mousemove", "700", "650"}), 0);
    ASSERT_TRUE(PumpUntil([&] {
        const auto move = top.Last(WM_MOUSEMOVE);
        return move && static_cast<SHORT>(LOWORD(move->lParam)) == 600;
    })) << "the pointer grab brings moves over the bare screen";
    EXPECT_EQ(static_cast<SHORT>(HIWORD(top.Last(WM_MOUSEMOVE)->lParam)), 550);

    ReleaseCapture();
    top.Clear();
    ASSERT_EQ(RunXdotool({"mousemove", "720", "660"}), 0);
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(top.Received(WM_MOUSEMOVE)) << "without the capture, moves elsewhere are not the window's";
}

TEST_F(GtkDisplayTest, ForeignWidgetFollowsItsChildWindow)
{
    CTestWindow top(Painter({RGB(255, 255, 255)}));
    CTestWindow host;
    const HWND window = ShowTopLevel(top, RECT{50, 50, 450, 350});
    const HWND child = host.Create(WS_CHILD | WS_VISIBLE, 20, 30, 100, 50, window);
    ASSERT_TRUE(ShownAsPainted(window));

    // A widget that paints itself magenta, as a web view paints its page.
    GtkWidget* widget = gtk_drawing_area_new();
    g_signal_connect(widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                         cairo_set_source_rgb(cr, 1, 0, 1);
                         cairo_paint(cr);
                         return TRUE;
                     }),
                     nullptr);
    m_display->AttachForeignWidget(child, widget);
    const auto magentaAt = [](POINT screen) {
        const std::vector<DWORD> pixel = CaptureScreen(RECT{screen.x, screen.y, screen.x + 1, screen.y + 1});
        return !pixel.empty() && pixel[0] == 0xFF00FF;
    };
    EXPECT_TRUE(PumpUntil([&] { return magentaAt(POINT{50 + 20 + 50, 50 + 30 + 25}); }));
    EXPECT_FALSE(magentaAt(POINT{50 + 200, 50 + 200}));

    MoveWindow(child, 200, 180, 100, 50, TRUE);
    EXPECT_TRUE(PumpUntil([&] {
        return magentaAt(POINT{50 + 200 + 50, 50 + 180 + 25}) && !magentaAt(POINT{50 + 20 + 50, 50 + 30 + 25});
    }));
    ShowWindow(child, SW_HIDE);
    EXPECT_TRUE(PumpUntil([&] { return !magentaAt(POINT{50 + 200 + 50, 50 + 180 + 25}); }));
}

// ---- The clipboard between two processes on one screen ------------------------

constexpr char16_t kCopiedText[] = u"Copied: caf\u00e9 \u2713";
constexpr char16_t kPrivateFormat[] = u"Coralink Test Clip";
const std::vector<BYTE> kPrivateBytes{0, 1, 2, 250, 0, 7};

// A 3 x 2 picture, top row first, as 0xAARRGGBB.
const std::vector<DWORD> kPicture{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80102030, 0xFFFFFFFF, 0xFF000000};

std::vector<BYTE> DibOfPicture()
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 3;
    header.biHeight = 2;  // bottom row first
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    std::vector<BYTE> bytes(sizeof header + kPicture.size() * 4);
    std::memcpy(bytes.data(), &header, sizeof header);
    for (int y = 0; y < 2; ++y)
        std::memcpy(bytes.data() + sizeof header + (1 - y) * 12, kPicture.data() + y * 3, 12);
    return bytes;
}

// The picture a 32-bit DIB holds, top row first.
std::vector<DWORD> PictureOfDib(const BYTE* bytes, size_t size)
{
    BITMAPINFOHEADER header{};
    if (size < sizeof header)
        return {};
    std::memcpy(&header, bytes, sizeof header);
    if (header.biBitCount != 32 || header.biWidth <= 0 || header.biHeight == 0)
        return {};
    const size_t width = static_cast<size_t>(header.biWidth);
    const size_t height = static_cast<size_t>(std::abs(header.biHeight));
    if (size < header.biSize + width * height * 4)
        return {};
    std::vector<DWORD> picture(width * height);
    for (size_t y = 0; y < height; ++y) {
        const size_t row = header.biHeight > 0 ? height - 1 - y : y;
        std::memcpy(picture.data() + y * width, bytes + header.biSize + row * width * 4, width * 4);
    }
    return picture;
}

void PutOnClipboard(UINT format, const void* bytes, size_t size)
{
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    ASSERT_NE(SetClipboardData(format, block), nullptr);
}

std::vector<BYTE> ClipboardBytes(UINT format)
{
    const HANDLE data = GetClipboardData(format);
    if (!data)
        return {};
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(data));
    std::vector<BYTE> copy(bytes, bytes + GlobalSize(data));
    GlobalUnlock(data);
    return copy;
}

TEST_F(GtkDisplayTest, TextAndAPictureCopiedHereAreReadInAnotherProcessOnTheSameScreen)
{
    const UINT privateFormat = RegisterClipboardFormatW(kPrivateFormat);
    const UINT htmlFormat = RegisterClipboardFormatW(u"HTML Format");
    if (ChildRole() == "reader") {
        ASSERT_TRUE(OpenClipboard(nullptr));
        const std::vector<BYTE> text = ClipboardBytes(CF_UNICODETEXT);
        const std::u16string expected(kCopiedText);
        ASSERT_EQ(text.size() % 2, 0u);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.data())), expected);
        const std::vector<BYTE> dib = ClipboardBytes(CF_DIB);
        EXPECT_EQ(PictureOfDib(dib.data(), dib.size()), kPicture);
        EXPECT_EQ(ClipboardBytes(privateFormat), kPrivateBytes);
        const std::vector<BYTE> html = ClipboardBytes(htmlFormat);
        const std::string htmlText(html.begin(), html.end());
        EXPECT_NE(htmlText.find("StartFragment:"), std::string::npos);
        EXPECT_NE(htmlText.find("<b>bold</b> words"), std::string::npos);
        EXPECT_EQ(GetClipboardOwner(), nullptr) << "the content came from another program";
        EXPECT_TRUE(CloseClipboard());
        return;
    }

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const std::u16string text(kCopiedText);
    PutOnClipboard(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    const std::vector<BYTE> dib = DibOfPicture();
    PutOnClipboard(CF_DIB, dib.data(), dib.size());
    PutOnClipboard(privateFormat, kPrivateBytes.data(), kPrivateBytes.size());
    const std::string html = "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000148\r\n"
                             "StartFragment:0000000117\r\nEndFragment:0000000134\r\n"
                             "<html><body><b>bold</b> words</body></html>";
    PutOnClipboard(htmlFormat, html.c_str(), html.size() + 1);
    ASSERT_TRUE(CloseClipboard());

    // This process serves the other one's reads while it waits.
    const pid_t reader = coralink::testing::SpawnThisProgram(
        coralink::testing::CurrentTestName(), {std::string(coralink::testing::kChildRoleVariable) + "=reader"});
    ASSERT_NE(reader, 0);
    EXPECT_EQ(WaitForChild(
                  reader,
                  [] {
                      PumpMessages();
                      winx::WaitForThreadMessage(5);
                  },
                  std::chrono::seconds(60)),
              0);
}

}  // namespace


namespace {

// The window GTK shows a tracked popup menu in, once it is mapped.
GtkWidget* ShownMenuWindow()
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
        GtkWidget* window = GTK_WIDGET(at->data);
        if (gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_POPUP && gtk_widget_get_mapped(window) &&
            GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(window))))
            found = window;
    }
    g_list_free(windows);
    return found;
}

// The screen point at the middle of the menu's item at `position`.
POINT MenuItemCentre(GtkWidget* menuWindow, int position)
{
    GList* items = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(menuWindow))));
    GtkWidget* item = GTK_WIDGET(g_list_nth_data(items, static_cast<guint>(position)));
    g_list_free(items);
    GtkAllocation allocation{};
    gtk_widget_get_allocation(item, &allocation);
    gint x = 0;
    gint y = 0;
    gtk_widget_translate_coordinates(item, menuWindow, allocation.width / 2, allocation.height / 2, &x, &y);
    gint originX = 0;
    gint originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(menuWindow), &originX, &originY);
    return POINT{originX + x, originY + y};
}

// Starts xdotool without waiting for it (the caller is inside a menu's loop).
pid_t StartXdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Open, a separator, Disabled (grayed), Close.
HMENU ScreenSampleMenu()
{
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 101, u"&Open\tCtrl+O");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 102, u"&Disabled");
    AppendMenuW(menu, MF_STRING, 103, u"&Close");
    return menu;
}

constexpr UINT_PTR kMenuDriverTimer = 7;

// An owner that, once the menu shows, notes where and hands it the input
// `drive` makes of the shown menu window.
struct CMenuDriver {
    using Drive = std::function<std::vector<std::string>(GtkWidget*)>;
    explicit CMenuDriver(Drive first) : drive(std::move(first)) {}

    Drive drive;
    POINT menuOrigin{-1, -1};
    pid_t xdotool = -1;
    std::vector<WPARAM> commands;

    CTestWindow::Handler Handler()
    {
        return [this](HWND window, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_COMMAND)
                commands.push_back(wParam);
            if (message != WM_TIMER || wParam != kMenuDriverTimer)
                return std::nullopt;
            GtkWidget* shown = ShownMenuWindow();
            if (!shown)
                return 0;
            KillTimer(window, kMenuDriverTimer);
            gint x = 0;
            gint y = 0;
            gdk_window_get_origin(gtk_widget_get_window(shown), &x, &y);
            menuOrigin = POINT{x, y};
            xdotool = StartXdotool(drive(shown));
            return 0;
        };
    }

    int Finish() { return xdotool > 0 ? WaitForChild(xdotool, [] { PumpMessages(); }, kBound) : -1; }
};

}  // namespace

TEST_F(GtkDisplayTest, PopupMenuShowsAtThePointAndKeysChooseOnlyEnabledCommands)
{
    CMenuDriver driver([](GtkWidget*) { return std::vector<std::string>{"key", "Down", "Down", "Return"}; });
    CTestWindow owner(driver.Handler());
    const HWND window = ShowTopLevel(owner, RECT{100, 100, 400, 300});
    ASSERT_TRUE(ShownAsPainted(window));
    const HMENU menu = ScreenSampleMenu();
    SetTimer(window, kMenuDriverTimer, 50, nullptr);
    // Down goes to Open, then past the separator and the grayed item.
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 420, 310, window, nullptr), 103);
    EXPECT_EQ(driver.Finish(), 0);
    EXPECT_EQ(driver.menuOrigin.x, 420);
    EXPECT_EQ(driver.menuOrigin.y, 310);
    EXPECT_EQ(ShownMenuWindow(), nullptr);
    DestroyMenu(menu);
}

TEST_F(GtkDisplayTest, ClickedMenuCommandIsPostedToTheOwnerAndEscapeDismisses)
{
    CMenuDriver driver([](GtkWidget* shown) {
        const POINT open = MenuItemCentre(shown, 0);
        return std::vector<std::string>{"mousemove", Number(open.x), Number(open.y), "click", "1"};
    });
    CTestWindow owner(driver.Handler());
    const HWND window = ShowTopLevel(owner, RECT{100, 100, 400, 300});
    ASSERT_TRUE(ShownAsPainted(window));
    const HMENU menu = ScreenSampleMenu();
    SetTimer(window, kMenuDriverTimer, 50, nullptr);
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_LEFTBUTTON, 150, 150, window, nullptr), TRUE);
    EXPECT_EQ(driver.Finish(), 0);
    EXPECT_TRUE(PumpUntil([&] { return !driver.commands.empty(); }));
    EXPECT_EQ(driver.commands, std::vector<WPARAM>{101});

    driver.drive = [](GtkWidget*) { return std::vector<std::string>{"key", "Escape"}; };
    driver.xdotool = -1;
    SetTimer(window, kMenuDriverTimer, 50, nullptr);
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 150, 150, window, nullptr), 0);
    EXPECT_EQ(driver.Finish(), 0);
    DestroyMenu(menu);
}

TEST(ScreenMenuTextTest, MenuTextsBecomeGtkMnemonicLabelsAndShortcuts)
{
    const struct {
        const char16_t* text;
        const char* label;
        const char* shortcut;
    } cases[] = {
        {u"Cu&t\tCtrl+X", "Cu_t", "Ctrl+X"},
        {u"Save && Close", "Save & Close", ""},
        {u"snake_case &name", "snake__case _name", ""},
        {u"Trailing &", "Trailing ", ""},
        {u"Select &All\tCtrl+A", "Select _All", "Ctrl+A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(winx::GtkMnemonicLabel(c.text), c.label) << c.label;
        EXPECT_EQ(winx::MenuShortcutText(c.text), c.shortcut) << c.label;
    }
}
