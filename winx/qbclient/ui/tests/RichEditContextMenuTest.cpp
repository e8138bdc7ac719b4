// The edit menu over a test window that answers the rich-edit questions:
// grayed commands, the message each command sends, and the menu's point.

#include "qbclient/ui/RichEditContextMenu.h"

#include "platform/Display.h"
#include "platform/Menu.h"
#include "platform/Resources.h"
#include "platform/RichEdit.h"
#include "qbclient/app/base/program/Global.h"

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

// The main frame's command bar, which is not built yet: a window of its own
// that tracks popups through the platform's menus.
class CTestCommandBar : public IMainCommandBar {
public:
    CTestCommandBar()
    {
        m_window.Create();
        Global::Instance().SetMainCommandBar(this);
    }
    ~CTestCommandBar() { Global::Instance().SetMainCommandBar(nullptr); }

    bool IsMenuActive() const override { return busy; }
    UINT TrackPopupMenu(HMENU menu, UINT flags, int x, int y) override
    {
        return static_cast<UINT>(TrackPopupMenuEx(menu, flags, x, y, m_window.Handle(), nullptr));
    }

    bool busy = false;

private:
    CTestWindow m_window;
};

// The user of a headless run: notes the menu it is shown and chooses
// `answer`.
class CUser {
public:
    CUser()
    {
        winx::NullDisplay().SetPopupMenuChoice([this](const winx::PopupMenu& menu) {
            shown.push_back(menu);
            return answer;
        });
    }
    ~CUser() { winx::NullDisplay().SetPopupMenuChoice(nullptr); }

    UINT answer = 0;
    std::vector<winx::PopupMenu> shown;
};

constexpr UINT kEditActions[] = {EM_UNDO, EM_REDO, WM_CUT, WM_COPY, WM_PASTE, EM_EXSETSEL};

bool SentAnAction(const CTestWindow& edit)
{
    for (UINT action : kEditActions) {
        if (edit.Received(action))
            return true;
    }
    return false;
}

TEST(RichEditContextMenuTest, ShowOffersTheMenuGrayedAsTheControlAnswersAndSendsTheChoice)
{
    RegisterRichEditMenuResource();
    CTestCommandBar commandBar;
    CUser user;
    EditAnswers answers{1, 0, 0, 1};  // nothing to redo, nothing selected
    CTestWindow edit([&](HWND, UINT message, WPARAM, LPARAM lParam) { return Answer(answers, message, lParam); });
    ASSERT_NE(edit.Create(), nullptr);
    CRichEditContextMenu menu(edit.Handle());

    user.answer = ID_RICHEDIT_PASTE;
    ASSERT_TRUE(menu.Show(MAKELPARAM(120, 80)));
    EXPECT_TRUE(edit.Received(WM_PASTE));
    ASSERT_EQ(user.shown.size(), 1u);
    const winx::PopupMenu& shown = user.shown[0];
    EXPECT_EQ(shown.point.x, 120);
    EXPECT_EQ(shown.point.y, 80);
    EXPECT_EQ(shown.flags, TPM_RETURNCMD | TPM_RIGHTBUTTON);
    const struct {
        UINT command;
        const char16_t* text;
        bool grayed;
    } expected[] = {
        {ID_RICHEDIT_UNDO, u"&Undo\tCtrl+Z", false},  {ID_RICHEDIT_REDO, u"&Redo\tCtrl+Y", true}, {0, u"", false},
        {ID_RICHEDIT_CUT, u"Cu&t\tCtrl+X", true},     {ID_RICHEDIT_COPY, u"&Copy\tCtrl+C", true},
        {ID_RICHEDIT_PASTE, u"&Paste\tCtrl+V", false}, {0, u"", false},
        {ID_RICHEDIT_SELECTALL, u"Select &All\tCtrl+A", false},
    };
    ASSERT_EQ(shown.items.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const winx::PopupMenuItem& item = shown.items[i];
        EXPECT_EQ(item.id, expected[i].command) << i;
        EXPECT_EQ(item.text, expected[i].text) << i;
        EXPECT_EQ((item.flags & MF_SEPARATOR) != 0, expected[i].command == 0) << i;
        EXPECT_EQ((item.flags & MF_GRAYED) != 0, expected[i].grayed) << i;
    }

    // Asked from the keyboard, it opens below the control.
    user.answer = ID_RICHEDIT_SELECTALL;
    ASSERT_TRUE(menu.Show(-1));
    RECT rect{};
    GetWindowRect(edit.Handle(), &rect);
    EXPECT_EQ(user.shown.back().point.x, rect.left);
    EXPECT_EQ(user.shown.back().point.y, rect.bottom);
    EXPECT_EQ(answers.selected.cpMax, -1);
}

TEST(RichEditContextMenuTest, DismissedGrayedOrUnshownMenusSendNothing)
{
    RegisterRichEditMenuResource();
    CUser user;
    EditAnswers answers{1, 1, 0, 1};  // nothing selected
    CTestWindow edit([&](HWND, UINT message, WPARAM, LPARAM lParam) { return Answer(answers, message, lParam); });
    ASSERT_NE(edit.Create(), nullptr);
    CRichEditContextMenu menu(edit.Handle());
    {
        CTestCommandBar commandBar;
        user.answer = 0;  // dismissed
        EXPECT_FALSE(menu.Show(MAKELPARAM(5, 5)));
        user.answer = ID_RICHEDIT_CUT;  // grayed: the menu does not take it
        EXPECT_FALSE(menu.Show(MAKELPARAM(5, 5)));
        EXPECT_EQ(user.shown.size(), 2u);
        commandBar.busy = true;  // the command bar shows a menu of its own
        user.answer = ID_RICHEDIT_UNDO;
        EXPECT_FALSE(menu.Show(MAKELPARAM(5, 5)));
        EXPECT_EQ(user.shown.size(), 2u);
        commandBar.busy = false;
        // Without the menu resource there is nothing to show.
        winx::RegisterResource(u"", RT_MENU, MAKEINTRESOURCEW(IDR_RICHEDIT_MENU), nullptr, 0);
        EXPECT_FALSE(menu.Show(MAKELPARAM(5, 5)));
        EXPECT_EQ(user.shown.size(), 2u);
        RegisterRichEditMenuResource();
    }
    // No main frame's command bar: no menu.
    EXPECT_FALSE(menu.Show(MAKELPARAM(5, 5)));
    EXPECT_EQ(user.shown.size(), 2u);
    EXPECT_FALSE(SentAnAction(edit));
}

}  // namespace
