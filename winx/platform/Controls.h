#pragma once
// The system's own child controls that every program may create by class
// name, and finding a window's children by their ids.
//
// "Button": the push button (BS_PUSHBUTTON) and the default push button
// (BS_DEFPUSHBUTTON, drawn with a dark frame). It draws its text in the
// font WM_SETFONT gave it (the default GUI font until then), with '&'
// marking the mnemonic. A click (the left button pressed and released over
// it, the space bar while it has the focus, or BM_CLICK) sends its parent
// WM_COMMAND with BN_CLICKED and its id; a disabled button takes none.
//
// "Static": a line or paragraph of text (SS_LEFT, SS_CENTER, SS_RIGHT;
// SS_NOPREFIX shows '&' as it is) on the parent's background: the brush the
// parent answers WM_CTLCOLORSTATIC with, else the button face colour. It is
// transparent to the pointer.
//
// Both are registered in every process and draw on the window core, so
// they work on either display.
//
// The dialog manager's keyboard: IsDialogMessageW gives a window with
// controls the keys of a dialog. Tab and Shift+Tab move the focus among the
// visible, enabled WS_TABSTOP children in z-order (unless the focused
// control wants the tab, DLGC_WANTTAB); Enter clicks the focused push
// button, else the default push button, else sends IDOK; Escape sends
// IDCANCEL (controls that want every key, DLGC_WANTALLKEYS, keep them).
// Every other message of the window or its children is translated and
// dispatched. A modeless window calls it from its message filter.

#include "platform/Types.h"
#include "platform/Window.h"

inline const LPCWSTR WC_BUTTON = u"Button";
inline const LPCWSTR WC_STATIC = u"Static";

inline constexpr DWORD BS_PUSHBUTTON = 0x00000000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001;
inline constexpr DWORD BS_TYPEMASK = 0x0000000F;

inline constexpr DWORD SS_LEFT = 0x00000000;
inline constexpr DWORD SS_CENTER = 0x00000001;
inline constexpr DWORD SS_RIGHT = 0x00000002;
inline constexpr DWORD SS_TYPEMASK = 0x0000001F;
inline constexpr DWORD SS_NOPREFIX = 0x00000080;

// Button notifications (the high word of WM_COMMAND's wParam) and messages.
inline constexpr WORD BN_CLICKED = 0;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr LRESULT BST_PUSHED = 0x0004;
inline constexpr LRESULT BST_FOCUS = 0x0008;

// WM_GETDLGCODE answers.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// TRUE when the message was for the window or its children (and has been
// handled or dispatched).
BOOL IsDialogMessageW(HWND dialog, MSG* message);
// The next (or, with `previous`, the previous) tab stop after `control`.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

// The child of `parent` with the id (GWLP_ID), searched among its direct
// children; null with ERROR_CONTROL_ID_NOT_FOUND.
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND window);
BOOL SetDlgItemTextW(HWND parent, int id, LPCWSTR text);

inline constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
