// Menus: the process's menu table, RT_MENU templates and popup tracking.
#include "platform/Menu.h"

#include "platform/Display.h"
#include "platform/Error.h"
#include "platform/Resources.h"
#include "platform/Thread.h"

#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

struct CMenuItem {
    UINT flags = 0;  // MF_POPUP, MF_SEPARATOR and the states
    UINT id = 0;
    HMENU submenu = nullptr;
    std::u16string text;
};

struct CMenuObject {
    std::vector<CMenuItem> items;
};

constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT;
constexpr UINT kTypeFlags = MF_POPUP | MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK | MF_OWNERDRAW;
constexpr UINT kNoItem = static_cast<UINT>(-1);

// Every menu of the process by handle. Handles are counted values, never
// reused, so a destroyed menu's handle stays invalid.
class CMenuTable {
public:
    static CMenuTable& Instance()
    {
        static CMenuTable table;
        return table;
    }

    std::mutex& Mutex() { return m_mutex; }

    HMENU Add()
    {
        const HMENU handle = reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(++m_last));
        m_menus.emplace(handle, CMenuObject{});
        return handle;
    }

    CMenuObject* Find(HMENU menu)
    {
        const auto found = m_menus.find(menu);
        return found == m_menus.end() ? nullptr : &found->second;
    }

    void Destroy(HMENU menu)
    {
        const auto found = m_menus.find(menu);
        if (found == m_menus.end())
            return;
        const std::vector<CMenuItem> items = std::move(found->second.items);
        m_menus.erase(found);
        for (const CMenuItem& item : items) {
            if (item.submenu)
                Destroy(item.submenu);
        }
    }

    // The item an operation names, searching submenus for a command.
    struct Place {
        CMenuObject* menu = nullptr;
        size_t index = 0;
    };
    std::optional<Place> Locate(HMENU menu, UINT item, UINT flags, int depth = 0)
    {
        CMenuObject* object = Find(menu);
        if (!object || depth > kMaxDepth)
            return std::nullopt;
        if (flags & MF_BYPOSITION) {
            if (item >= object->items.size())
                return std::nullopt;
            return Place{object, item};
        }
        for (size_t i = 0; i < object->items.size(); ++i) {
            const CMenuItem& entry = object->items[i];
            if (entry.submenu) {
                if (auto inner = Locate(entry.submenu, item, flags, depth + 1))
                    return inner;
            } else if (!(entry.flags & MF_SEPARATOR) && entry.id == item) {
                return Place{object, i};
            }
        }
        return std::nullopt;
    }

    std::vector<winx::PopupMenuItem> Snapshot(HMENU menu, int depth = 0)
    {
        std::vector<winx::PopupMenuItem> items;
        CMenuObject* object = Find(menu);
        if (!object || depth > kMaxDepth)
            return items;
        for (const CMenuItem& entry : object->items) {
            winx::PopupMenuItem shown;
            shown.id = entry.submenu || (entry.flags & MF_SEPARATOR) ? 0 : entry.id;
            shown.flags = entry.flags;
            shown.text = entry.text;
            if (entry.submenu)
                shown.items = Snapshot(entry.submenu, depth + 1);
            items.push_back(std::move(shown));
        }
        return items;
    }

private:
    static constexpr int kMaxDepth = 32;

    std::mutex m_mutex;
    std::unordered_map<HMENU, CMenuObject> m_menus;
    ULONG_PTR m_last = 0x10000;
};

HMENU NewMenu()
{
    CMenuTable& table = CMenuTable::Instance();
    std::lock_guard lock(table.Mutex());
    return table.Add();
}

CMenuItem MakeItem(UINT flags, UINT_PTR item, LPCWSTR text)
{
    CMenuItem made;
    made.flags = flags & (kStateFlags | kTypeFlags);
    if (flags & MF_POPUP)
        made.submenu = reinterpret_cast<HMENU>(item);
    else
        made.id = static_cast<UINT>(item);
    if (text && !(flags & MF_SEPARATOR))
        made.text = text;
    return made;
}

// Changes the item's state bits within `mask`; the old ones, or -1.
DWORD ChangeState(HMENU menu, UINT item, UINT flags, UINT mask)
{
    CMenuTable& table = CMenuTable::Instance();
    std::lock_guard lock(table.Mutex());
    const auto place = table.Locate(menu, item, flags);
    if (!place) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return kNoItem;
    }
    CMenuItem& entry = place->menu->items[place->index];
    const UINT old = entry.flags & mask;
    entry.flags = (entry.flags & ~mask) | (flags & mask);
    return old;
}

BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroySubmenu)
{
    CMenuTable& table = CMenuTable::Instance();
    std::lock_guard lock(table.Mutex());
    const auto place = table.Locate(menu, position, flags);
    if (!place) {
        SetLastError(table.Find(menu) ? ERROR_MENU_ITEM_NOT_FOUND : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    const HMENU submenu = place->menu->items[place->index].submenu;
    place->menu->items.erase(place->menu->items.begin() + static_cast<std::ptrdiff_t>(place->index));
    if (submenu && destroySubmenu)
        table.Destroy(submenu);
    return TRUE;
}

// Reads an RT_MENU template's items; false when it is not well-formed.
class CMenuTemplateReader {
public:
    CMenuTemplateReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

    bool ReadMenu(HMENU menu, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        for (;;) {
            WORD flags = 0;
            WORD id = 0;
            std::u16string text;
            if (!ReadWord(flags))
                return false;
            const bool popup = (flags & MF_POPUP) != 0;
            if (!popup && !ReadWord(id))
                return false;
            if (!ReadText(text))
                return false;
            const UINT itemFlags = flags & ~MF_END;
            if (popup) {
                const HMENU submenu = CreatePopupMenu();
                if (!ReadMenu(submenu, depth + 1)) {
                    DestroyMenu(submenu);
                    return false;
                }
                AppendMenuW(menu, itemFlags, reinterpret_cast<UINT_PTR>(submenu), text.c_str());
            } else if ((itemFlags & MF_SEPARATOR) || (id == 0 && text.empty())) {
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            } else {
                AppendMenuW(menu, itemFlags, id, text.c_str());
            }
            if (flags & MF_END)
                return true;
        }
    }

    bool ReadWord(WORD& value)
    {
        if (m_size - m_at < 2)
            return false;
        value = static_cast<WORD>(m_data[m_at] | (m_data[m_at + 1] << 8));
        m_at += 2;
        return true;
    }

    bool ReadText(std::u16string& text)
    {
        for (;;) {
            WORD unit = 0;
            if (!ReadWord(unit))
                return false;
            if (unit == 0)
                return true;
            text.push_back(static_cast<char16_t>(unit));
        }
    }

    bool Skip(size_t bytes)
    {
        if (m_size - m_at < bytes)
            return false;
        m_at += bytes;
        return true;
    }

private:
    static constexpr int kMaxDepth = 16;

    const BYTE* m_data;
    size_t m_size;
    size_t m_at = 0;
};

void WriteWord(std::vector<BYTE>& out, WORD value)
{
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>(value >> 8));
}

void WriteItems(std::vector<BYTE>& out, const std::vector<winx::MenuTemplateItem>& items)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const winx::MenuTemplateItem& item = items[i];
        const bool popup = (item.flags & MF_POPUP) != 0;
        // A separator is written as the resource compiler writes it: no
        // flags, no id, no text.
        WORD flags = (item.flags & MF_SEPARATOR) ? 0 : static_cast<WORD>(item.flags);
        if (i + 1 == items.size())
            flags |= MF_END;
        WriteWord(out, flags);
        if (!popup)
            WriteWord(out, (item.flags & MF_SEPARATOR) ? 0 : item.id);
        if (!(item.flags & MF_SEPARATOR)) {
            for (char16_t unit : item.text)
                WriteWord(out, static_cast<WORD>(unit));
        }
        WriteWord(out, 0);
        if (popup)
            WriteItems(out, item.items);
    }
}

// The popup the calling thread tracks, so that EndMenu finds it.
thread_local std::shared_ptr<winx::CPopupMenuSession> t_tracked;
thread_local bool t_tracking = false;
thread_local bool t_ended = false;

}  // namespace

HMENU CreateMenu()
{
    return NewMenu();
}

HMENU CreatePopupMenu()
{
    return NewMenu();
}

BOOL DestroyMenu(HMENU menu)
{
    CMenuTable& table = CMenuTable::Instance();
    std::lock_guard lock(table.Mutex());
    if (!table.Find(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    table.Destroy(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu)
{
    CMenuTable& table = CMenuTable::Instance();
    std::lock_guard lock(table.Mutex());
    return table.Find(menu) ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, LPCWSTR text)
{
    return InsertMenuW(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, item, text);
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCWSTR text)
{
    CMenuTable& table = CMenuTable::Instance();
    std::lock_guard lock(table.Mutex());
    CMenuObject* object = table.Find(menu);
    if (!object || ((flags & MF_POPUP) && (!table.Find(reinterpret_cast<HMENU>(item)) ||
                                           reinterpret_cast<HMENU>(item) == menu))) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    CMenuObject* target = object;
    size_t index = object->items.size();
    if (flags & MF_BYPOSITION) {
        index = std::min<size_t>(position, object->items.size());
    } else {
        const auto place = table.Locate(menu, position, flags);
        if (!place) {
            SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
            return FALSE;
        }
        target = place->menu;
        index = place->index;
    }
    target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(index), MakeItem(flags, item, text));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    return Remove(menu, position, flags, true);
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    return Remove(menu, position, flags, false);
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    return static_cast<BOOL>(ChangeState(menu, item, enable, MF_GRAYED | MF_DISABLED));
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    return ChangeState(menu, item, check, MF_CHECKED);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    CMenuTable& table = CMenuTable::Instance();
    std::lock_guard lock(table.Mutex());
    const auto place = table.Locate(menu, item, flags);
    if (!place)
        return kNoItem;
    const CMenuItem& entry = place->menu->items[place->index];
    UINT state = entry.flags & (kStateFlags | kTypeFlags);
    if (entry.submenu) {
        const CMenuObject* submenu = table.Find(entry.submenu);
        state = (state & 0xFF) | static_cast<UINT>((submenu ? submenu->items.size() : 0) << 8);
    }
    return state;
}

int GetMenuItemCount(HMENU menu)
{
    CMenuTable& table = CMenuTable::Instance();
    std::lock_guard lock(table.Mutex());
    const CMenuObject* object = table.Find(menu);
    if (!object) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(object->items.size());
}

UINT GetMenuItemID(HMENU menu, int position)
{
    CMenuTable& table = CMenuTable::Instance();
    std::lock_guard lock(table.Mutex());
    const CMenuObject* object = table.Find(menu);
    if (!object || position < 0 || static_cast<size_t>(position) >= object->items.size())
        return kNoItem;
    const CMenuItem& entry = object->items[static_cast<size_t>(position)];
    return entry.submenu ? kNoItem : entry.id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    CMenuTable& table = CMenuTable::Instance();
    std::lock_guard lock(table.Mutex());
    const CMenuObject* object = table.Find(menu);
    if (!object || position < 0 || static_cast<size_t>(position) >= object->items.size())
        return nullptr;
    return object->items[static_cast<size_t>(position)].submenu;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int room, UINT flags)
{
    CMenuTable& table = CMenuTable::Instance();
    std::lock_guard lock(table.Mutex());
    const auto place = table.Locate(menu, item, flags);
    if (!place)
        return 0;
    const std::u16string& itemText = place->menu->items[place->index].text;
    if (!text || room <= 0)
        return static_cast<int>(itemText.size());
    const size_t copied = std::min(itemText.size(), static_cast<size_t>(room - 1));
    std::memcpy(text, itemText.data(), copied * sizeof(char16_t));
    text[copied] = 0;
    return static_cast<int>(copied);
}

HMENU LoadMenuIndirectW(const void* menuTemplate, std::size_t size)
{
    CMenuTemplateReader reader(static_cast<const BYTE*>(menuTemplate), menuTemplate ? size : 0);
    WORD version = 0;
    WORD offset = 0;
    if (!reader.ReadWord(version) || !reader.ReadWord(offset) || version != 0 || !reader.Skip(offset)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const HMENU menu = CreateMenu();
    if (!reader.ReadMenu(menu, 0)) {
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return menu;
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name)
{
    const HRSRC resource = FindResourceW(instance, name, RT_MENU);
    if (!resource)
        return nullptr;
    return LoadMenuIndirectW(LockResource(LoadResource(instance, resource)), SizeofResource(instance, resource));
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS)
{
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!IsWindow(owner) || GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (t_tracking) {
        SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    struct CTrackingScope {
        CTrackingScope() { t_tracking = true, t_ended = false; }
        ~CTrackingScope() { t_tracking = false, t_ended = false, t_tracked.reset(); }
    } scope;

    const bool notify = !(flags & TPM_NONOTIFY);
    if (notify) {
        SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
        SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    }
    UINT chosen = 0;
    // The owner may have ended the menu, or destroyed it, while preparing it.
    if (!t_ended && IsMenu(menu) && IsWindow(owner)) {
        winx::PopupMenu shown;
        {
            CMenuTable& table = CMenuTable::Instance();
            std::lock_guard lock(table.Mutex());
            shown.items = table.Snapshot(menu);
        }
        shown.point = POINT{x, y};
        shown.flags = flags;
        shown.owner = owner;
        auto session = std::make_shared<winx::CPopupMenuSession>(std::move(shown), GetCurrentThreadId());
        t_tracked = session;
        winx::Display().ShowPopupMenu(session);
        if (!session->Finished()) {
            winx::RunModalLoop(nullptr, nullptr, [&] { return session->Finished() || t_ended || !IsWindow(owner); });
            if (!session->Finished())
                winx::Display().CancelPopupMenu(session);
        }
        if (!t_ended && winx::IsChoosableCommand(session->Menu().items, session->Chosen()))
            chosen = session->Chosen();
    }
    if (notify && IsWindow(owner))
        SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (chosen)
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu()
{
    if (!t_tracking)
        return FALSE;
    t_ended = true;
    if (t_tracked)
        winx::Display().CancelPopupMenu(t_tracked);
    winx::WakeThread(GetCurrentThreadId());
    return TRUE;
}

namespace winx {

std::vector<BYTE> BuildMenuTemplate(const std::vector<MenuTemplateItem>& items)
{
    std::vector<BYTE> out;
    WriteWord(out, 0);  // version
    WriteWord(out, 0);  // offset of the items after the header
    WriteItems(out, items);
    return out;
}

bool IsChoosableCommand(const std::vector<PopupMenuItem>& items, UINT command)
{
    if (command == 0)
        return false;
    for (const PopupMenuItem& item : items) {
        if (item.flags & (MF_GRAYED | MF_DISABLED))
            continue;
        if (item.flags & MF_POPUP) {
            if (IsChoosableCommand(item.items, command))
                return true;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == command) {
            return true;
        }
    }
    return false;
}

CPopupMenuSession::CPopupMenuSession(PopupMenu menu, DWORD trackingThread)
    : m_menu(std::move(menu)), m_trackingThread(trackingThread)
{
}

void CPopupMenuSession::Finish(UINT chosen)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_finished = true;
        m_chosen = chosen;
    }
    WakeThread(m_trackingThread);
}

bool CPopupMenuSession::Finished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

UINT CPopupMenuSession::Chosen() const
{
    std::lock_guard lock(m_mutex);
    return m_chosen;
}

}  // namespace winx
