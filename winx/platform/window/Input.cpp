// The window core: input from SendInput to window messages, the pointer,
// capture, key states, mouse tracking and character translation.
#include "platform/window/WindowCore.h"

#include "platform/Display.h"

#include <array>
#include <atomic>
#include <cstdlib>

using namespace winx::detail;

namespace {

constexpr UINT kDefaultHoverTimeMs = 400;
// The hover timer's id on the tracked window (out of the program's range).
constexpr UINT_PTR kHoverTimerId = 0xFFFF0B01;

// What the whole process's input looks like as it enters.
struct CInputState {
    std::mutex mutex;
    POINT cursor{0, 0};
    HWND capture = nullptr;
    std::array<bool, 256> down{};
    // The thread keyboard input goes to: the one that activated a window last.
    DWORD keyboardThread = 0;
    // Mouse tracking.
    HWND tracked = nullptr;
    DWORD trackFlags = 0;
    DWORD hoverTime = kDefaultHoverTimeMs;
    POINT hoverStart{0, 0};
};

CInputState& State()
{
    static CInputState state;
    return state;
}

// The key state of the input this thread has taken (GetKeyState).
thread_local std::array<BYTE, 256> t_keyState{};
// VK_PACKET units taken and not yet translated.
thread_local std::deque<WORD> t_packets;

// The last button press, for double clicks.
struct CLastPress {
    HWND window = nullptr;
    UINT button = 0;
    DWORD time = 0;
    POINT point{0, 0};
};
thread_local CLastPress t_lastPress;

std::shared_ptr<CThreadQueue> QueueOfWindow(HWND window)
{
    const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    return record ? record->queue : nullptr;
}

WPARAM MouseKeyFlags()
{
    const CInputState& state = State();
    WPARAM flags = 0;
    if (state.down[VK_LBUTTON])
        flags |= MK_LBUTTON;
    if (state.down[VK_RBUTTON])
        flags |= MK_RBUTTON;
    if (state.down[VK_MBUTTON])
        flags |= MK_MBUTTON;
    if (state.down[VK_XBUTTON1])
        flags |= MK_XBUTTON1;
    if (state.down[VK_XBUTTON2])
        flags |= MK_XBUTTON2;
    if (state.down[VK_SHIFT])
        flags |= MK_SHIFT;
    if (state.down[VK_CONTROL])
        flags |= MK_CONTROL;
    return flags;
}

LPARAM PointParam(POINT point)
{
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(point.x)), static_cast<WORD>(static_cast<SHORT>(point.y)));
}

// The client message of a mouse event and its button's virtual key
// (0 for a move or the wheel).
struct CMouseKind {
    UINT message;
    BYTE button;
    bool down;
};

CMouseKind KindOf(DWORD flags, DWORD data)
{
    switch (flags) {
    case MOUSEEVENTF_LEFTDOWN:
        return {WM_LBUTTONDOWN, VK_LBUTTON, true};
    case MOUSEEVENTF_LEFTUP:
        return {WM_LBUTTONUP, VK_LBUTTON, false};
    case MOUSEEVENTF_RIGHTDOWN:
        return {WM_RBUTTONDOWN, VK_RBUTTON, true};
    case MOUSEEVENTF_RIGHTUP:
        return {WM_RBUTTONUP, VK_RBUTTON, false};
    case MOUSEEVENTF_MIDDLEDOWN:
        return {WM_MBUTTONDOWN, VK_MBUTTON, true};
    case MOUSEEVENTF_MIDDLEUP:
        return {WM_MBUTTONUP, VK_MBUTTON, false};
    case MOUSEEVENTF_XDOWN:
        return {WM_XBUTTONDOWN, data == 2 ? VK_XBUTTON2 : VK_XBUTTON1, true};
    case MOUSEEVENTF_XUP:
        return {WM_XBUTTONUP, data == 2 ? VK_XBUTTON2 : VK_XBUTTON1, false};
    case MOUSEEVENTF_WHEEL:
        return {WM_MOUSEWHEEL, 0, false};
    case MOUSEEVENTF_HWHEEL:
        return {WM_MOUSEHWHEEL, 0, false};
    default:
        return {WM_MOUSEMOVE, 0, false};
    }
}

// The non-client form of a client mouse message.
UINT NonClientMessage(UINT message)
{
    return message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
}

// The window under the point below `window` that is not transparent to it:
// its siblings under it, then its parent.
HWND WindowBelow(HWND window, POINT screen)
{
    const HWND parent = GetAncestor(window, GA_PARENT);
    const std::vector<HWND> siblings = ChildrenTopFirst(parent);
    auto self = std::find(siblings.begin(), siblings.end(), window);
    for (auto it = self == siblings.end() ? self : self + 1; it != siblings.end(); ++it) {
        RECT rect{};
        if (IsWindowVisible(*it) && IsWindowEnabled(*it) && GetWindowRect(*it, &rect) && PtInRect(&rect, screen))
            return *it;
    }
    return parent;
}

void PostMouseLeave(HWND tracked, DWORD flags)
{
    if (tracked && IsWindow(tracked))
        PostMessageW(tracked, (flags & TME_NONCLIENT) ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
}

// Ends tracking that the pointer left (the lock is not held).
void CheckMouseLeave(HWND window, LRESULT hit)
{
    HWND leaving = nullptr;
    DWORD flags = 0;
    {
        std::lock_guard lock(State().mutex);
        CInputState& state = State();
        if (!state.tracked || !(state.trackFlags & TME_LEAVE))
            return;
        const bool inside = state.tracked == window &&
                            ((state.trackFlags & TME_NONCLIENT) ? hit != HTCLIENT : hit == HTCLIENT);
        if (inside)
            return;
        leaving = state.tracked;
        flags = state.trackFlags;
        state.tracked = nullptr;
        state.trackFlags = 0;
    }
    KillTimer(leaving, kHoverTimerId);
    PostMouseLeave(leaving, flags);
}

void HoverTimerProc(HWND window, UINT, UINT_PTR, DWORD)
{
    KillTimer(window, kHoverTimerId);
    POINT point{};
    {
        std::lock_guard lock(State().mutex);
        CInputState& state = State();
        if (state.tracked != window || !(state.trackFlags & TME_HOVER))
            return;
        state.trackFlags &= ~TME_HOVER;
        point = state.cursor;
    }
    ScreenToClient(window, &point);
    PostMessageW(window, WM_MOUSEHOVER, MouseKeyFlags(), PointParam(point));
}

// Restarts the hover wait when the pointer moved beyond the hover rectangle.
void CheckHover(HWND window, POINT screen)
{
    DWORD hoverTime = 0;
    {
        std::lock_guard lock(State().mutex);
        CInputState& state = State();
        if (state.tracked != window || !(state.trackFlags & TME_HOVER))
            return;
        if (std::abs(screen.x - state.hoverStart.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
            std::abs(screen.y - state.hoverStart.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2)
            return;
        state.hoverStart = screen;
        hoverTime = state.hoverTime;
    }
    SetTimer(window, kHoverTimerId, hoverTime, HoverTimerProc);
}

bool IsDoubleClick(HWND window, UINT button, DWORD time, POINT point)
{
    const CLastPress& last = t_lastPress;
    return last.window == window && last.button == button && time - last.time <= GetDoubleClickTime() &&
           std::abs(point.x - last.point.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
           std::abs(point.y - last.point.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

// WM_PARENTNOTIFY to each ancestor of a child pressed, up to the first
// window that does not want it (WS_EX_NOPARENTNOTIFY).
void NotifyParentsOfPress(HWND window, UINT message, POINT screen)
{
    while ((GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) &&
           !(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY)) {
        const HWND parent = GetAncestor(window, GA_PARENT);
        if (!parent)
            return;
        POINT point = screen;
        ScreenToClient(parent, &point);
        SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(message), 0), PointParam(point));
        window = parent;
    }
}

bool MakeMouseMessage(const CInputEvent& event, MSG& msg)
{
    const CMouseKind kind = KindOf(event.flags, event.data);
    const DWORD threadId = GetCurrentThreadId();
    if (kind.message == WM_MOUSEWHEEL || kind.message == WM_MOUSEHWHEEL) {
        HWND target = GetFocus();
        if (!target)
            target = GetActiveWindow();
        if (!target)
            return false;
        msg = MSG{target, kind.message,
                  MAKEWPARAM(static_cast<WORD>(MouseKeyFlags()), static_cast<WORD>(static_cast<SHORT>(event.data))),
                  PointParam(event.point), event.time, event.point};
        return true;
    }

    HWND capture = GetCapture();
    HWND target = capture && GetWindowThreadProcessId(capture, nullptr) == threadId ? capture : nullptr;
    LRESULT hit = HTCLIENT;
    if (!target) {
        target = WindowFromPoint(event.point);
        while (target) {
            if (GetWindowThreadProcessId(target, nullptr) != threadId)
                return false;
            hit = SendMessageW(target, WM_NCHITTEST, 0, PointParam(event.point));
            if (hit != HTTRANSPARENT)
                break;
            target = WindowBelow(target, event.point);
        }
        if (!target)
            return false;
    }

    // A disabled window takes no pointer input; it shows that it refuses.
    if (!IsWindowEnabled(target) || !IsWindowEnabled(GetAncestor(target, GA_ROOT))) {
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<WORD>(HTERROR), kind.message));
        return false;
    }

    UINT message = kind.message;
    if (kind.down) {
        NotifyParentsOfPress(target, kind.message, event.point);
        const HWND top = GetAncestor(target, GA_ROOT);
        if (top != GetActiveWindow()) {
            const LRESULT activate =
                SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit, message));
            const bool eat = activate == MA_ACTIVATEANDEAT || activate == MA_NOACTIVATEANDEAT;
            if ((activate == MA_ACTIVATE || activate == MA_ACTIVATEANDEAT) &&
                !(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
                SetActiveWindow(top);
            if (eat) {
                if (!capture)
                    SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, message));
                return false;
            }
        }
    }
    if (!capture)
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, message));
    if (!IsWindow(target))
        return false;

    if (kind.message == WM_MOUSEMOVE) {
        CheckMouseLeave(target, hit);
        CheckHover(target, event.point);
    }

    // Double clicks: only for classes that ask for them.
    if (kind.down) {
        WNDCLASSEXW info{};
        char16_t className[256];
        const bool wantsDouble = GetClassNameW(target, className, 256) &&
                                 GetClassInfoExW(nullptr, className, &info) && (info.style & CS_DBLCLKS);
        if (wantsDouble && IsDoubleClick(target, kind.message, event.time, event.point)) {
            message = kind.message + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
            t_lastPress = CLastPress{};
        } else {
            t_lastPress = CLastPress{target, kind.message, event.time, event.point};
        }
    }

    WPARAM wParam = MouseKeyFlags();
    if (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP || message == WM_XBUTTONDBLCLK)
        wParam = MAKEWPARAM(static_cast<WORD>(wParam), static_cast<WORD>(event.data));
    if (hit == HTCLIENT) {
        POINT client = event.point;
        ScreenToClient(target, &client);
        msg = MSG{target, message, wParam, PointParam(client), event.time, event.point};
    } else {
        msg = MSG{target, NonClientMessage(message), static_cast<WPARAM>(hit), PointParam(event.point), event.time,
                  event.point};
    }
    return true;
}

bool MakeKeyMessage(const CInputEvent& event, MSG& msg)
{
    HWND target = GetFocus();
    if (!target)
        target = GetActiveWindow();
    if (event.imeMessage) {
        if (!target)
            return false;
        msg = MSG{target, event.imeMessage, event.imeWParam, event.imeLParam, event.time, State().cursor};
        return true;
    }
    const bool up = (event.flags & KEYEVENTF_KEYUP) != 0;
    const BYTE key = static_cast<BYTE>((event.flags & KEYEVENTF_UNICODE) ? VK_PACKET : event.key);
    const bool wasDown = (t_keyState[key] & 0x80) != 0;
    t_keyState[key] = static_cast<BYTE>(up ? (t_keyState[key] & 0x01) : ((t_keyState[key] ^ (wasDown ? 0 : 1)) | 0x80));
    if (!target)
        return false;
    const bool alt = (t_keyState[VK_MENU] & 0x80) != 0;
    const bool control = (t_keyState[VK_CONTROL] & 0x80) != 0;
    const bool system = (alt && !control) || key == VK_MENU;
    UINT message = up ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
    DWORD lParam = 1 | (static_cast<DWORD>(event.scan & 0xFF) << 16);
    if (alt)
        lParam |= 1u << 29;
    if (up || wasDown)
        lParam |= 1u << 30;
    if (up)
        lParam |= 1u << 31;
    if (key == VK_PACKET && !up)
        t_packets.push_back(event.scan);
    msg = MSG{target, message, key, static_cast<LPARAM>(lParam), event.time, State().cursor};
    return true;
}

// The character a key types with a shift and control state (US layout);
// 0 for none.
char16_t CharacterOf(BYTE key, bool shift, bool control)
{
    if (key >= 'A' && key <= 'Z') {
        if (control)
            return static_cast<char16_t>(key - 'A' + 1);
        return static_cast<char16_t>(shift ? key : key - 'A' + 'a');
    }
    if (control)
        return key == VK_RETURN ? u'\n' : 0;
    if (key >= '0' && key <= '9')
        return shift ? u")!@#$%^&*("[key - '0'] : static_cast<char16_t>(key);
    switch (key) {
    case VK_SPACE:
        return u' ';
    case VK_RETURN:
        return u'\r';
    case VK_BACK:
        return 0x08;
    case VK_TAB:
        return u'\t';
    case VK_ESCAPE:
        return 0x1B;
    case 0xBA:
        return shift ? u':' : u';';
    case 0xBB:
        return shift ? u'+' : u'=';
    case 0xBC:
        return shift ? u'<' : u',';
    case 0xBD:
        return shift ? u'_' : u'-';
    case 0xBE:
        return shift ? u'>' : u'.';
    case 0xBF:
        return shift ? u'?' : u'/';
    case 0xC0:
        return shift ? u'~' : u'`';
    case 0xDB:
        return shift ? u'{' : u'[';
    case 0xDC:
        return shift ? u'|' : u'\\';
    case 0xDD:
        return shift ? u'}' : u']';
    case 0xDE:
        return shift ? u'"' : u'\'';
    default:
        return 0;
    }
}

}  // namespace

namespace winx::detail {

bool MakeInputMessage(const CInputEvent& event, MSG& msg)
{
    return event.type == INPUT_MOUSE ? MakeMouseMessage(event, msg) : MakeKeyMessage(event, msg);
}

void SetKeyboardThread(DWORD threadId)
{
    std::lock_guard lock(State().mutex);
    State().keyboardThread = threadId;
}

}  // namespace winx::detail

UINT SendInput(UINT count, const INPUT* inputs, int size)
{
    if (!inputs || size != static_cast<int>(sizeof(INPUT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT taken = 0;
    for (UINT i = 0; i < count; ++i) {
        const INPUT& input = inputs[i];
        CInputEvent event;
        event.type = input.type;
        event.time = GetTickCount();
        std::shared_ptr<CThreadQueue> queue;
        if (input.type == INPUT_MOUSE) {
            const MOUSEINPUT& mouse = input.mi;
            HWND capture = nullptr;
            {
                std::lock_guard lock(State().mutex);
                CInputState& state = State();
                if ((mouse.dwFlags & MOUSEEVENTF_MOVE) && (mouse.dwFlags & MOUSEEVENTF_ABSOLUTE)) {
                    const RECT primary = winx::Display().Monitors().front().monitor;
                    state.cursor.x = primary.left + static_cast<LONG>((static_cast<long long>(mouse.dx) *
                                                                       (primary.right - primary.left)) / 65536);
                    state.cursor.y = primary.top + static_cast<LONG>((static_cast<long long>(mouse.dy) *
                                                                      (primary.bottom - primary.top)) / 65536);
                } else if (mouse.dwFlags & MOUSEEVENTF_MOVE) {
                    state.cursor.x += mouse.dx;
                    state.cursor.y += mouse.dy;
                }
                event.point = state.cursor;
                capture = state.capture;
            }
            const HWND target = capture ? capture : WindowFromPoint(event.point);
            queue = target ? QueueOfWindow(target) : nullptr;
            // A pointer that left every window (to another program's on a
            // screen) is no longer in the tracked one.
            if (!target && (mouse.dwFlags & MOUSEEVENTF_MOVE))
                CheckMouseLeave(nullptr, HTNOWHERE);
            // One event per change, in the order Windows reports them.
            const DWORD kinds[] = {MOUSEEVENTF_MOVE,     MOUSEEVENTF_LEFTDOWN,   MOUSEEVENTF_LEFTUP,
                                   MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP,   MOUSEEVENTF_MIDDLEDOWN,
                                   MOUSEEVENTF_MIDDLEUP, MOUSEEVENTF_XDOWN,      MOUSEEVENTF_XUP,
                                   MOUSEEVENTF_WHEEL,    MOUSEEVENTF_HWHEEL};
            for (const DWORD kind : kinds) {
                if (!(mouse.dwFlags & kind))
                    continue;
                event.flags = kind;
                event.data = mouse.mouseData;
                const CMouseKind mouseKind = KindOf(kind, mouse.mouseData);
                if (mouseKind.button) {
                    std::lock_guard lock(State().mutex);
                    State().down[mouseKind.button] = mouseKind.down;
                }
                if (queue)
                    queue->PostInput(event);
            }
        } else if (input.type == INPUT_KEYBOARD) {
            const KEYBDINPUT& key = input.ki;
            event.flags = key.dwFlags;
            event.key = key.wVk;
            event.scan = key.wScan;
            DWORD threadId = 0;
            {
                std::lock_guard lock(State().mutex);
                if (!(key.dwFlags & KEYEVENTF_UNICODE))
                    State().down[key.wVk & 0xFF] = !(key.dwFlags & KEYEVENTF_KEYUP);
                event.point = State().cursor;
                threadId = State().keyboardThread;
            }
            if (threadId)
                queue = CQueueRegistry::Instance().Find(threadId);
            if (queue)
                queue->PostInput(event);
        } else {
            break;
        }
        ++taken;
    }
    return taken;
}

namespace winx {

bool SendInputMethodMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    CInputEvent event;
    event.type = INPUT_KEYBOARD;
    event.time = GetTickCount();
    event.imeMessage = message;
    event.imeWParam = wParam;
    event.imeLParam = lParam;
    DWORD threadId = 0;
    {
        std::lock_guard lock(State().mutex);
        event.point = State().cursor;
        threadId = State().keyboardThread;
    }
    const std::shared_ptr<CThreadQueue> queue = threadId ? CQueueRegistry::Instance().Find(threadId) : nullptr;
    return queue && queue->PostInput(event);
}

}  // namespace winx

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    std::lock_guard lock(State().mutex);
    *point = State().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    const RECT primary = winx::Display().Monitors().front().monitor;
    const LONG width = std::max<LONG>(primary.right - primary.left, 1);
    const LONG height = std::max<LONG>(primary.bottom - primary.top, 1);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = static_cast<LONG>(((static_cast<long long>(x - primary.left) * 65536) + width - 1) / width);
    move.mi.dy = static_cast<LONG>(((static_cast<long long>(y - primary.top) * 65536) + height - 1) / height);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return SendInput(1, &move, sizeof move) == 1 ? TRUE : FALSE;
}

SHORT GetKeyState(int virtualKey)
{
    const BYTE state = t_keyState[static_cast<BYTE>(virtualKey)];
    return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    std::lock_guard lock(State().mutex);
    return State().down[static_cast<BYTE>(virtualKey)] ? static_cast<SHORT>(0x8000) : 0;
}

UINT GetDoubleClickTime()
{
    return winx::Display().DoubleClickTime();
}

HWND SetCapture(HWND window)
{
    HWND previous = nullptr;
    {
        std::lock_guard lock(State().mutex);
        previous = State().capture;
        State().capture = window;
    }
    winx::Display().CapturePointer(window ? TopLevelOf(window) : nullptr);
    if (previous && previous != window && IsWindow(previous))
        SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

BOOL ReleaseCapture()
{
    HWND previous = nullptr;
    {
        std::lock_guard lock(State().mutex);
        previous = State().capture;
        State().capture = nullptr;
    }
    if (previous)
        winx::Display().CapturePointer(nullptr);
    if (previous && IsWindow(previous))
        SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    std::lock_guard lock(State().mutex);
    HWND capture = State().capture;
    if (capture && !IsLiveWindow(capture)) {
        State().capture = nullptr;
        capture = nullptr;
    }
    return capture;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT) || !IsLiveWindow(track->hwndTrack)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (track->dwFlags & TME_CANCEL) {
        std::lock_guard lock(State().mutex);
        if (State().tracked == track->hwndTrack) {
            State().trackFlags &= ~(track->dwFlags & (TME_HOVER | TME_LEAVE));
            if (!(State().trackFlags & (TME_HOVER | TME_LEAVE)))
                State().tracked = nullptr;
        }
        return TRUE;
    }
    // Tracking a window the pointer is not over ends at once.
    POINT cursor{};
    GetCursorPos(&cursor);
    if (WindowFromPoint(cursor) != track->hwndTrack && GetCapture() != track->hwndTrack) {
        if (track->dwFlags & TME_LEAVE)
            PostMouseLeave(track->hwndTrack, track->dwFlags);
        return TRUE;
    }
    HWND previous = nullptr;
    DWORD previousFlags = 0;
    DWORD hoverTime = 0;
    {
        std::lock_guard lock(State().mutex);
        CInputState& state = State();
        if (state.tracked != track->hwndTrack) {
            previous = state.tracked;
            previousFlags = state.trackFlags;
            state.trackFlags = 0;
        }
        state.tracked = track->hwndTrack;
        state.trackFlags |= track->dwFlags & (TME_HOVER | TME_LEAVE | TME_NONCLIENT);
        state.hoverTime = track->dwHoverTime == HOVER_DEFAULT ? kDefaultHoverTimeMs : track->dwHoverTime;
        state.hoverStart = state.cursor;
        hoverTime = state.hoverTime;
    }
    if (previous && (previousFlags & TME_LEAVE))
        PostMouseLeave(previous, previousFlags);
    if (track->dwFlags & TME_HOVER)
        SetTimer(track->hwndTrack, kHoverTimerId, hoverTime, HoverTimerProc);
    return TRUE;
}

BOOL TranslateMessage(const MSG* message)
{
    if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN))
        return FALSE;
    const bool system = message->message == WM_SYSKEYDOWN;
    char16_t character = 0;
    if (message->wParam == VK_PACKET) {
        if (t_packets.empty())
            return FALSE;
        character = static_cast<char16_t>(t_packets.front());
        t_packets.pop_front();
    } else {
        character = CharacterOf(static_cast<BYTE>(message->wParam), (t_keyState[VK_SHIFT] & 0x80) != 0,
                                (t_keyState[VK_CONTROL] & 0x80) != 0);
    }
    if (!character)
        return FALSE;
    return PostMessageW(message->hwnd, system ? WM_SYSCHAR : WM_CHAR, character, message->lParam);
}

int ToUnicode(UINT virtualKey, UINT /*scanCode*/, const BYTE* keyState, LPWSTR buffer, int size, UINT /*flags*/)
{
    if (!keyState || !buffer || size < 1 || virtualKey > 0xFF)
        return 0;
    const char16_t character = CharacterOf(static_cast<BYTE>(virtualKey), (keyState[VK_SHIFT] & 0x80) != 0,
                                           (keyState[VK_CONTROL] & 0x80) != 0);
    if (!character)
        return 0;
    buffer[0] = character;
    return 1;
}
