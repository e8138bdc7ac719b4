// Menus without a screen: building and changing them, loading templates,
// and tracking popups that the null display's choice hook answers.
#include "platform/Menu.h"

#include "platform/Display.h"
#include "platform/Error.h"
#include "platform/Resources.h"
#include "testing/TestWindow.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::CTestWindow;
using coralink::testing::PumpMessages;

// Installs a choice hook for one test and removes it after.
class CChoice {
public:
    explicit CChoice(winx::CNullDisplay::PopupMenuChoice choice)
    {
        winx::NullDisplay().SetPopupMenuChoice(std::move(choice));
    }
    ~CChoice() { winx::NullDisplay().SetPopupMenuChoice(nullptr); }
};

// Open, (separator), Disabled (grayed), Recent > {One, Two (checked)}.
HMENU SampleMenu()
{
    const HMENU recent = CreatePopupMenu();
    AppendMenuW(recent, MF_STRING, 201, u"&One");
    AppendMenuW(recent, MF_STRING | MF_CHECKED, 202, u"&Two");
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 101, u"&Open\tCtrl+O");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 102, u"&Disabled");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent");
    return menu;
}

std::u16string MenuString(HMENU menu, UINT item, UINT flags)
{
    char16_t text[64] = {};
    GetMenuStringW(menu, item, text, 64, flags);
    return text;
}

TEST(MenuTest, ItemsAreFoundByPositionOrByCommandInSubmenusToo)
{
    const HMENU menu = SampleMenu();
    ASSERT_TRUE(IsMenu(menu));
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetMenuItemID(menu, 0), 101u);
    EXPECT_EQ(GetMenuItemID(menu, 3), static_cast<UINT>(-1));  // a popup
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuState(menu, 3, MF_BYPOSITION), MF_POPUP | (2u << 8));
    EXPECT_EQ(MenuString(menu, 101, MF_BYCOMMAND), u"&Open\tCtrl+O");
    EXPECT_EQ(MenuString(menu, 202, MF_BYCOMMAND), u"&Two");
    EXPECT_EQ(GetMenuStringW(menu, 101, nullptr, 0, MF_BYCOMMAND), 12);

    const HMENU recent = GetSubMenu(menu, 3);
    EXPECT_EQ(CheckMenuItem(menu, 201, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(recent, 201, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(menu, 102, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(menu, 102, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(EnableMenuItem(menu, 999, MF_GRAYED), -1);
    EXPECT_EQ(GetMenuState(menu, 999, MF_BYCOMMAND), static_cast<UINT>(-1));

    ASSERT_TRUE(InsertMenuW(menu, 0, MF_BYPOSITION, 100, u"&New"));
    ASSERT_TRUE(InsertMenuW(menu, 202, MF_BYCOMMAND, 203, u"One and a &half"));
    EXPECT_EQ(GetMenuItemID(menu, 0), 100u);
    EXPECT_EQ(GetMenuItemID(recent, 1), 203u);

    // Deleting a popup item destroys its submenu; removing leaves it.
    ASSERT_TRUE(DeleteMenu(menu, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(recent));
    ASSERT_TRUE(RemoveMenu(menu, 101, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_FALSE(DeleteMenu(menu, 101, MF_BYCOMMAND));

    ASSERT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_EQ(GetMenuItemCount(menu), -1);
}

TEST(MenuTest, DestroyingAMenuDestroysItsSubmenus)
{
    const HMENU menu = SampleMenu();
    const HMENU recent = GetSubMenu(menu, 3);
    ASSERT_TRUE(IsMenu(recent));
    DestroyMenu(menu);
    EXPECT_FALSE(IsMenu(recent));
    // A popup item needs a live submenu that is not the menu itself.
    const HMENU other = CreatePopupMenu();
    EXPECT_FALSE(AppendMenuW(other, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"Gone"));
    EXPECT_FALSE(AppendMenuW(other, MF_POPUP, reinterpret_cast<UINT_PTR>(other), u"Itself"));
    DestroyMenu(other);
}

TEST(MenuTest, TemplatesLoadFromResourcesAndBrokenOnesAreRefused)
{
    const std::vector<BYTE> bytes = winx::BuildMenuTemplate({
        {MF_POPUP, 0, u"Edit_Popup",
         {{MF_STRING, 32040, u"&Undo\tCtrl+Z", {}},
          {MF_SEPARATOR, 0, u"", {}},
          {MF_STRING | MF_GRAYED, 32044, u"&Paste\tCtrl+V", {}}}},
    });
    ASSERT_TRUE(winx::RegisterResource(u"", RT_MENU, MAKEINTRESOURCEW(4999), bytes.data(), bytes.size()));
    const HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(4999));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    EXPECT_EQ(MenuString(menu, 0, MF_BYPOSITION), u"Edit_Popup");
    const HMENU popup = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(popup), 3);
    EXPECT_EQ(GetMenuItemID(popup, 0), 32040u);
    EXPECT_EQ(MenuString(popup, 32040, MF_BYCOMMAND), u"&Undo\tCtrl+Z");
    EXPECT_EQ(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuState(popup, 32044, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    DestroyMenu(menu);
    EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(4998)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    winx::RegisterResource(u"", RT_MENU, MAKEINTRESOURCEW(4999), nullptr, 0);
    // Cut anywhere, the template is refused: no menu, nothing left behind.
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_EQ(LoadMenuIndirectW(bytes.data(), size), nullptr) << size;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << size;
    }
    std::vector<BYTE> versionOne = bytes;
    versionOne[0] = 1;
    EXPECT_EQ(LoadMenuIndirectW(versionOne.data(), versionOne.size()), nullptr);
}

TEST(MenuTest, TrackingAsksTheChoiceHookAndReturnsOnlyAnEnabledCommand)
{
    CTestWindow owner;
    ASSERT_NE(owner.Create(), nullptr);
    const HMENU menu = SampleMenu();
    winx::PopupMenu seen;
    UINT answer = 0;
    CChoice choice([&](const winx::PopupMenu& shown) {
        seen = shown;
        return answer;
    });
    const struct {
        UINT answer;
        UINT returned;
    } cases[] = {
        {101, 101},  // a command
        {202, 202},  // one in the submenu
        {102, 0},    // grayed: cannot be chosen
        {0, 0},      // dismissed
        {555, 0},    // not on the menu
    };
    for (const auto& c : cases) {
        answer = c.answer;
        EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 300, 200, owner.Handle(), nullptr),
                  static_cast<BOOL>(c.returned))
            << c.answer;
    }
    // The hook saw the menu as it shows: items, states and the point.
    EXPECT_EQ(seen.point.x, 300);
    EXPECT_EQ(seen.point.y, 200);
    EXPECT_EQ(seen.owner, owner.Handle());
    ASSERT_EQ(seen.items.size(), 4u);
    EXPECT_EQ(seen.items[0].text, u"&Open\tCtrl+O");
    EXPECT_TRUE(seen.items[1].flags & MF_SEPARATOR);
    EXPECT_TRUE(seen.items[2].flags & MF_GRAYED);
    ASSERT_EQ(seen.items[3].items.size(), 2u);
    EXPECT_TRUE(seen.items[3].items[1].flags & MF_CHECKED);
    // The owner heard of each menu, in order; nothing was posted.
    PumpMessages();
    const std::vector<UINT> heard = owner.Messages({WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND});
    ASSERT_EQ(heard.size(), 15u);
    EXPECT_EQ(heard[0], WM_ENTERMENULOOP);
    EXPECT_EQ(heard[1], WM_INITMENUPOPUP);
    EXPECT_EQ(heard[2], WM_EXITMENULOOP);
    DestroyMenu(menu);
}

TEST(MenuTest, WithoutReturnCommandTheChoiceIsPostedAndWithoutAHookTheMenuIsDismissed)
{
    std::vector<WPARAM> commands;
    CTestWindow owner([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_COMMAND)
            commands.push_back(wParam);
        return std::nullopt;
    });
    ASSERT_NE(owner.Create(), nullptr);
    const HMENU menu = SampleMenu();
    {
        CChoice choice([](const winx::PopupMenu&) { return 101u; });
        EXPECT_EQ(TrackPopupMenuEx(menu, TPM_LEFTBUTTON | TPM_NONOTIFY, 1, 1, owner.Handle(), nullptr), TRUE);
        EXPECT_TRUE(commands.empty());  // posted, not sent
        PumpMessages();
        EXPECT_EQ(commands, std::vector<WPARAM>{101});
        EXPECT_FALSE(owner.Received(WM_INITMENUPOPUP));
    }
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 1, 1, owner.Handle(), nullptr), 0);
    DestroyMenu(menu);
}

TEST(MenuTest, EndMenuWhilePreparingAndBadArgumentsShowNothing)
{
    int asked = 0;
    HMENU menu = SampleMenu();
    CTestWindow plain;
    ASSERT_NE(plain.Create(), nullptr);
    CChoice choice([&](const winx::PopupMenu&) {
        ++asked;
        // A second menu cannot start while one is tracked.
        EXPECT_FALSE(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, plain.Handle(), nullptr));
        EXPECT_EQ(GetLastError(), ERROR_POPUP_ALREADY_ACTIVE);
        return 101u;
    });
    CTestWindow owner([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITMENUPOPUP)
            EndMenu();
        return std::nullopt;
    });
    ASSERT_NE(owner.Create(), nullptr);
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner.Handle(), nullptr), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(owner.Received(WM_EXITMENULOOP));
    EXPECT_FALSE(EndMenu());  // nothing is tracked now

    EXPECT_FALSE(TrackPopupMenuEx(nullptr, TPM_RETURNCMD, 0, 0, owner.Handle(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, plain.Handle(), nullptr), 101);
    EXPECT_EQ(asked, 1);
    DestroyMenu(menu);
}

}  // namespace
