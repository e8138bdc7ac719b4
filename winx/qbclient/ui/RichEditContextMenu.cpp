#include "qbclient/ui/RichEditContextMenu.h"

#include "platform/RichEdit.h"

namespace {

// Selection types: the low 16 bits are 0 when nothing is selected.
constexpr LRESULT kSelectionTypeMask = 0xFFFF;

}  // namespace

std::vector<CRichEditContextMenu::ItemState> CRichEditContextMenu::GetItemStates() const
{
    const bool noSelection = (SendMessageW(m_edit, EM_SELECTIONTYPE, 0, 0) & kSelectionTypeMask) == 0;
    return {
        {ID_RICHEDIT_UNDO, u"&Undo\tCtrl+Z", SendMessageW(m_edit, EM_CANUNDO, 0, 0) == 0},
        {ID_RICHEDIT_REDO, u"&Redo\tCtrl+Y", SendMessageW(m_edit, EM_CANREDO, 0, 0) == 0},
        {ID_RICHEDIT_CUT, u"Cu&t\tCtrl+X", noSelection},
        {ID_RICHEDIT_COPY, u"&Copy\tCtrl+C", noSelection},
        {ID_RICHEDIT_PASTE, u"&Paste\tCtrl+V", SendMessageW(m_edit, EM_CANPASTE, 0, 0) == 0},
        {ID_RICHEDIT_SELECTALL, u"Select &All\tCtrl+A", false},
    };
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
