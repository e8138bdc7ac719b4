// The window core: positions, sizes, z-order and visibility, through one
// SetWindowPos core.
#include "platform/window/WindowCore.h"

#include "platform/Display.h"

#include <atomic>

using namespace winx::detail;
using winx::CRegion;

namespace {

std::atomic<std::int64_t> g_lastZ{0};

POINT TopLeft(const RECT& rect)
{
    return POINT{rect.left, rect.top};
}

LONG Width(const RECT& rect)
{
    return rect.right - rect.left;
}

LONG Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

// ---- Under the table's lock ----------------------------------------------

using CRecordPtr = std::shared_ptr<CWindowRecord>;

CRecordPtr Find(const CWindowTable& table, HWND window)
{
    return table.FindLocked(window);
}

HWND TopLevelLocked(const CWindowTable& table, HWND window)
{
    for (CRecordPtr record = Find(table, window); record; record = Find(table, record->parent)) {
        if (!record->IsChild())
            return window;
        window = record->parent;
    }
    return nullptr;
}

POINT WindowOffsetLocked(const CWindowTable& table, HWND window)
{
    POINT offset{0, 0};
    for (CRecordPtr record = Find(table, window); record && record->IsChild();) {
        const CRecordPtr parent = Find(table, record->parent);
        if (!parent)
            break;
        offset.x += record->rect.left + parent->client.left;
        offset.y += record->rect.top + parent->client.top;
        record = parent;
    }
    return offset;
}

POINT ScreenOriginLocked(const CWindowTable& table, HWND window)
{
    const HWND top = TopLevelLocked(table, window);
    const CRecordPtr topRecord = Find(table, top);
    const POINT offset = WindowOffsetLocked(table, window);
    if (!topRecord)
        return offset;
    return POINT{topRecord->rect.left + offset.x, topRecord->rect.top + offset.y};
}

bool IsShownLocked(const CWindowTable& table, HWND window)
{
    for (CRecordPtr record = Find(table, window); record; record = Find(table, record->parent)) {
        if (!record->IsVisible())
            return false;
        if (!record->IsChild())
            return true;
    }
    return false;
}

bool IsSiblingOf(const CWindowRecord& record, HWND parent)
{
    if (record.messageOnly || record.destroying)
        return false;
    return parent ? record.IsChild() && record.parent == parent : !record.IsChild();
}

std::vector<HWND> ChildrenLocked(const CWindowTable& table, HWND parent)
{
    std::vector<std::pair<std::int64_t, HWND>> found;
    table.ForEachLocked([&](HWND window, const CWindowRecord& record) {
        if (IsSiblingOf(record, parent)) {
            // Topmost windows stay above the others.
            const std::int64_t band = (record.exStyle & WS_EX_TOPMOST) ? 0 : 1;
            found.emplace_back(band * (std::int64_t{1} << 50) + record.zKey, window);
        }
    });
    std::sort(found.begin(), found.end());
    std::vector<HWND> children;
    children.reserve(found.size());
    for (const auto& entry : found)
        children.push_back(entry.second);
    return children;
}

// The window's rectangle in its top-level window's coordinates.
RECT RectInTopLocked(const CWindowTable& table, HWND window, bool whole)
{
    const CRecordPtr record = Find(table, window);
    if (!record)
        return RECT{0, 0, 0, 0};
    const POINT offset = WindowOffsetLocked(table, window);
    RECT rect = whole ? RECT{0, 0, Width(record->rect), Height(record->rect)} : record->client;
    OffsetRect(&rect, offset.x, offset.y);
    return rect;
}

// The window's whole rectangle, within its shape, in top-level coordinates.
winx::CRegion ShapeInTopLocked(const CWindowTable& table, HWND window)
{
    const CRecordPtr record = Find(table, window);
    winx::CRegion area(RectInTopLocked(table, window, true));
    if (record && record->shape) {
        winx::CRegion shape = *record->shape;
        const POINT offset = WindowOffsetLocked(table, window);
        shape.Offset(offset.x, offset.y);
        area.Intersect(shape);
    }
    return area;
}

// The siblings above `window` that are shown.
std::vector<HWND> UpperShownSiblingsLocked(const CWindowTable& table, HWND window, HWND parent)
{
    std::vector<HWND> upper;
    for (HWND sibling : ChildrenLocked(table, parent)) {
        if (sibling == window)
            break;
        const CRecordPtr record = Find(table, sibling);
        if (record && record->IsVisible())
            upper.push_back(sibling);
    }
    return upper;
}

}  // namespace

namespace winx::detail {

HWND TopLevelOf(HWND window)
{
    CWindowTable& table = CWindowTable::Instance();
    return table.Locked([&] { return TopLevelLocked(table, window); });
}

POINT WindowOffsetInTop(HWND window)
{
    CWindowTable& table = CWindowTable::Instance();
    return table.Locked([&] { return WindowOffsetLocked(table, window); });
}

POINT ClientOffsetInTop(HWND window)
{
    CWindowTable& table = CWindowTable::Instance();
    return table.Locked([&] { return TopLeft(RectInTopLocked(table, window, false)); });
}

POINT WindowScreenOrigin(HWND window)
{
    CWindowTable& table = CWindowTable::Instance();
    return table.Locked([&] { return ScreenOriginLocked(table, window); });
}

bool IsShownOnScreen(HWND window)
{
    CWindowTable& table = CWindowTable::Instance();
    return table.Locked([&] { return IsShownLocked(table, window); });
}

std::vector<HWND> ChildrenTopFirst(HWND parent)
{
    CWindowTable& table = CWindowTable::Instance();
    return table.Locked([&] { return ChildrenLocked(table, parent); });
}

CRegion PaintableRegion(HWND window, bool whole, bool clipChildren)
{
    CWindowTable& table = CWindowTable::Instance();
    return table.Locked([&] {
        CRegion area = whole ? ShapeInTopLocked(table, window) : CRegion(RectInTopLocked(table, window, false));
        if (const CRecordPtr record = Find(table, window); record && record->shape && !whole)
            area.Intersect(ShapeInTopLocked(table, window));
        // Up the tree: clipped by each ancestor's client area and, where a
        // window clips its siblings, by the siblings above it.
        HWND current = window;
        for (CRecordPtr record = Find(table, current); record && record->IsChild();) {
            const HWND parent = record->parent;
            if (record->style & WS_CLIPSIBLINGS) {
                for (HWND sibling : UpperShownSiblingsLocked(table, current, parent))
                    area.Subtract(ShapeInTopLocked(table, sibling));
            }
            area.Intersect(RectInTopLocked(table, parent, false));
            current = parent;
            record = Find(table, current);
        }
        const CRecordPtr self = Find(table, window);
        if (clipChildren && self && (self->style & WS_CLIPCHILDREN)) {
            for (HWND child : ChildrenLocked(table, window)) {
                const CRecordPtr childRecord = Find(table, child);
                if (childRecord && childRecord->IsVisible())
                    area.Subtract(ShapeInTopLocked(table, child));
            }
        }
        return area;
    });
}

RECT DefaultWindowRect(DWORD style, bool child, int x, int y, int width, int height)
{
    const bool overlapped = !child && !(style & WS_POPUP);
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
    }
    if (width == CW_USEDEFAULT) {
        if (overlapped) {
            const RECT work = winx::Display().Monitors().front().work;
            width = Width(work) * 3 / 4;
            height = Height(work) * 3 / 4;
        } else {
            width = 0;
            height = 0;
        }
    }
    return RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
}

void PlaceNewWindow(HWND window)
{
    CWindowTable& table = CWindowTable::Instance();
    const std::int64_t z = ++g_lastZ;
    table.Locked([&] {
        const CRecordPtr record = Find(table, window);
        if (!record)
            return;
        // A child goes below its siblings, a top-level window on top.
        record->zKey = record->IsChild() ? z : -z;
        if (!record->IsChild() && !record->messageOnly)
            record->surface = std::make_shared<CSurface>(Width(record->rect), Height(record->rect));
    });
}

}  // namespace winx::detail

namespace {

// Moves the window within its siblings' z-order (the lock is held).
void ApplyZOrderLocked(const CWindowTable& table, CWindowRecord& record, HWND window, HWND insertAfter)
{
    if (insertAfter == HWND_TOPMOST)
        record.exStyle |= WS_EX_TOPMOST;
    else if (insertAfter == HWND_NOTOPMOST)
        record.exStyle &= ~WS_EX_TOPMOST;
    const HWND parent = record.IsChild() ? record.parent : nullptr;
    std::vector<HWND> order = ChildrenLocked(table, parent);
    std::erase(order, window);
    if (insertAfter == HWND_BOTTOM) {
        order.push_back(window);
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        order.insert(order.begin(), window);
    } else {
        const auto after = std::find(order.begin(), order.end(), insertAfter);
        order.insert(after == order.end() ? order.begin() : after + 1, window);
    }
    std::int64_t key = 0;
    for (HWND sibling : order) {
        if (const CRecordPtr siblingRecord = Find(table, sibling))
            siblingRecord->zKey = ++key;
    }
}

struct CPlaceChange {
    RECT oldRect{};
    RECT newRect{};
    bool moved = false;
    bool sized = false;
    bool shown = false;
    bool hidden = false;
    bool child = false;
    HWND parent = nullptr;
    HWND top = nullptr;
};

}  // namespace

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT current{};
    bool visible = false;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        current = r.rect;
        visible = r.IsVisible();
    });
    if ((flags & SWP_SHOWWINDOW) && visible)
        flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !visible)
        flags &= ~SWP_HIDEWINDOW;
    WINDOWPOS position{window, insertAfter, x, y, width, height, flags};
    if (flags & SWP_NOMOVE) {
        position.x = current.left;
        position.y = current.top;
    }
    if (flags & SWP_NOSIZE) {
        position.cx = Width(current);
        position.cy = Height(current);
    }
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
    if (!IsWindow(window))
        return FALSE;

    CPlaceChange change;
    change.oldRect = current;
    change.newRect = RECT{position.x, position.y, position.x + std::max(position.cx, 0),
                          position.y + std::max(position.cy, 0)};
    change.moved = TopLeft(change.newRect).x != current.left || TopLeft(change.newRect).y != current.top;
    change.sized = Width(change.newRect) != Width(current) || Height(change.newRect) != Height(current);
    change.shown = (position.flags & SWP_SHOWWINDOW) != 0;
    change.hidden = (position.flags & SWP_HIDEWINDOW) != 0;

    // The new client rectangle, asked of the window when its size or frame
    // changes.
    std::optional<RECT> newClient;
    if (change.sized || (position.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS params{};
        params.rgrc[0] = change.newRect;
        params.rgrc[1] = current;
        CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
            params.rgrc[2] = r.client;
            OffsetRect(&params.rgrc[2], current.left, current.top);
        });
        params.lppos = &position;
        SendMessageW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        RECT client = params.rgrc[0];
        OffsetRect(&client, -change.newRect.left, -change.newRect.top);
        newClient = client;
    }

    CWindowTable& table = CWindowTable::Instance();
    const bool applied = table.Locked([&] {
        const CRecordPtr r = Find(table, window);
        if (!r)
            return false;
        r->rect = change.newRect;
        if (newClient)
            r->client = *newClient;
        if (!(position.flags & SWP_NOZORDER))
            ApplyZOrderLocked(table, *r, window, position.hwndInsertAfter);
        if (change.shown)
            r->style |= WS_VISIBLE;
        if (change.hidden)
            r->style &= ~WS_VISIBLE;
        change.child = r->IsChild();
        change.parent = r->parent;
        if (r->surface && change.sized)
            r->surface->Resize(Width(change.newRect), Height(change.newRect));
        return true;
    });
    if (!applied)
        return FALSE;
    change.top = TopLevelOf(window);

    if (!(position.flags & SWP_NOREDRAW)) {
        // What the window covers now is painted again; what it uncovered in
        // its parent is painted by the parent and the siblings under it.
        if ((change.shown || change.sized || change.moved || (position.flags & SWP_FRAMECHANGED)) && !change.hidden)
            InvalidateWindow(window, nullptr, true, true, true);
        if (change.child && (change.hidden || change.moved || change.sized)) {
            CRegion uncovered(change.oldRect);
            InvalidateWindow(change.parent, &uncovered, true, false, true);
        }
    }
    if (!change.child && (change.shown || change.hidden || change.moved || change.sized)) {
        const bool shownNow = IsShownOnScreen(window);
        winx::Display().PlaceWindow(window, shownNow, change.newRect);
    }

    position.flags |= (change.moved ? 0 : SWP_NOMOVE) | (change.sized ? 0 : SWP_NOSIZE);
    SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));

    if (change.hidden && IsOwnWindow(window) && (GetActiveWindow() == window || IsChild(window, GetFocus()) ||
                                                 GetFocus() == window))
        OnWindowDestroying(window);  // the same hand-over as a window that goes
    if (!(position.flags & SWP_NOACTIVATE) && !change.child && IsShownOnScreen(window) &&
        !(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
        SetActiveWindow(window);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND window, int command)
{
    std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool wasVisible = (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    switch (command) {
    case SW_HIDE:
        if (!wasVisible)
            return FALSE;
        SendMessageW(window, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(window, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW | SWP_NOACTIVATE);
        return TRUE;
    case SW_MAXIMIZE: {
        if (!wasVisible)
            SendMessageW(window, WM_SHOWWINDOW, TRUE, 0);
        const MINMAXINFO limits = QueryMinMaxInfo(window);
        CWindowTable::Instance().With(window, [](CWindowRecord& r) {
            if (!(r.style & WS_MAXIMIZE))
                r.restoreRect = r.rect;
            r.style = (r.style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        });
        SetWindowPos(window, nullptr, limits.ptMaxPosition.x, limits.ptMaxPosition.y, limits.ptMaxSize.x,
                     limits.ptMaxSize.y, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        return wasVisible;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        SetWindowLongPtrW(window, GWL_STYLE, (GetWindowLongPtrW(window, GWL_STYLE) | WS_MINIMIZE) & ~WS_MAXIMIZE);
        if (!wasVisible)
            SendMessageW(window, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(window, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return wasVisible;
    default:
        break;
    }
    // The show commands that restore or keep the place.
    const bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
    if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
        std::optional<RECT> restore;
        CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
            if (r.style & WS_MAXIMIZE)
                restore = std::exchange(r.restoreRect, std::nullopt);
            r.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        });
        if (restore)
            SetWindowPos(window, nullptr, restore->left, restore->top, Width(*restore), Height(*restore),
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    if (!wasVisible) {
        SendMessageW(window, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(window, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE));
    } else if (activate && !record->IsChild()) {
        SetActiveWindow(window);
    }
    return wasVisible;
}

HWND SetParent(HWND window, HWND parent)
{
    if (!IsLiveWindow(window) || (parent && !IsLiveWindow(parent)) || window == parent || IsChild(window, parent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND previous = nullptr;
    bool visible = false;
    RECT rect{};
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        previous = r.parent;
        visible = r.IsVisible();
        rect = r.rect;
    });
    if (visible)
        ShowWindow(window, SW_HIDE);
    const std::int64_t z = ++g_lastZ;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        r.parent = parent;
        r.zKey = -z;  // on top of its new siblings
        if (!r.IsChild() && !r.surface)
            r.surface = std::make_shared<winx::CSurface>(Width(r.rect), Height(r.rect));
        else if (r.IsChild())
            r.surface.reset();
    });
    SetWindowPos(window, HWND_TOP, rect.left, rect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | (visible ? SWP_SHOWWINDOW : 0));
    return previous;
}

BOOL IsWindowVisible(HWND window)
{
    return IsShownOnScreen(window) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND window)
{
    if (!parent || !window)
        return FALSE;
    CWindowTable& table = CWindowTable::Instance();
    return table.Locked([&] {
        for (CRecordPtr record = Find(table, window); record && record->IsChild();) {
            if (record->parent == parent)
                return TRUE;
            record = Find(table, record->parent);
        }
        return FALSE;
    });
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    DWORD style = 0;
    if (!CWindowTable::Instance().With(window, [&](CWindowRecord& r) { style = r.style; }))
        return FALSE;
    const bool wasDisabled = (style & WS_DISABLED) != 0;
    if (wasDisabled == !enable)
        return wasDisabled ? TRUE : FALSE;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        r.style = enable ? (r.style & ~WS_DISABLED) : (r.style | WS_DISABLED);
    });
    if (!enable && IsOwnWindow(window) && (GetFocus() == window || IsChild(window, GetFocus())))
        SetFocus(nullptr);
    SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window)
{
    DWORD style = WS_DISABLED;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { style = r.style; });
    return (style & WS_DISABLED) ? FALSE : TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    if (!rect)
        return FALSE;
    CWindowTable& table = CWindowTable::Instance();
    return table.Locked([&] {
        const CRecordPtr record = Find(table, window);
        if (!record)
            return FALSE;
        const POINT origin = ScreenOriginLocked(table, window);
        *rect = RECT{origin.x, origin.y, origin.x + Width(record->rect), origin.y + Height(record->rect)};
        return TRUE;
    });
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (!rect)
        return FALSE;
    RECT client{};
    if (!CWindowTable::Instance().With(window, [&](CWindowRecord& r) { client = r.client; }))
        return FALSE;
    *rect = RECT{0, 0, Width(client), Height(client)};
    return TRUE;
}

namespace {

// The screen position of the window's client area's top-left corner.
std::optional<POINT> ClientScreenOrigin(HWND window)
{
    CWindowTable& table = CWindowTable::Instance();
    return table.Locked([&]() -> std::optional<POINT> {
        const CRecordPtr record = Find(table, window);
        if (!record)
            return std::nullopt;
        const POINT origin = ScreenOriginLocked(table, window);
        return POINT{origin.x + record->client.left, origin.y + record->client.top};
    });
}

}  // namespace

BOOL ClientToScreen(HWND window, POINT* point)
{
    const std::optional<POINT> origin = ClientScreenOrigin(window);
    if (!origin || !point)
        return FALSE;
    point->x += origin->x;
    point->y += origin->y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    const std::optional<POINT> origin = ClientScreenOrigin(window);
    if (!origin || !point)
        return FALSE;
    point->x -= origin->x;
    point->y -= origin->y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    const POINT fromOrigin = from ? ClientScreenOrigin(from).value_or(POINT{0, 0}) : POINT{0, 0};
    const POINT toOrigin = to ? ClientScreenOrigin(to).value_or(POINT{0, 0}) : POINT{0, 0};
    const LONG dx = fromOrigin.x - toOrigin.x;
    const LONG dy = fromOrigin.y - toOrigin.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

HWND GetWindow(HWND window, UINT command)
{
    if (!IsLiveWindow(window))
        return nullptr;
    if (command == GW_CHILD) {
        const std::vector<HWND> children = ChildrenTopFirst(window);
        return children.empty() ? nullptr : children.front();
    }
    HWND parent = nullptr;
    bool child = false;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        parent = r.parent;
        child = r.IsChild();
    });
    if (command == GW_OWNER)
        return child ? nullptr : parent;
    const std::vector<HWND> siblings = ChildrenTopFirst(child ? parent : nullptr);
    const auto self = std::find(siblings.begin(), siblings.end(), window);
    switch (command) {
    case GW_HWNDFIRST:
        return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST:
        return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT:
        return self == siblings.end() || self + 1 == siblings.end() ? nullptr : *(self + 1);
    case GW_HWNDPREV:
        return self == siblings.end() || self == siblings.begin() ? nullptr : *(self - 1);
    default:
        return nullptr;
    }
}

HWND GetAncestor(HWND window, UINT flags)
{
    if (!IsLiveWindow(window))
        return nullptr;
    switch (flags) {
    case GA_PARENT: {
        HWND parent = nullptr;
        bool child = false;
        CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
            parent = r.parent;
            child = r.IsChild();
        });
        return child ? parent : nullptr;
    }
    case GA_ROOT:
        return TopLevelOf(window);
    case GA_ROOTOWNER: {
        HWND root = TopLevelOf(window);
        while (HWND owner = GetWindow(root, GW_OWNER))
            root = TopLevelOf(owner);
        return root;
    }
    default:
        return nullptr;
    }
}

namespace {

// The deepest shown, enabled child of `window` under a point in the
// top-level window's coordinates (the window itself when none).
HWND DeepestChildAt(HWND window, POINT inTop)
{
    for (HWND child : ChildrenTopFirst(window)) {
        DWORD style = 0;
        CWindowTable::Instance().With(child, [&](CWindowRecord& r) { style = r.style; });
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED))
            continue;
        if (PaintableRegion(child, true, false).Contains(inTop))
            return DeepestChildAt(child, inTop);
    }
    return window;
}

}  // namespace

HWND WindowFromPoint(POINT point)
{
    for (HWND top : ChildrenTopFirst(nullptr)) {
        if (!IsShownOnScreen(top))
            continue;
        const POINT origin = WindowScreenOrigin(top);
        const POINT inTop{point.x - origin.x, point.y - origin.y};
        if (!PaintableRegion(top, true, false).Contains(inTop))
            continue;
        return DeepestChildAt(top, inTop);
    }
    return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT point)
{
    RECT client{};
    if (!GetClientRect(parent, &client) || !PtInRect(&client, point))
        return nullptr;
    POINT screen = point;
    ClientToScreen(parent, &screen);
    for (HWND child : ChildrenTopFirst(parent)) {
        RECT rect{};
        GetWindowRect(child, &rect);
        if ((GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) && PtInRect(&rect, screen))
            return child;
    }
    return parent;
}

namespace {

// Workspace coordinates are offset from screen coordinates by where the
// work area of the rectangle's monitor starts.
POINT WorkspaceOffset(HWND window, const RECT& rect)
{
    if (GetAncestor(window, GA_PARENT) || (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
        return POINT{0, 0};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info))
        return POINT{0, 0};
    return POINT{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

}  // namespace

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement)
{
    std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    if (!record || !placement) {
        SetLastError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    DWORD style = 0;
    RECT normal{};
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        style = r.style;
        normal = (r.style & WS_MAXIMIZE) && r.restoreRect ? *r.restoreRect : r.rect;
    });
    const POINT offset = WorkspaceOffset(window, normal);
    OffsetRect(&normal, -offset.x, -offset.y);
    *placement = WINDOWPLACEMENT{};
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->showCmd = !(style & WS_VISIBLE) ? SW_HIDE
                         : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                         : (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                 : SW_SHOWNORMAL;
    placement->rcNormalPosition = normal;
    return TRUE;
}

BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement)
{
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT normal = placement->rcNormalPosition;
    const POINT offset = WorkspaceOffset(window, normal);
    OffsetRect(&normal, offset.x, offset.y);
    // Back to the restored state first, so that the rectangle is the one a
    // later restore comes back to.
    if (GetWindowLongPtrW(window, GWL_STYLE) & (WS_MAXIMIZE | WS_MINIMIZE))
        ShowWindow(window, placement->showCmd == SW_HIDE ? SW_HIDE : SW_RESTORE);
    SetWindowPos(window, nullptr, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, static_cast<int>(placement->showCmd));
    return TRUE;
}
