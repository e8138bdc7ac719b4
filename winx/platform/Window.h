#pragma once
// Windows, window procedures, per-thread message queues, timers, painting,
// input and the message loop, all in this process. What a screen adds (or
// the null display stands in for) is in Display.h; the files of
// platform/window/ hold one concern each.
//
// A window here is a handle, a class, a procedure, a place in the tree and a
// few words of state, owned by the thread that created it. Each thread that
// uses the window functions gets a message queue. The queue hands out, in
// this order:
//   1. messages other threads sent (run at once, never returned);
//   2. posted messages and posted calls, in the order they were posted;
//   3. the quit message, once nothing is posted;
//   4. input, in the order it came (a pointer move right after another is
//      merged into it);
//   5. WM_PAINT, for a shown window of the thread with something to paint
//      (made when asked for, never queued);
//   6. due timers.
//
// SendMessageW to another thread's window waits until that thread's loop
// runs the procedure, and answers messages sent to the waiting thread in the
// meantime, so two threads sending to each other do not deadlock. A thread
// that ends destroys the windows it still owns; a sender still waiting for
// it gets 0.
//
// Handles are 32-bit values, printable with %08x, unique in the user's
// session: each process issues them from blocks the session hands out
// (WindowDirectory.h), in increasing order within a block, and a value is not
// reused until the session's blocks went round.
//
// Windows of other processes: a window class may declare the messages its
// windows take from other processes (WindowIpc.h). Top-level windows of such
// a class can be found by FindWindowW from other processes, and
// SendMessageW, SendMessageTimeoutW and PostMessageW reach them with their
// parameters carried by value (WM_COPYDATA with its bytes). Everything else
// coming from outside is refused. IsWindow, GetWindowThreadProcessId and
// GetClassNameW answer for such windows too.

#include "platform/ThreadAffinity.h"
#include "platform/Types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HDC__;
using HDC = HDC__*;
struct HRGN__;
using HRGN = HRGN__*;
using COLORREF = DWORD;

using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using PDWORD_PTR = DWORD_PTR*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR timerId, DWORD tickCount);

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;

struct SIZE {
    LONG cx;
    LONG cy;
};

// Rectangles: right and bottom lie outside. An empty rectangle has no width
// or no height; IntersectRect and UnionRect give (0,0,0,0) for nothing.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* result, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* result, const RECT* a, const RECT* b);
BOOL CopyRect(RECT* to, const RECT* from);

// Where a top-level window shows and where it goes when restored; stored by
// the program as these 44 bytes.
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44, "WINDOWPLACEMENT is stored as 44 bytes");

// Show commands.
inline constexpr UINT SW_HIDE = 0;
inline constexpr UINT SW_SHOWNORMAL = 1;
inline constexpr UINT SW_SHOWMINIMIZED = 2;
inline constexpr UINT SW_SHOWMAXIMIZED = 3;
inline constexpr UINT SW_MAXIMIZE = 3;
inline constexpr UINT SW_SHOWNOACTIVATE = 4;
inline constexpr UINT SW_SHOW = 5;
inline constexpr UINT SW_MINIMIZE = 6;
inline constexpr UINT SW_SHOWMINNOACTIVE = 7;
inline constexpr UINT SW_SHOWNA = 8;
inline constexpr UINT SW_RESTORE = 9;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;  // GetTickCount() when it was posted
    POINT pt;    // the cursor position then (0, 0 without a display)
};
using LPMSG = MSG*;

// A class or resource named by a 16-bit number instead of a text.
inline bool IS_INTRESOURCE(const void* name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }
inline LPCWSTR MAKEINTATOM(ATOM atom) { return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom)); }

inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3));

constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return MAKELONG(low, high); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(MAKELONG(low, high)); }

// Window messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_TIMECHANGE = 0x001E;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_DELETEITEM = 0x002D;
inline constexpr UINT WM_VKEYTOITEM = 0x002E;
inline constexpr UINT WM_CHARTOITEM = 0x002F;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_COMPAREITEM = 0x0039;
inline constexpr UINT WM_GETOBJECT = 0x003D;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_GETICON = 0x007F;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr UINT WM_NCMBUTTONUP = 0x00A8;
inline constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
inline constexpr UINT WM_NCXBUTTONDOWN = 0x00AB;
inline constexpr UINT WM_NCXBUTTONUP = 0x00AC;
inline constexpr UINT WM_NCXBUTTONDBLCLK = 0x00AD;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_DEADCHAR = 0x0103;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_SYSDEADCHAR = 0x0107;
inline constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
inline constexpr UINT WM_IME_COMPOSITION = 0x010F;
// WM_IME_COMPOSITION's lParam: what changed.
inline constexpr LPARAM GCS_COMPSTR = 0x0008;
inline constexpr LPARAM GCS_RESULTSTR = 0x0800;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENU = 0x0116;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUSELECT = 0x011F;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_XBUTTONDOWN = 0x020B;
inline constexpr UINT WM_XBUTTONUP = 0x020C;
inline constexpr UINT WM_XBUTTONDBLCLK = 0x020D;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr UINT WM_PARENTNOTIFY = 0x0210;
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_NCMOUSELEAVE = 0x02A2;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_DPICHANGED = 0x02E0;
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_CLEAR = 0x0303;
inline constexpr UINT WM_UNDO = 0x0304;
inline constexpr UINT WM_PRINT = 0x0317;
inline constexpr UINT WM_PRINTCLIENT = 0x0318;
inline constexpr UINT WM_APPCOMMAND = 0x0319;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;

// WM_ACTIVATE's low word.
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// GetWindowLongPtrW / SetWindowLongPtrW indexes; 0 and above address the
// class's cbWndExtra bytes.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

// PeekMessageW options.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

// SendMessageTimeoutW options.
inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;             // do not answer messages sent to the caller meanwhile
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;       // fail at once when the target has not read its queue for 5 s
inline constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;  // keep waiting past the time-out while the target is responsive
inline constexpr UINT SMTO_ERRORONEXIT = 0x0020;

inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Errors of this facility (beside ERROR_INVALID_WINDOW_HANDLE, ERROR_TIMEOUT
// and ERROR_ACCESS_DENIED of Error.h).
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
// WM_COPYDATA can only be sent, never posted.
inline constexpr DWORD ERROR_MESSAGE_SYNC_ONLY = 1159;

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;  // bytes addressed by Get/SetWindowLongPtrW with indexes >= 0
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    LPVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// Classes. Names compare without regard to case; the instance handle is
// ignored (every class here is the process's). The class name text is copied.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// The class's record; its lpszClassName points at text that lives as long as
// the class stays registered.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass);

// Creates a window on the calling thread: WM_NCCREATE (a zero answer fails
// the creation) then WM_CREATE (-1 fails it and destroys the window), both
// with the CREATESTRUCTW in lParam. `menu` is the control id of a child
// window. HWND_MESSAGE as the parent makes a message-only window (no parent).
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// WM_DESTROY to the window, then its children are destroyed, then
// WM_NCDESTROY; its timers and the messages posted to it go with it. Only
// the owning thread may destroy a window (ERROR_ACCESS_DENIED otherwise).
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
// The owning thread's id (0 for an invalid window); the process id when asked.
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Returns the previous value (0 with the last error set on failure).
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
int GetClassNameW(HWND window, LPWSTR name, int room);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR text, int room);
int GetWindowTextLengthW(HWND window);

// The default answers: WM_NCCREATE keeps the window name and answers TRUE,
// WM_CLOSE destroys the window, WM_SETTEXT/WM_GETTEXT/WM_GETTEXTLENGTH keep
// and give the text, WM_QUERYENDSESSION answers TRUE; everything else 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Queues a message for the window's thread (a null window: for the calling
// thread, as PostThreadMessageW would). For a window of another process it
// fails with ERROR_ACCESS_DENIED when the window's class does not take the
// message from outside, and with ERROR_MESSAGE_SYNC_ONLY for WM_COPYDATA.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Fails with ERROR_INVALID_THREAD_ID when the thread has no message queue
// (a thread gets one when it first uses a window, queue or loop function).
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Asks the calling thread's loop to end: GetMessageW answers WM_QUIT with
// this code once no posted message is left.
void PostQuitMessage(int exitCode);
// Runs the window's procedure and returns its answer: directly on the
// window's own thread; from another thread by handing the message to the
// owning thread and waiting for it (see the top of this file). 0 with
// ERROR_INVALID_WINDOW_HANDLE for an invalid window. A window of another
// process is waited for at most winx::kCrossProcessSendLimitMs (WindowIpc.h).
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessageW with a time-out (milliseconds) for another thread's
// window. Non-zero on success with the answer in *result; 0 with
// ERROR_TIMEOUT when the time ran out (the target still runs the message
// later; its answer is dropped), or ERROR_INVALID_WINDOW_HANDLE. For a
// window of another process also ERROR_ACCESS_DENIED when its class does not
// take the message from outside; INFINITE stands for
// winx::kCrossProcessSendLimitMs there, and SMTO_NOTIMEOUTIFNOTHUNG is not
// honoured (the other process's responsiveness cannot be watched).
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result);

// The first top-level window (not a child, not message-only) with the class
// (any class when null) and the title (any title when null): this process's
// own windows first, the most recently created first, then the windows that
// other processes published (WindowIpc.h), the most recently published
// first. Null when there is none.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);

// Waits for and removes the next message for the calling thread. Returns 0
// for WM_QUIT, -1 for an invalid window filter, otherwise non-zero. A filter
// window of null takes every message of the thread, (HWND)-1 only thread
// messages; first == last == 0 takes every message number (WM_QUIT is
// always taken).
BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last);
// The same without waiting: FALSE when nothing is there. PM_NOREMOVE leaves
// the message in the queue (a due timer stays due).
BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT options);
// For WM_KEYDOWN or WM_SYSKEYDOWN of a key that types a character (with
// the shift state the thread has taken), posts WM_CHAR or WM_SYSCHAR with
// it; VK_PACKET posts the UTF-16 unit it carries. TRUE when it posted.
BOOL TranslateMessage(const MSG* message);
// Runs the procedure of the message's window (or the procedure of the timer
// that made a WM_TIMER) and returns its answer; 0 for thread messages.
LRESULT DispatchMessageW(const MSG* message);

// Timers. A window's timer fires on the window's thread, whichever thread
// set it; setting the same id again restarts it with the new period. With no
// window, the timer belongs to the calling thread and its id is made here
// (unless `timerId` names an existing timer of the thread). The period is
// kept within USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM. WM_TIMER comes only
// when nothing is posted; a timer that is late fires once, not once per
// missed period. Time is read from the platform clock (Clock.h). Returns
// the timer's id (a window timer with id 0 keeps that id and returns 1), 0
// on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapse, TIMERPROC timerProc);
BOOL KillTimer(HWND window, UINT_PTR timerId);

// ---------------------------------------------------------------------------
// Position, size, z-order and visibility.
//
// A child window's rectangle is in its parent's client coordinates, any
// other window's in screen coordinates; a client rectangle starts at 0, 0.
// Siblings (the children of one parent, or the top-level windows) are kept
// in z-order: a new top-level window goes on top, a new child below its
// siblings (so the first child made is the first in tab and z order).
//
// Creation sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, then WM_SIZE and
// WM_MOVE, and for a window made with WS_VISIBLE the show sequence below.
// Every change of place goes through one core, SetWindowPos: it sends
// WM_WINDOWPOSCHANGING (the procedure may change the WINDOWPOS), applies
// the change (WM_NCCALCSIZE when the size or frame changes), sends
// WM_WINDOWPOSCHANGED, whose default answer sends WM_MOVE and WM_SIZE for
// what changed, and invalidates what was uncovered or resized. ShowWindow
// sends WM_SHOWWINDOW first; MoveWindow and SetParent use the core.
// DestroyWindow hides a visible window through it before WM_DESTROY.

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<LONG_PTR>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2));

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

// WM_NCCALCSIZE with wParam TRUE: rgrc[0] is the new window rectangle on
// the way in and the new client rectangle on the way out (both in the
// parent's coordinates).
struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// WM_SIZE's wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
// Makes the window a child of `parent` (null: top-level) at the same
// coordinates, now in the new parent's client area; the previous parent,
// or null on failure.
HWND SetParent(HWND window, HWND parent);
BOOL IsWindowVisible(HWND window);
BOOL IsChild(HWND parent, HWND window);
// WS_DISABLED; a disabled window takes no mouse or keyboard input.
// Returns whether it was disabled before. Sends WM_ENABLE.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// In screen coordinates.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// From the client coordinates of one window (null: the screen) to another's.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
// Siblings and children in z-order (GW_HWNDNEXT goes down).
HWND GetWindow(HWND window, UINT command);

inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;
HWND GetAncestor(HWND window, UINT flags);

// The deepest visible, enabled window of this process under a screen point,
// top-level windows in z-order first; null when there is none.
HWND WindowFromPoint(POINT point);
// The child of `parent` (or `parent` itself) under a point in its client
// coordinates; null outside the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point);

// The window rectangle that gives a client rectangle with these styles.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// The show state and the restored rectangle of a window. As on Windows, the
// rectangle of a top-level window that is not a tool window is in
// workspace coordinates: relative to the work area of its monitor, which
// differs from screen coordinates when a task bar lies left of or above
// it. showCmd is SW_HIDE for a hidden window, SW_SHOWMINIMIZED,
// SW_SHOWMAXIMIZED or SW_SHOWNORMAL. The minimised and maximised positions
// are not kept (0).
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
// Puts the window at the rectangle and shows it with showCmd (a maximised
// window restores to the rectangle). FALSE for a length other than 44.
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);

// ---------------------------------------------------------------------------
// Painting.
//
// Each top-level window has a backing store of 32-bit pixels its size
// (platform/GdiDc.h); child windows paint into their part of it. Each
// window has an update region: InvalidateRect adds to it (and to the update
// regions of the children it covers, unless the window has WS_CLIPCHILDREN),
// BeginPaint takes it. A thread gets WM_PAINT for a visible window with
// something to paint only when no sent, posted or input message waits
// (parents before their children). BeginPaint sends WM_NCPAINT when the
// frame is owed, then WM_ERASEBKGND when the invalidation asked for erasing
// (the default answer fills the class brush), and gives a context clipped to
// the update region, the window's shape, its ancestors' client areas, its
// upper siblings when it has WS_CLIPSIBLINGS and its children when it has
// WS_CLIPCHILDREN. EndPaint hands the painted area to the display.

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;  // the background still needs erasing
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// WM_PRINT / WM_PRINTCLIENT flags.
inline constexpr LPARAM PRF_CHECKVISIBLE = 0x0001;
inline constexpr LPARAM PRF_NONCLIENT = 0x0002;
inline constexpr LPARAM PRF_CLIENT = 0x0004;
inline constexpr LPARAM PRF_ERASEBKGND = 0x0008;
inline constexpr LPARAM PRF_CHILDREN = 0x0010;

// RedrawWindow flags.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_NOCHILDREN = 0x0040;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;

// Layered windows.
inline constexpr DWORD LWA_COLORKEY = 0x00000001;
inline constexpr DWORD LWA_ALPHA = 0x00000002;

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A null rectangle: the whole client area.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
// Paints the window and its children now, when they have something to
// paint (WM_PAINT sent, not posted).
BOOL UpdateWindow(HWND window);
// The update region's bounds; FALSE when it is empty.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
// A context over the client area (GetDC) or the whole window (GetWindowDC).
// Any thread may ask; null for a window that is gone. Give it back with
// ReleaseDC, which hands what was drawn to the display.
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// The window's shape: the region is taken over (do not free it); null
// goes back to the rectangle.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw);
int GetWindowRgn(HWND window, HRGN region);
BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND window, COLORREF* key, BYTE* alpha, DWORD* flags);
// Sends WM_PRINT to the window with a context over its own backing store
// area; the default WM_PRINT sends WM_ERASEBKGND and WM_PRINTCLIENT.
BOOL PrintWindow(HWND window, HDC dc, UINT flags);

// ---------------------------------------------------------------------------
// Input.
//
// Mouse and keyboard input enters through SendInput, from a display or from
// a test, and waits in the queue of the thread whose window it is for (the
// window under the pointer, or the capture; keys go to the thread that
// activated a window last), in the place the top of this file gives it.
//
// When a thread takes a pointer event, it asks the window WM_NCHITTEST
// (HTTRANSPARENT passes the point to the window below); for a button going
// down in a window that is not active, WM_MOUSEACTIVATE (whose default asks
// the parent first) and the activation it allows; then WM_SETCURSOR (whose
// default asks the parent first, then shows the class cursor in the client
// area) and finally the mouse message: client messages with client
// coordinates, non-client ones (WM_NC*) with screen coordinates and the hit
// code in wParam. A second press within the double-click time and rectangle
// becomes a double click only for a class with CS_DBLCLKS. The wheel goes to
// the focus window. Keys go to the focus window (WM_SYSKEY* with Alt held);
// TranslateMessage posts WM_CHAR (WM_SYSCHAR) for keys that type a
// character.

// WM_NCHITTEST answers.
inline constexpr LRESULT HTERROR = -2;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTSYSMENU = 3;
inline constexpr LRESULT HTMINBUTTON = 8;
inline constexpr LRESULT HTMAXBUTTON = 9;
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;
inline constexpr LRESULT HTBORDER = 18;
inline constexpr LRESULT HTCLOSE = 20;

// WM_MOUSEACTIVATE answers.
inline constexpr LRESULT MA_ACTIVATE = 1;
inline constexpr LRESULT MA_ACTIVATEANDEAT = 2;
inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// WM_SYSCOMMAND commands (the low four bits carry the hit code).
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// Key and button states in a mouse message's wParam.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
inline constexpr WPARAM MK_XBUTTON1 = 0x0020;
inline constexpr WPARAM MK_XBUTTON2 = 0x0040;

inline constexpr int WHEEL_DELTA = 120;

// Virtual keys the core itself looks at; letters and digits are their
// ASCII capitals and digits.
inline constexpr BYTE VK_LBUTTON = 0x01;
inline constexpr BYTE VK_RBUTTON = 0x02;
inline constexpr BYTE VK_MBUTTON = 0x04;
inline constexpr BYTE VK_XBUTTON1 = 0x05;
inline constexpr BYTE VK_XBUTTON2 = 0x06;
inline constexpr BYTE VK_BACK = 0x08;
inline constexpr BYTE VK_TAB = 0x09;
inline constexpr BYTE VK_RETURN = 0x0D;
inline constexpr BYTE VK_SHIFT = 0x10;
inline constexpr BYTE VK_CONTROL = 0x11;
inline constexpr BYTE VK_MENU = 0x12;
inline constexpr BYTE VK_ESCAPE = 0x1B;
inline constexpr BYTE VK_SPACE = 0x20;
inline constexpr BYTE VK_PRIOR = 0x21;
inline constexpr BYTE VK_NEXT = 0x22;
inline constexpr BYTE VK_END = 0x23;
inline constexpr BYTE VK_HOME = 0x24;
inline constexpr BYTE VK_LEFT = 0x25;
inline constexpr BYTE VK_UP = 0x26;
inline constexpr BYTE VK_RIGHT = 0x27;
inline constexpr BYTE VK_DOWN = 0x28;
inline constexpr BYTE VK_DELETE = 0x2E;
inline constexpr BYTE VK_F2 = 0x71;
inline constexpr BYTE VK_APPS = 0x5D;
// A key the input method took to compose text; the text follows as
// characters.
inline constexpr BYTE VK_PROCESSKEY = 0xE5;
inline constexpr BYTE VK_PACKET = 0xE7;

inline constexpr DWORD INPUT_MOUSE = 0;
inline constexpr DWORD INPUT_KEYBOARD = 1;

inline constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
inline constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr DWORD MOUSEEVENTF_MIDDLEDOWN = 0x0020;
inline constexpr DWORD MOUSEEVENTF_MIDDLEUP = 0x0040;
inline constexpr DWORD MOUSEEVENTF_XDOWN = 0x0080;
inline constexpr DWORD MOUSEEVENTF_XUP = 0x0100;
inline constexpr DWORD MOUSEEVENTF_WHEEL = 0x0800;
inline constexpr DWORD MOUSEEVENTF_HWHEEL = 0x1000;
// dx, dy are 0..65535 over the primary monitor instead of a relative move.
inline constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;

inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
// wScan is a UTF-16 unit typed as it is (VK_PACKET).
inline constexpr DWORD KEYEVENTF_UNICODE = 0x0004;

struct MOUSEINPUT {
    LONG dx;
    LONG dy;
    DWORD mouseData;  // wheel delta, or which X button
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};

struct KEYBDINPUT {
    WORD wVk;
    WORD wScan;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};

struct INPUT {
    DWORD type;
    union {
        MOUSEINPUT mi;
        KEYBDINPUT ki;
    };
};

// Queues the events in order; returns how many were taken.
UINT SendInput(UINT count, const INPUT* inputs, int size);
namespace winx {
// Queues a message of the input method (WM_IME_STARTCOMPOSITION,
// WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION) for the window with the
// keyboard focus, in order with the keys queued before and after it. False
// when no thread takes keyboard input.
bool SendInputMethodMessage(UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace winx
BOOL GetCursorPos(POINT* point);
// Moves the pointer as a move event would.
BOOL SetCursorPos(int x, int y);
// High bit: down; low bit: toggled. From the input the calling thread has
// taken so far (GetKeyState) or as it entered (GetAsyncKeyState).
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);
// The character the key types with the shift and control state of
// `keyState` (256 bytes, high bit: down), on the US layout the core
// translates with (as TranslateMessage does): 1 with it in buffer[0], 0
// when the key types none.
int ToUnicode(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int size, UINT flags);
// From the display in use.
UINT GetDoubleClickTime();

HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

inline constexpr DWORD TME_HOVER = 0x00000001;
inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_NONCLIENT = 0x00000010;
inline constexpr DWORD TME_CANCEL = 0x80000000;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
// WM_MOUSELEAVE once the pointer leaves the window, WM_MOUSEHOVER once it
// rests in it for the hover time; each is asked for again after it came.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

// Activation and keyboard focus. Each thread keeps its own active window
// (one of its top-level windows) and focus window (the active window or one
// of its descendants). Activating sends WM_NCACTIVATE and WM_ACTIVATE
// (WA_INACTIVE) to the window that loses it, then WM_NCACTIVATE and
// WM_ACTIVATE (WA_ACTIVE) to the one that gains it; the default WM_ACTIVATE
// gives the newly active window the focus. Focus moves with WM_KILLFOCUS to
// the old window and WM_SETFOCUS to the new one.
//
// SetActiveWindow on a window of another thread of this process is run by
// that thread, from its queue: the call returns that thread's active window
// at the time of asking, and the activation happens when the thread next
// takes its messages.
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
HWND GetFocus();
// Null takes the focus away from the thread's windows.
HWND SetFocus(HWND window);

// Cursors. The standard shapes are named by these numbers; LoadCursorW with
// no module gives a handle for each, which the display shows.
inline const LPCWSTR IDC_ARROW = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32512));
inline const LPCWSTR IDC_IBEAM = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32513));
inline const LPCWSTR IDC_WAIT = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32514));
inline const LPCWSTR IDC_CROSS = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32515));
inline const LPCWSTR IDC_SIZENWSE = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32642));
inline const LPCWSTR IDC_SIZENESW = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32643));
inline const LPCWSTR IDC_SIZEWE = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32644));
inline const LPCWSTR IDC_SIZENS = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32645));
inline const LPCWSTR IDC_SIZEALL = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32646));
inline const LPCWSTR IDC_NO = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32648));
inline const LPCWSTR IDC_HAND = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32649));
// A standard cursor (module null, name one of IDC_*); null for anything
// else (cursors from resources are not kept here).
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Sets the process's cursor shape; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Carets. A thread has at most one, made for one of its windows; its place
// is in that window's client coordinates, and it goes with the window. It
// is not drawn here (there is no ShowCaret yet): its place tells the
// screen's input method where typing happens, so that the composition and
// its candidates show there. A width or height of 0 is the border's.
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// FALSE when the thread has no caret.
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);

namespace winx {

// A modal loop on the calling thread, as dialogs, menus, drags and the move
// and size loop run it: `owner` (when given) is disabled meanwhile and
// enabled again after; every message goes through the thread's message
// loop filters (CMessageLoop::Current) before it is translated and
// dispatched; idle passes run while nothing waits. `handle` sees each
// message first and answers true when it handled it (null: none). It ends
// when `done` answers true (asked after each message) or at WM_QUIT, which
// is posted again for the outer loop; false then.
bool RunModalLoop(HWND owner, const std::function<bool(MSG&)>& handle, const std::function<bool()>& done);

// Gives the calling thread its message queue now, so that other threads can
// post to it before it first waits.
void EnsureMessageQueue();

// Waits until the calling thread has a message to take (sent messages are
// answered meanwhile) or the time-out passes; true when a message is there.
bool WaitForThreadMessage(DWORD timeoutMs);

// Runs `call` on the thread, from its message loop, in order with the
// messages posted to it; the loop sees a WM_NULL thread message for it (so
// its idle passes run again afterwards). False when the thread has no queue.
// Calls still queued when the thread ends are dropped without running.
bool PostCallToThread(DWORD threadId, std::function<void()> call);

// Makes the thread's message loop wake and run its idle passes again (a
// WM_NULL thread message; wakes already pending are merged into one).
// Used by code that queues idle-time work from other threads. False when the
// thread has no queue.
bool WakeThread(DWORD threadId);

// The answer to a message the calling thread handed elsewhere (to another
// process, say), given later by any thread. The thread that made the object
// waits for it with Wait and answers the messages sent to it meanwhile, as
// a thread waiting in SendMessageW does, so that two parties sending to each
// other do not deadlock. Copies share one answer.
class CSentMessageAnswer {
public:
    CSentMessageAnswer();
    ~CSentMessageAnswer();
    CSentMessageAnswer(const CSentMessageAnswer&);
    CSentMessageAnswer& operator=(const CSentMessageAnswer&);

    // Any thread; only the first call counts.
    void Complete(LRESULT result, bool delivered);
    // The creating thread: waits until the answer is given or `timeoutMs`
    // passes (false then). `answerOthers` false waits without answering
    // messages sent to the thread (SMTO_BLOCK).
    bool Wait(bool answerOthers, DWORD timeoutMs);
    LRESULT Result() const;
    bool Delivered() const;

private:
    struct CState;
    std::shared_ptr<CState> m_state;
};

// Hands a message to a window of this process as a message sent from another
// thread, without waiting: the window's own thread runs its procedure when it
// next answers sent messages, and then calls `answered` with the procedure's
// answer (delivered true). When the window or its thread goes away first,
// `answered` gets (0, false) on whichever thread notices. `keepAlive` (what
// lParam points into, say) lives until then. False, with the last error set,
// when the window is not a window of this process (ERROR_INVALID_WINDOW_HANDLE)
// or, with `abortIfHung`, its thread has not looked at its queue for 5 s
// (ERROR_TIMEOUT); `answered` is not called then.
bool InjectSentMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<void> keepAlive,
                       bool abortIfHung, std::function<void(LRESULT result, bool delivered)> answered);

// Whether the handle is of a block this process issues handles from (a
// handle of this process, live or not).
bool IsHandleOfThisProcess(HWND window);

// The backing store of the window's top-level window written as a PNG
// (32-bit with alpha); false when there is none or the file cannot be
// written.
bool SaveWindowImage(HWND window, const std::string& pngPath);
// One pixel of the backing store at the window's client coordinates,
// 0xAARRGGBB; 0 outside or without a backing store.
DWORD WindowPixel(HWND window, int x, int y);

}  // namespace winx

// ---------------------------------------------------------------------------
// The message loop with pre-translation filters and idle handlers.

class CMessageFilter {
public:
    // TRUE when the message was handled and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* message) = 0;

protected:
    ~CMessageFilter() = default;
};

class CIdleHandler {
public:
    // TRUE when this handler has more idle work to do right away.
    virtual BOOL OnIdle() = 0;

protected:
    ~CIdleHandler() = default;
};

// The loop of one thread. While no message is waiting it runs idle passes,
// with a growing pass count, until a pass answers that no idle work is left;
// then it waits for a message, offers it to the filters (the one added last
// first) and otherwise translates and dispatches it. Any message but
// WM_MOUSEMOVE, WM_NCMOUSEMOVE, WM_PAINT and 0x0118 (the system caret timer)
// re-arms the idle passes. Run returns the exit code of the quit message.
//
// A loop is built and run on its thread and registers itself as that
// thread's loop (Current) for its lifetime, so windows can add their filters
// and idle handlers to it. Filters and handlers may be added or removed
// while the loop calls them.
class CMessageLoop {
public:
    CMessageLoop();
    virtual ~CMessageLoop();
    CMessageLoop(const CMessageLoop&) = delete;
    CMessageLoop& operator=(const CMessageLoop&) = delete;

    // The innermost loop built on the calling thread, or null.
    static CMessageLoop* Current();

    BOOL AddMessageFilter(CMessageFilter* filter);
    BOOL RemoveMessageFilter(CMessageFilter* filter);
    BOOL AddIdleHandler(CIdleHandler* handler);
    BOOL RemoveIdleHandler(CIdleHandler* handler);

    int Run();

    // Whether a message re-arms the idle passes.
    static BOOL IsIdleMessage(const MSG* message);

    // One idle pass: asks every idle handler; TRUE when one wants more.
    virtual BOOL OnIdle(int passCount);
    // Offers the message to the filters; TRUE when one handled it. Modal
    // loops of the thread offer their messages here too.
    virtual BOOL PreTranslateMessage(MSG* message);

protected:
    MSG m_msg{};

private:
    winx::CThreadAffinity m_affinity;  // the thread the loop was built on
    std::vector<CMessageFilter*> m_filters;
    std::vector<CIdleHandler*> m_idleHandlers;
    CMessageLoop* m_outer;
};
