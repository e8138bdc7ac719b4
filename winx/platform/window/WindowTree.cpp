// The window core: creating and destroying windows, their words and their texts.
#include "platform/window/WindowCore.h"

#include "platform/window/WindowIpc.h"

#include <cstring>

using namespace winx::detail;

// ---------------------------------------------------------------------------
// Windows

namespace {

// WM_NCCALCSIZE for a window being made: its client area within its
// rectangle.
void SizeNewClientArea(HWND window)
{
    RECT rect{};
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { rect = r.rect; });
    RECT client = rect;
    CallProcedure(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
    OffsetRect(&client, -rect.left, -rect.top);
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { r.client = client; });
}

// WM_SIZE and WM_MOVE for a window just made, and WM_PARENTNOTIFY to the
// parent of a child.
void AnnounceNewWindow(HWND window)
{
    RECT rect{};
    RECT client{};
    HWND parent = nullptr;
    bool child = false;
    DWORD exStyle = 0;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        rect = r.rect;
        client = r.client;
        parent = r.parent;
        child = r.IsChild();
        exStyle = r.exStyle;
    });
    const auto width = static_cast<WORD>(client.right - client.left);
    const auto height = static_cast<WORD>(client.bottom - client.top);
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    SendMessageW(window, WM_MOVE, 0,
                 MAKELPARAM(static_cast<WORD>(rect.left + client.left), static_cast<WORD>(rect.top + client.top)));
    if (child && !(exStyle & WS_EX_NOPARENTNOTIFY))
        SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(WM_CREATE), 0),
                     reinterpret_cast<LPARAM>(window));
}

}  // namespace

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    const std::shared_ptr<const CWindowClass> windowClass = CClassTable::Instance().Find(className);
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const bool messageOnly = parent == HWND_MESSAGE;
    if (messageOnly) {
        parent = nullptr;
    } else if (parent && !IsLiveWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }

    auto record = std::make_shared<CWindowRecord>();
    record->threadId = GetCurrentThreadId();
    record->queue = CurrentQueue();
    record->windowClass = windowClass;
    record->procedure = windowClass->info.lpfnWndProc;
    record->instance = instance;
    record->parent = parent;
    record->id = reinterpret_cast<LONG_PTR>(menu);
    // WS_VISIBLE is given by the show sequence once the window is made.
    record->style = style & ~WS_VISIBLE;
    record->exStyle = exStyle;
    record->extraBytes.resize(static_cast<std::size_t>(windowClass->info.cbWndExtra));
    record->messageOnly = messageOnly;
    record->rect = DefaultWindowRect(style, (style & WS_CHILD) && parent, x, y, width, height);
    record->client = RECT{0, 0, record->rect.right - record->rect.left, record->rect.bottom - record->rect.top};
    const HWND window = CWindowTable::Instance().Add(std::move(record));
    PlaceNewWindow(window);

    CREATESTRUCTW create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cy = height;
    create.cx = width;
    create.y = y;
    create.x = x;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;

    if (!CallProcedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        CallProcedure(window, WM_NCDESTROY, 0, 0);
        CWindowTable::Instance().Remove(window);
        return nullptr;
    }
    SizeNewClientArea(window);
    if (CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    AnnounceNewWindow(window);
    // A top-level window of a class that takes messages from other processes
    // becomes visible to them.
    if (!parent && !messageOnly && !(style & WS_CHILD)) {
        std::u16string title;
        if (CWindowTable::Instance().With(window, [&](CWindowRecord& r) { title = r.text; }))
            winx::ipc::OnTopLevelWindowCreated(window, windowClass->name, title, GetCurrentThreadId());
    }
    if ((style & WS_VISIBLE) && IsWindow(window))
        ShowWindow(window, SW_SHOW);
    return window;
}

namespace {

// WM_DESTROY goes to a window before its children are destroyed,
// WM_NCDESTROY after them, so each parent outlives its children.
void DestroyTree(HWND window, const std::shared_ptr<CThreadQueue>& queue)
{
    SendMessageW(window, WM_DESTROY, 0, 0);
    for (HWND child : CWindowTable::Instance().ChildrenOf(window)) {
        if (const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(child);
            record && CWindowTable::Instance().BeginDestroy(child))
            DestroyTree(child, record->queue);
    }
    SendMessageW(window, WM_NCDESTROY, 0, 0);
    winx::ipc::OnWindowDestroyed(window);
    CWindowTable::Instance().Remove(window);
    queue->ForgetWindow(window);
}

}  // namespace

BOOL DestroyWindow(HWND window)
{
    const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (record->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A second call while the window is being destroyed (from its own
    // WM_DESTROY, say) has nothing left to do.
    bool destroying = false;
    bool visible = false;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        destroying = r.destroying;
        visible = r.IsVisible();
    });
    if (destroying)
        return TRUE;
    if (visible)
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    OnWindowDestroying(window);
    if (CWindowTable::Instance().BeginDestroy(window))
        DestroyTree(window, record->queue);
    return TRUE;
}

namespace {

// A window of another process that published it, when the handle is not one
// of this process's.
std::optional<winx::PublishedWindow> OtherProcessWindow(HWND window)
{
    if (!window || winx::IsHandleOfThisProcess(window))
        return std::nullopt;
    return winx::ipc::FindOtherProcessWindow(window);
}

}  // namespace

BOOL IsWindow(HWND window)
{
    return IsLiveWindow(window) || OtherProcessWindow(window) ? TRUE : FALSE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    std::optional<std::u16string> name;
    if (className && IS_INTRESOURCE(className)) {
        // A class atom is this process's own: only its windows can match.
        const std::shared_ptr<const CWindowClass> windowClass = CClassTable::Instance().Find(className);
        if (!windowClass)
            return nullptr;
        name = windowClass->name;
    } else if (className) {
        name = className;
    }
    std::optional<std::u16string> title;
    if (windowName)
        title = windowName;
    const std::optional<std::u16string> key = name ? std::optional(ClassKey(*name)) : std::nullopt;
    if (HWND own = CWindowTable::Instance().FindTopLevel(key ? &*key : nullptr, title ? &*title : nullptr))
        return own;
    if (className && IS_INTRESOURCE(className))
        return nullptr;
    return winx::ipc::FindOtherProcessWindowByClass(name ? &*name : nullptr, title ? &*title : nullptr);
}

HWND GetParent(HWND window)
{
    HWND parent = nullptr;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { parent = r.parent; });
    return parent;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId)
{
    DWORD threadId = 0;
    if (!CWindowTable::Instance().With(window, [&](CWindowRecord& r) { threadId = r.threadId; })) {
        const std::optional<winx::PublishedWindow> other = OtherProcessWindow(window);
        if (!other)
            return 0;
        if (processId)
            *processId = other->processId;
        return other->threadId;
    }
    if (processId)
        *processId = GetCurrentProcessId();
    return threadId;
}

namespace {

// The word a Get/SetWindowLongPtrW index names; null for a bad index.
LONG_PTR* WindowWord(CWindowRecord& record, int index, LONG_PTR& scratch)
{
    switch (index) {
    case GWLP_USERDATA:
        return &record.userData;
    case GWLP_ID:
        return &record.id;
    default:
        break;
    }
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= record.extraBytes.size()) {
        std::memcpy(&scratch, record.extraBytes.data() + index, sizeof scratch);
        return &scratch;
    }
    return nullptr;
}

}  // namespace

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    LONG_PTR value = 0;
    bool valid = true;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        switch (index) {
        case GWLP_WNDPROC:
            value = reinterpret_cast<LONG_PTR>(r.procedure);
            return;
        case GWLP_HINSTANCE:
            value = reinterpret_cast<LONG_PTR>(r.instance);
            return;
        case GWLP_HWNDPARENT:
            value = reinterpret_cast<LONG_PTR>(r.parent);
            return;
        case GWL_STYLE:
            value = static_cast<LONG_PTR>(r.style);
            return;
        case GWL_EXSTYLE:
            value = static_cast<LONG_PTR>(r.exStyle);
            return;
        default:
            break;
        }
        LONG_PTR scratch = 0;
        if (const LONG_PTR* word = WindowWord(r, index, scratch))
            value = *word;
        else
            valid = false;
    });
    if (!valid)
        SetLastError(ERROR_INVALID_INDEX);
    return value;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    LONG_PTR previous = 0;
    bool valid = true;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        switch (index) {
        case GWLP_WNDPROC:
            previous = reinterpret_cast<LONG_PTR>(r.procedure);
            r.procedure = reinterpret_cast<WNDPROC>(value);
            return;
        case GWL_STYLE:
            previous = static_cast<LONG_PTR>(r.style);
            r.style = static_cast<DWORD>(value);
            return;
        case GWL_EXSTYLE:
            previous = static_cast<LONG_PTR>(r.exStyle);
            r.exStyle = static_cast<DWORD>(value);
            return;
        default:
            break;
        }
        LONG_PTR scratch = 0;
        LONG_PTR* word = WindowWord(r, index, scratch);
        if (!word) {
            valid = false;
            return;
        }
        previous = *word;
        *word = value;
        if (word == &scratch)
            std::memcpy(r.extraBytes.data() + index, &scratch, sizeof scratch);
    });
    if (!valid)
        SetLastError(ERROR_INVALID_INDEX);
    return previous;
}

namespace winx::detail {

int CopyText(const std::u16string& text, LPWSTR buffer, int room)
{
    if (!buffer || room <= 0)
        return 0;
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(room - 1));
    std::memcpy(buffer, text.data(), count * sizeof(char16_t));
    buffer[count] = u'\0';
    return static_cast<int>(count);
}

bool IsOwnWindow(HWND window)
{
    DWORD threadId = 0;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { threadId = r.threadId; });
    return threadId == GetCurrentThreadId();
}

}  // namespace winx::detail

int GetClassNameW(HWND window, LPWSTR name, int room)
{
    std::u16string className;
    if (!CWindowTable::Instance().With(window, [&](CWindowRecord& r) { className = r.windowClass->name; })) {
        const std::optional<winx::PublishedWindow> other = OtherProcessWindow(window);
        if (!other)
            return 0;
        className = other->className;
    }
    return CopyText(className, name, room);
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    if (!IsLiveWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int room)
{
    // Another thread's window is read directly, so that asking for a title
    // never waits on a busy thread.
    if (IsOwnWindow(window))
        return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(std::max(room, 0)),
                                             reinterpret_cast<LPARAM>(text)));
    std::u16string stored;
    if (!CWindowTable::Instance().With(window, [&](CWindowRecord& r) { stored = r.text; }))
        return 0;
    return CopyText(stored, text, room);
}

int GetWindowTextLengthW(HWND window)
{
    if (IsOwnWindow(window))
        return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    int length = 0;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { length = static_cast<int>(r.text.size()); });
    return length;
}

