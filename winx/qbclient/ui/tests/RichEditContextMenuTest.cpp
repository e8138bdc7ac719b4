// The edit menu over a test window that answers the rich-edit questions:
// grayed commands, the message each command sends, and the menu's point.

#include "qbclient/ui/RichEditContextMenu.h"

#include "platform/RichEdit.h"

#include "testing/TestWindow.h"

namespace {

using coralink::testing::CTestWindow;

struct EditAnswers {
    LRESULT canUndo = 1;
    LRESULT canRedo = 1;
    LRESULT selectionType = 1;
    LRESULT canPaste = 1;
    CHARRANGE selected{5, 5};
};

std::optional<LRESULT> Answer(EditAnswers& answers, UINT message, LPARAM lParam)
{
    switch (message) {
    case EM_CANUNDO: return answers.canUndo;
    case EM_CANREDO: return answers.canRedo;
    case EM_SELECTIONTYPE: return answers.selectionType;
    case EM_CANPASTE: return answers.canPaste;
    case EM_EXSETSEL: answers.selected = *reinterpret_cast<const CHARRANGE*>(lParam); return 0;
    default: return std::nullopt;
    }
}

bool Grayed(const CRichEditContextMenu& menu, UINT command)
{
    for (const auto& item : menu.GetItemStates()) {
        if (item.command == command)
            return item.grayed;
    }
    ADD_FAILURE() << command;
    return false;
}

TEST(RichEditContextMenuTest, GrayedAsTheControlAnswers)
{
    EditAnswers answers;
    CTestWindow edit([&](HWND, UINT message, WPARAM, LPARAM lParam) { return Answer(answers, message, lParam); });
    ASSERT_NE(edit.Create(), nullptr);
    CRichEditContextMenu menu(edit.Handle());
    for (UINT command : {ID_RICHEDIT_UNDO, ID_RICHEDIT_REDO, ID_RICHEDIT_CUT, ID_RICHEDIT_COPY, ID_RICHEDIT_PASTE,
                         ID_RICHEDIT_SELECTALL})
        EXPECT_FALSE(Grayed(menu, command)) << command;
    answers = {0, 0, 0x10000, 0};  // high bits alone: nothing selected
    EXPECT_TRUE(Grayed(menu, ID_RICHEDIT_UNDO));
    EXPECT_TRUE(Grayed(menu, ID_RICHEDIT_REDO));
    EXPECT_TRUE(Grayed(menu, ID_RICHEDIT_CUT));
    EXPECT_TRUE(Grayed(menu, ID_RICHEDIT_COPY));
    EXPECT_TRUE(Grayed(menu, ID_RICHEDIT_PASTE));
    EXPECT_FALSE(Grayed(menu, ID_RICHEDIT_SELECTALL));
}

TEST(RichEditContextMenuTest, EachCommandSendsItsAction)
{
    EditAnswers answers;
    CTestWindow edit([&](HWND, UINT message, WPARAM, LPARAM lParam) { return Answer(answers, message, lParam); });
    ASSERT_NE(edit.Create(), nullptr);
    CRichEditContextMenu menu(edit.Handle());
    const struct {
        UINT command;
        UINT message;
    } cases[] = {{ID_RICHEDIT_UNDO, EM_UNDO},   {ID_RICHEDIT_REDO, EM_REDO},   {ID_RICHEDIT_CUT, WM_CUT},
                 {ID_RICHEDIT_COPY, WM_COPY},   {ID_RICHEDIT_PASTE, WM_PASTE}, {ID_RICHEDIT_SELECTALL, EM_EXSETSEL}};
    for (const auto& c : cases) {
        ASSERT_TRUE(menu.Execute(c.command));
        EXPECT_TRUE(edit.Received(c.message)) << c.command;
    }
    EXPECT_EQ(answers.selected.cpMin, 0);
    EXPECT_EQ(answers.selected.cpMax, -1);
    const size_t before = edit.Messages().size();
    EXPECT_FALSE(menu.Execute(0));
    EXPECT_EQ(edit.Messages().size(), before);
}

TEST(RichEditContextMenuTest, KeyboardMenuOpensAtTheLowerLeftCorner)
{
    CTestWindow edit;
    ASSERT_NE(edit.Create(WS_OVERLAPPED, 100, 200, 300, 40), nullptr);
    CRichEditContextMenu menu(edit.Handle());
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(edit.Handle(), &rect));
    const POINT keyboard = menu.GetMenuPoint(-1);
    EXPECT_EQ(keyboard.x, rect.left);
    EXPECT_EQ(keyboard.y, rect.bottom);
    const POINT mouse = menu.GetMenuPoint(static_cast<LPARAM>(static_cast<uint32_t>(0xFFF6'0014)));
    EXPECT_EQ(mouse.x, 20);
    EXPECT_EQ(mouse.y, -10);
}

}  // namespace
