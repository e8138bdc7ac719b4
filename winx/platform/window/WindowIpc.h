#pragma once
// Window messages between the processes of one user.
//
// A window class declares the messages its windows take from other
// processes: WM_COPYDATA, and messages whose parameters are plain numbers
// (WM_CLOSE, WM_COMMAND, WM_PASTE, WM_ENDSESSION, a registered message or a
// class-defined WM_USER/WM_APP message that carries numbers). A message from
// outside that the class did not declare is refused; a message whose
// parameters Windows would pass as pointers (WM_SETTEXT, WM_CREATE...) cannot
// be declared at all, since nothing but values crosses.
//
// Top-level windows of a declaring class are published in the session's
// window directory (WindowDirectory.h) as long as they exist, and the process
// runs one endpoint for them: a sequenced-packet socket
// "windows/<pid>.sock" in the runtime folder, served by one thread of its
// own. What another process's FindWindowW, SendMessageW,
// SendMessageTimeoutW and PostMessageW do with such a window:
//   - FindWindowW finds it by class (and title) in the directory; records of
//     processes that no longer run are dropped, never used.
//   - A send travels as {window, message, wParam, lParam} by value; for
//     WM_COPYDATA the COPYDATASTRUCT's dwData and cbData bytes instead of
//     lParam. The receiving process hands it to the window's own thread as a
//     message sent from another thread, with lParam pointing at a
//     COPYDATASTRUCT over its own copy of the bytes (lpData null when there
//     are none), and the procedure's answer travels back. The sending
//     thread answers messages sent to it meanwhile (unless SMTO_BLOCK), so
//     two processes sending to each other do not deadlock.
//   - A post is queued on the window's thread; the sender learns only that
//     it was queued. WM_COPYDATA cannot be posted (ERROR_MESSAGE_SYNC_ONLY).
// Both ends check that the other runs as the same user (SO_PEERCRED), and
// the receiver checks every length of a request against the bytes that
// arrived. No wait on another process is unbounded: see the limits below.

#include "platform/Window.h"
#include "platform/window/WindowDirectory.h"

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace winx {

// The longest WM_COPYDATA payload that crosses to another process.
inline constexpr DWORD kMaxCrossProcessCopyDataBytes = 16 * 1024 * 1024;
// How long SendMessageW (and SendMessageTimeoutW with INFINITE) waits at
// most for a window of another process.
inline constexpr DWORD kCrossProcessSendLimitMs = 10000;
// How long PostMessageW waits at most for another process to queue a
// message.
inline constexpr DWORD kCrossProcessPostLimitMs = 1000;
// How long a receiving process waits at most for the rest of a request
// that has begun to arrive.
inline constexpr DWORD kCrossProcessRequestLimitMs = 5000;

// Whether a message's parameters are values that may cross to another
// process: WM_COPYDATA (its bytes are copied), the system messages WM_NULL,
// WM_CLOSE, WM_QUERYENDSESSION, WM_ENDSESSION, WM_ACTIVATEAPP,
// WM_TIMECHANGE, WM_COMMAND, WM_SYSCOMMAND, WM_CUT, WM_COPY, WM_PASTE,
// WM_CLEAR, WM_UNDO, and every class-defined or registered message (WM_USER
// and above), which its class declares only when it carries numbers.
bool CanCrossProcesses(UINT message);

// Declares the messages that windows of the class (by name, compared as
// class names are) take from other processes, replacing an earlier
// declaration; an empty list withdraws it. Windows created before the
// declaration are not published. False with ERROR_INVALID_PARAMETER when
// the name is empty or a message cannot cross (CanCrossProcesses).
bool AcceptMessagesFromOtherProcesses(std::u16string_view className, std::initializer_list<UINT> messages);
// The same for a list made at run time (registered message numbers).
bool AcceptMessagesFromOtherProcesses(std::u16string_view className, std::span<const UINT> messages);

// Whether the class takes the message from other processes.
bool AcceptsMessageFromOtherProcesses(std::u16string_view className, UINT message);

// ---------------------------------------------------------------------------
// The window core's side (Window.cpp calls these; nothing else needs to).
namespace ipc {

// A top-level window was created / destroyed / renamed.
void OnTopLevelWindowCreated(HWND window, std::u16string_view className, std::u16string_view title, DWORD threadId);
void OnWindowDestroyed(HWND window);
void OnWindowTextChanged(HWND window, std::u16string_view title);

// PostMessageW and SendMessageTimeoutW for a handle that is not this
// process's.
BOOL PostToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           PDWORD_PTR result);

// The published record of another process's window that still runs.
std::optional<PublishedWindow> FindOtherProcessWindow(HWND window);
// FindWindowW among other processes' published windows.
HWND FindOtherProcessWindowByClass(const std::u16string* className, const std::u16string* title);

}  // namespace ipc

}  // namespace winx
