#pragma once
// CRichEditContextMenu: the standard edit menu (Undo, Redo, Cut, Copy,
// Paste, Select All) of a rich-edit control: which commands are grayed, as
// the control answers, the popup shown through the application's popup
// tracking, and the message each chosen command sends the control.

#include "platform/Types.h"
#include "platform/Window.h"

#include <vector>

// The menu's commands (menu 4101, popup "RichEdit_Popup").
inline constexpr UINT ID_RICHEDIT_UNDO = 32040;
inline constexpr UINT ID_RICHEDIT_REDO = 32041;
inline constexpr UINT ID_RICHEDIT_CUT = 32042;
inline constexpr UINT ID_RICHEDIT_COPY = 32043;
inline constexpr UINT ID_RICHEDIT_PASTE = 32044;
inline constexpr UINT ID_RICHEDIT_SELECTALL = 32046;
inline constexpr UINT IDR_RICHEDIT_MENU = 4101;

class CRichEditContextMenu {
public:
    struct ItemState {
        UINT command;
        const char16_t* text;  // as the menu resource has it
        bool grayed;
    };

    // The edit window is borrowed.
    explicit CRichEditContextMenu(HWND edit) : m_edit(edit) {}

    // Every command in menu order with whether it is grayed (each question
    // sent with both parameters 0). Separators follow Redo and Paste.
    std::vector<ItemState> GetItemStates() const;
    // Sends the command's action to the edit window; false for a command
    // that is not on the menu (a dismissed menu chose none).
    bool Execute(UINT command) const;
    // Shows the menu (menu 4101 of the interface's resource module, its
    // first popup) for a WM_CONTEXTMENU point and sends the chosen command's
    // action: true when a command was chosen and sent; false when the menu
    // cannot be loaded or is dismissed.
    bool Show(LPARAM packedPoint) const;
    // Where the menu opens for a WM_CONTEXTMENU point (x low, y high, both
    // signed): that point, or for -1 (asked from the keyboard) the lower-left
    // corner of the edit window on the screen.
    POINT GetMenuPoint(LPARAM packedPoint) const;

private:
    HWND m_edit;
};

// Registers the built-in English edit menu (popup "RichEdit_Popup") as menu
// 4101 of the main module, which a language library's own replaces while it
// is the resource module. The program does this at start-up.
void RegisterRichEditMenuResource();
