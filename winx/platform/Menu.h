#pragma once
// Menus: menu handles with their items, menus loaded from RT_MENU
// resources, and popup menus tracked at a screen point.
//
// A menu is a list of items, each a command (an id and a text), a
// separator or a popup (a submenu, which the item owns: destroying a menu
// destroys its submenus). Texts use the resource conventions: '&' marks the
// mnemonic ("&&" is a literal '&') and a tab separates the shortcut shown at
// the right ("&Copy\tCtrl+C"). Menus are process-wide: any thread may build
// and change them, one at a time.
//
// Tracking a popup (TrackPopupMenuEx) runs a modal loop on the calling
// thread while the display in use shows the menu: the screen display shows
// a real popup that takes the pointer and the keys; the null display, which
// has no screen, asks the choice hook that tests install
// (CNullDisplay::SetPopupMenuChoice) and otherwise answers "dismissed". Only
// an enabled command item of the menu (or of its submenus) can be chosen.
//
// The owner gets, unless TPM_NONOTIFY: WM_ENTERMENULOOP (wParam TRUE),
// WM_INITMENUPOPUP (the menu, position 0) before the menu shows,
// WM_EXITMENULOOP after; without TPM_RETURNCMD the chosen command is posted
// to it as WM_COMMAND. Items are not announced one by one (no
// WM_MENUSELECT), and owner-drawn items and menu breaks show as plain ones.

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <cstddef>
#include <mutex>
#include <vector>

// Item flags of AppendMenuW and InsertMenuW, and states of
// EnableMenuItem, CheckMenuItem and GetMenuState.
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_MENUBARBREAK = 0x0020;
inline constexpr UINT MF_MENUBREAK = 0x0040;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_DEFAULT = 0x1000;
// The last item of a menu or submenu in an RT_MENU template.
inline constexpr UINT MF_END = 0x0080;

// TrackPopupMenuEx flags: where the menu lies against the point, which
// buttons choose, and how the choice comes back.
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_HORIZONTAL = 0x0000;
inline constexpr UINT TPM_VERTICAL = 0x0040;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

inline constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
inline constexpr DWORD ERROR_POPUP_ALREADY_ACTIVE = 1446;
inline constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;

// A rectangle the menu should keep clear of; the screen display places the
// menu at the point and keeps it on the screen, so it is not used here.
struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS*;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its submenus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// `item` is the command id, or the submenu's handle with MF_POPUP (the menu
// takes it over). A separator has no text.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text);
// Inserts before the item at `position` (MF_BYPOSITION; -1 or the count:
// at the end) or before the item with that command (MF_BYCOMMAND).
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCWSTR text);
// Removes the item; DeleteMenu destroys a popup item's submenu, RemoveMenu
// leaves it to the caller.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

// MF_BYCOMMAND finds the command in the submenus too. The old state
// (MF_GRAYED|MF_DISABLED, or MF_CHECKED), -1 when there is no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// The item's type and state flags (a popup item also has its item count in
// the high byte, as Windows gives it); -1 when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
// The command id at the position; -1 for a popup item or no item.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// Copies the item's text (with its '&' marks) into `text`, at most
// `room` - 1 characters and a terminator; the text's length. With a null
// `text` or `room` 0, only the length.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int room, UINT flags);

// A menu from an RT_MENU resource of the module (null: the main module),
// in the standard template: a header of two zero words, then the items,
// each a flags word (MF_POPUP, MF_END and the states), a command id word
// unless it is a popup, and its zero-terminated UTF-16 text; a popup's
// items follow it. Null with ERROR_RESOURCE_NAME_NOT_FOUND (and the
// others of FindResourceW) when there is none, ERROR_INVALID_DATA when the
// template is not well-formed.
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
HMENU LoadMenuIndirectW(const void* menuTemplate, std::size_t size);

// Shows the popup menu at the screen point for the owner (a window of the
// calling thread) and waits until it is chosen from or dismissed. With
// TPM_RETURNCMD the chosen command, 0 for none; otherwise TRUE (the command
// goes to the owner as WM_COMMAND). 0 with ERROR_INVALID_MENU_HANDLE,
// ERROR_INVALID_WINDOW_HANDLE, or ERROR_POPUP_ALREADY_ACTIVE while the
// thread already tracks one.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
// Closes the menu the calling thread tracks, as dismissed (also from the
// owner's WM_INITMENUPOPUP, before it shows).
BOOL EndMenu();

namespace winx {

// One item of an RT_MENU template, for the program's built-in menus and
// tests: `flags` as in the template (MF_POPUP, MF_SEPARATOR, the states);
// `items` are a popup's.
struct MenuTemplateItem {
    UINT flags = MF_STRING;
    WORD id = 0;
    std::u16string text;
    std::vector<MenuTemplateItem> items;
};

// The RT_MENU template of the items (MF_END set where it belongs).
std::vector<BYTE> BuildMenuTemplate(const std::vector<MenuTemplateItem>& items);

// A popup menu as the display shows it: a copy of the menu's items taken
// when it is tracked.
struct PopupMenuItem {
    UINT id = 0;           // the command; 0 for separators and popups
    UINT flags = 0;        // MF_SEPARATOR, MF_POPUP, MF_GRAYED, MF_DISABLED, MF_CHECKED, ...
    std::u16string text;   // as the menu holds it ('&' and tab included)
    std::vector<PopupMenuItem> items;  // a popup's
};

struct PopupMenu {
    std::vector<PopupMenuItem> items;
    POINT point{};  // screen coordinates
    UINT flags = 0;  // TrackPopupMenuEx's
    HWND owner = nullptr;
};

// Whether the command is an enabled command item of the menu or its
// submenus: what a choice may be.
bool IsChoosableCommand(const std::vector<PopupMenuItem>& items, UINT command);

// The session of one tracked popup: the menu as shown, and its outcome,
// which the display gives from whichever thread it learns it on.
class CPopupMenuSession {
public:
    CPopupMenuSession(PopupMenu menu, DWORD trackingThread);

    const PopupMenu& Menu() const { return m_menu; }
    // The first call counts; wakes the tracking thread's loop.
    void Finish(UINT chosen);
    bool Finished() const;
    UINT Chosen() const;

private:
    const PopupMenu m_menu;
    const DWORD m_trackingThread;
    mutable std::mutex m_mutex;
    bool m_finished = false;
    UINT m_chosen = 0;
};

}  // namespace winx
