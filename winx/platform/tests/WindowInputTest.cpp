// Input: from SendInput to window messages, with hit testing, activation,
// the cursor, double clicks, the caption drag, tracking and characters.
#include "platform/Window.h"

#include "testing/TestWindow.h"
#include "platform/Display.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::CTestWindow;
using coralink::testing::CTestWindowClass;
using coralink::testing::Key;
using coralink::testing::MouseAt;
using coralink::testing::PumpMessages;

const std::vector<UINT> kMouseRoute = {WM_NCHITTEST,  WM_MOUSEACTIVATE, WM_SETCURSOR,  WM_MOUSEMOVE,
                                       WM_LBUTTONDOWN, WM_LBUTTONUP,    WM_LBUTTONDBLCLK};

void Send(std::initializer_list<INPUT> inputs)
{
    const std::vector<INPUT> list(inputs);
    ASSERT_EQ(SendInput(static_cast<UINT>(list.size()), list.data(), sizeof(INPUT)), list.size());
}

// A shown top-level window at (100, 100), 200 x 200, with a child at
// (20, 20), 50 x 50; neither is active.
struct CScene {
    explicit CScene(UINT childClassStyle)
        : top(CTestWindowClass{u"InputTop"}),
          child(CTestWindowClass{childClassStyle & CS_DBLCLKS ? u"InputChildDbl" : u"InputChild", childClassStyle})
    {
        top.Create(WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
        child.Create(WS_CHILD | WS_VISIBLE, 20, 20, 50, 50, top.Handle());
        SetActiveWindow(nullptr);
        PumpMessages();
        top.Clear();
        child.Clear();
    }
    CTestWindow top;
    CTestWindow child;
};

TEST(WindowInputTest, AClickInAChildIsHitTestedActivatesAndArrivesInClientCoordinates)
{
    CScene scene(0);
    Send({MouseAt(POINT{125, 125}, MOUSEEVENTF_LEFTDOWN)});
    PumpMessages();
    EXPECT_EQ(scene.child.Messages(kMouseRoute),
              (std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_NCHITTEST, WM_MOUSEACTIVATE,
                                 WM_SETCURSOR, WM_LBUTTONDOWN}));
    const auto down = scene.child.Last(WM_LBUTTONDOWN);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->lParam, MAKELPARAM(5, 5));
    EXPECT_EQ(down->wParam, MK_LBUTTON);
    // The child's default passes the question up; the top-level window
    // became active, and the class cursor shows.
    EXPECT_EQ(scene.top.Messages({WM_MOUSEACTIVATE, WM_SETCURSOR}),
              (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEACTIVATE, WM_SETCURSOR}));
    EXPECT_EQ(GetActiveWindow(), scene.top.Handle());
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
    Send({MouseAt(POINT{125, 125}, MOUSEEVENTF_LEFTUP)});
    PumpMessages();
}

TEST(WindowInputTest, ASecondClickIsADoubleClickOnlyForClassesThatAskForIt)
{
    for (const UINT classStyle : {UINT{CS_DBLCLKS}, UINT{0}}) {
        CScene scene(classStyle);
        Send({MouseAt(POINT{125, 125}, MOUSEEVENTF_LEFTDOWN), MouseAt(POINT{125, 125}, MOUSEEVENTF_LEFTUP),
              MouseAt(POINT{126, 125}, MOUSEEVENTF_LEFTDOWN), MouseAt(POINT{126, 125}, MOUSEEVENTF_LEFTUP)});
        PumpMessages();
        const std::vector<UINT> presses = scene.child.Messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
        const std::vector<UINT> expected = classStyle ? std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}
                                                      : std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN};
        EXPECT_EQ(presses, expected) << classStyle;
    }
}

TEST(WindowInputTest, DraggingTheCaptionMovesTheWindow)
{
    CTestWindow framed(CTestWindowClass{u"InputFramed"});
    ASSERT_NE(framed.Create(WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200), nullptr);
    PumpMessages();
    framed.Clear();
    Send({MouseAt(POINT{200, 110}, MOUSEEVENTF_LEFTDOWN), MouseAt(POINT{230, 140}, 0),
          MouseAt(POINT{250, 160}, 0), MouseAt(POINT{250, 160}, MOUSEEVENTF_LEFTUP)});
    PumpMessages();
    RECT rect{};
    GetWindowRect(framed.Handle(), &rect);
    EXPECT_EQ(rect.left, 150);
    EXPECT_EQ(rect.top, 150);
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(framed.Messages({WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(WindowInputTest, CaptureWheelAndLeavingFollowTheirWindows)
{
    CScene scene(0);
    Send({MouseAt(POINT{125, 125}, MOUSEEVENTF_LEFTDOWN)});
    PumpMessages();
    // While the child has the capture, the pointer outside still reaches it.
    SetCapture(scene.child.Handle());
    scene.child.Clear();
    Send({MouseAt(POINT{400, 400}, 0)});
    PumpMessages();
    const auto move = scene.child.Last(WM_MOUSEMOVE);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->lParam, MAKELPARAM(280, 280));
    ReleaseCapture();
    EXPECT_EQ(scene.child.Messages({WM_CAPTURECHANGED}).size(), 1u);

    // The wheel goes to the focus window.
    SetFocus(scene.child.Handle());
    INPUT wheel{};
    wheel.type = INPUT_MOUSE;
    wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
    wheel.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
    Send({MouseAt(POINT{125, 125}, 0), wheel});
    PumpMessages();
    const auto turned = scene.child.Last(WM_MOUSEWHEEL);
    ASSERT_TRUE(turned);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(turned->wParam)), -WHEEL_DELTA);

    // Tracking: leaving the child posts WM_MOUSELEAVE once.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, scene.child.Handle(), HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&track));
    Send({MouseAt(POINT{200, 200}, 0), MouseAt(POINT{210, 200}, 0)});
    PumpMessages();
    EXPECT_EQ(scene.child.Messages({WM_MOUSELEAVE}).size(), 1u);
    Send({MouseAt(POINT{125, 125}, MOUSEEVENTF_LEFTUP)});
    PumpMessages();
}

TEST(WindowInputTest, HoverDisabledWindowsAndTheContextMenu)
{
    CScene scene(0);
    Send({MouseAt(POINT{125, 125}, 0)});
    PumpMessages();
    TRACKMOUSEEVENT track{sizeof track, TME_HOVER, scene.child.Handle(), 20};
    ASSERT_TRUE(TrackMouseEvent(&track));
    ASSERT_TRUE(winx::WaitForThreadMessage(2000));
    for (int i = 0; i < 50 && scene.child.Messages({WM_MOUSEHOVER}).empty(); ++i) {
        winx::WaitForThreadMessage(100);
        PumpMessages();
    }
    const auto hover = scene.child.Last(WM_MOUSEHOVER);
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->lParam, MAKELPARAM(5, 5));

    // A right click asks for the context menu; the child leaves it to its
    // parent, which gets the screen position.
    Send({MouseAt(POINT{125, 125}, MOUSEEVENTF_RIGHTDOWN), MouseAt(POINT{125, 125}, MOUSEEVENTF_RIGHTUP)});
    PumpMessages();
    const auto menu = scene.top.Last(WM_CONTEXTMENU);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->lParam, MAKELPARAM(125, 125));
    EXPECT_EQ(scene.top.Messages({WM_PARENTNOTIFY}).size(), 1u);

    // A disabled window gets no press.
    EnableWindow(scene.child.Handle(), FALSE);
    scene.child.Clear();
    Send({MouseAt(POINT{125, 125}, MOUSEEVENTF_LEFTDOWN), MouseAt(POINT{125, 125}, MOUSEEVENTF_LEFTUP)});
    PumpMessages();
    EXPECT_TRUE(scene.child.Messages({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
}

TEST(WindowInputTest, TranslateMessageTypesCharactersForTheFocusWindow)
{
    CScene scene(0);
    SetActiveWindow(scene.top.Handle());
    SetFocus(scene.child.Handle());
    INPUT unicode{};
    unicode.type = INPUT_KEYBOARD;
    unicode.ki.wScan = u'é';
    unicode.ki.dwFlags = KEYEVENTF_UNICODE;
    Send({Key('A'), Key('A', true), Key(VK_SHIFT), Key('1'), Key('1', true), Key(VK_SHIFT, true), unicode,
          Key(VK_RETURN), Key(VK_LEFT)});
    PumpMessages();
    std::u16string typed;
    for (const auto& r : scene.child.Recorded()) {
        if (r.message == WM_CHAR)
            typed += static_cast<char16_t>(r.wParam);
    }
    EXPECT_EQ(typed, u"a!é\r");
    EXPECT_EQ(scene.child.Messages({WM_KEYDOWN}).size(), 6u);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST(WindowInputTest, AModalLoopDisablesItsOwnerAndOffersMessagesToTheThreadsFilters)
{
    CTestWindow owner(CTestWindowClass{u"ModalOwner"});
    owner.Create(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    struct CCounter : CMessageFilter {
        BOOL PreTranslateMessage(MSG* message) override
        {
            seen += message->message == WM_USER + 5;
            return FALSE;
        }
        int seen = 0;
    } filter;
    CMessageLoop loop;
    loop.AddMessageFilter(&filter);
    PostMessageW(owner.Handle(), WM_USER + 5, 0, 0);
    PostMessageW(owner.Handle(), WM_USER + 6, 0, 0);
    bool ownerWasDisabled = false;
    const bool ended = winx::RunModalLoop(
        owner.Handle(),
        [&](MSG& msg) {
            ownerWasDisabled = ownerWasDisabled || !IsWindowEnabled(owner.Handle());
            return msg.message == WM_USER + 6;  // handled by the loop's own handler
        },
        [&] { return !owner.Messages({WM_USER + 5}).empty(); });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(ownerWasDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
    EXPECT_EQ(filter.seen, 1);
    EXPECT_EQ(owner.Messages({WM_ENABLE}).size(), 2u);

    // WM_QUIT ends it and stays for the outer loop.
    PostQuitMessage(4);
    EXPECT_FALSE(winx::RunModalLoop(owner.Handle(), nullptr, [] { return false; }));
    MSG quit;
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 4u);
}

}  // namespace
