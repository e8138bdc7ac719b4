#include "qbclient/ui/RichEditContextMenu.h"

#include "platform/Menu.h"
#include "platform/Resources.h"
#include "platform/RichEdit.h"
#include "qbclient/app/base/program/Global.h"

namespace {

// Selection types: the low 16 bits are 0 when nothing is selected.
constexpr LRESULT kSelectionTypeMask = 0xFFFF;

// The menu's commands in order, with their texts.
struct MenuItem {
    UINT command;
    const char16_t* text;
};
constexpr MenuItem kItems[] = {
    {ID_RICHEDIT_UNDO, u"&Undo\tCtrl+Z"},      {ID_RICHEDIT_REDO, u"&Redo\tCtrl+Y"},
    {ID_RICHEDIT_CUT, u"Cu&t\tCtrl+X"},        {ID_RICHEDIT_COPY, u"&Copy\tCtrl+C"},
    {ID_RICHEDIT_PASTE, u"&Paste\tCtrl+V"},    {ID_RICHEDIT_SELECTALL, u"Select &All\tCtrl+A"},
};

// Destroys a loaded menu whichever way Show leaves.
class CLoadedMenu {
public:
    explicit CLoadedMenu(HMENU menu) : m_menu(menu) {}
    ~CLoadedMenu()
    {
        if (m_menu)
            DestroyMenu(m_menu);
    }
    CLoadedMenu(const CLoadedMenu&) = delete;
    CLoadedMenu& operator=(const CLoadedMenu&) = delete;
    HMENU Get() const { return m_menu; }

private:
    HMENU m_menu;
};

}  // namespace

void RegisterRichEditMenuResource()
{
    std::vector<winx::MenuTemplateItem> items;
    for (const MenuItem& item : kItems) {
        items.push_back({MF_STRING, static_cast<WORD>(item.command), item.text, {}});
        if (item.command == ID_RICHEDIT_REDO || item.command == ID_RICHEDIT_PASTE)
            items.push_back({MF_SEPARATOR, 0, u"", {}});
    }
    const std::vector<BYTE> bytes = winx::BuildMenuTemplate({{MF_POPUP, 0, u"RichEdit_Popup", std::move(items)}});
    winx::RegisterResource(u"", RT_MENU, MAKEINTRESOURCEW(IDR_RICHEDIT_MENU), bytes.data(), bytes.size());
}

bool CRichEditContextMenu::Show(LPARAM packedPoint) const
{
    const POINT point = GetMenuPoint(packedPoint);
    const CLoadedMenu menu(LoadMenuW(winx::GetResourceInstance(), MAKEINTRESOURCEW(IDR_RICHEDIT_MENU)));
    const HMENU popup = menu.Get() ? GetSubMenu(menu.Get(), 0) : nullptr;
    if (!popup)
        return false;
    for (const ItemState& item : GetItemStates())
        EnableMenuItem(popup, item.command, MF_BYCOMMAND | (item.grayed ? MF_GRAYED : MF_ENABLED));
    const UINT command = Global::Instance().TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, point);
    return command != 0 && Execute(command);
}

std::vector<CRichEditContextMenu::ItemState> CRichEditContextMenu::GetItemStates() const
{
    const bool noSelection = (SendMessageW(m_edit, EM_SELECTIONTYPE, 0, 0) & kSelectionTypeMask) == 0;
    const bool grayed[] = {
        SendMessageW(m_edit, EM_CANUNDO, 0, 0) == 0,
        SendMessageW(m_edit, EM_CANREDO, 0, 0) == 0,
        noSelection,
        noSelection,
        SendMessageW(m_edit, EM_CANPASTE, 0, 0) == 0,
        false,
    };
    std::vector<ItemState> states;
    for (size_t i = 0; i < std::size(kItems); ++i)
        states.push_back({kItems[i].command, kItems[i].text, grayed[i]});
    return states;
}

bool CRichEditContextMenu::Execute(UINT command) const
{
    switch (command) {
    case ID_RICHEDIT_UNDO: SendMessageW(m_edit, EM_UNDO, 0, 0); return true;
    case ID_RICHEDIT_REDO: SendMessageW(m_edit, EM_REDO, 0, 0); return true;
    case ID_RICHEDIT_CUT: SendMessageW(m_edit, WM_CUT, 0, 0); return true;
    case ID_RICHEDIT_COPY: SendMessageW(m_edit, WM_COPY, 0, 0); return true;
    case ID_RICHEDIT_PASTE: SendMessageW(m_edit, WM_PASTE, 0, 0); return true;
    case ID_RICHEDIT_SELECTALL: {
        CHARRANGE all{0, -1};
        SendMessageW(m_edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
        return true;
    }
    default: return false;
    }
}

POINT CRichEditContextMenu::GetMenuPoint(LPARAM packedPoint) const
{
    if (packedPoint == -1) {
        RECT rect{};
        GetWindowRect(m_edit, &rect);
        return {rect.left, rect.bottom};
    }
    return {static_cast<LONG>(static_cast<int16_t>(packedPoint & 0xFFFF)),
            static_cast<LONG>(static_cast<int16_t>((packedPoint >> 16) & 0xFFFF))};
}
