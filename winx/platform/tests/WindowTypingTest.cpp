// Where typing happens: the caret's place as the display learns it, and the
// input method's messages reaching the focus window in order with the keys.
#include "platform/Window.h"

#include "platform/Display.h"
#include "testing/TestWindow.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::CTestWindow;
using coralink::testing::Key;
using coralink::testing::PumpMessages;

TEST(WindowTypingTest, CaretPlaceReachesTheDisplayInScreenCoordinatesAndGoesWithItsWindow)
{
    CTestWindow top;
    CTestWindow edit;
    top.Create(WS_POPUP | WS_VISIBLE, 100, 50, 300, 200);
    edit.Create(WS_CHILD | WS_VISIBLE, 10, 20, 200, 30, top.Handle());

    EXPECT_FALSE(SetCaretPos(1, 1)) << "no caret yet";
    ASSERT_TRUE(CreateCaret(edit.Handle(), nullptr, 0, 16));
    ASSERT_TRUE(SetCaretPos(40, 5));
    POINT place{};
    ASSERT_TRUE(GetCaretPos(&place));
    EXPECT_EQ(place.x, 40);
    EXPECT_EQ(place.y, 5);
    EXPECT_EQ(winx::NullDisplay().CaretWindow(), edit.Handle());
    const RECT rect = winx::NullDisplay().CaretRect();
    EXPECT_EQ(rect.left, 100 + 10 + 40);
    EXPECT_EQ(rect.top, 50 + 20 + 5);
    EXPECT_EQ(rect.right - rect.left, GetSystemMetrics(SM_CXBORDER)) << "width 0 is the border's";
    EXPECT_EQ(rect.bottom - rect.top, 16);

    DestroyWindow(edit.Handle());
    EXPECT_EQ(winx::NullDisplay().CaretWindow(), nullptr);
    EXPECT_FALSE(GetCaretPos(&place));
    EXPECT_FALSE(DestroyCaret());
}

TEST(WindowTypingTest, InputMethodMessagesComeToTheFocusWindowBetweenTheKeys)
{
    CTestWindow top;
    top.Create(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    SetFocus(top.Handle());
    PumpMessages();
    top.Clear();

    const INPUT process = Key(VK_PROCESSKEY);
    ASSERT_EQ(SendInput(1, &process, sizeof process), 1u);
    ASSERT_TRUE(winx::SendInputMethodMessage(WM_IME_STARTCOMPOSITION, 0, 0));
    ASSERT_TRUE(winx::SendInputMethodMessage(WM_IME_COMPOSITION, u'a', GCS_COMPSTR));
    const INPUT up = Key(VK_PROCESSKEY, true);
    ASSERT_EQ(SendInput(1, &up, sizeof up), 1u);
    ASSERT_TRUE(winx::SendInputMethodMessage(WM_IME_ENDCOMPOSITION, 0, 0));
    PumpMessages();

    EXPECT_EQ(top.Messages({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION,
                            WM_IME_ENDCOMPOSITION}),
              (std::vector<UINT>{WM_KEYDOWN, WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_KEYUP,
                                 WM_IME_ENDCOMPOSITION}))
        << "in the order they entered, and the process key types nothing";
    const auto composition = top.Last(WM_IME_COMPOSITION);
    ASSERT_TRUE(composition);
    EXPECT_EQ(composition->wParam, WPARAM{u'a'});
    EXPECT_EQ(composition->lParam, GCS_COMPSTR);
}

}  // namespace
