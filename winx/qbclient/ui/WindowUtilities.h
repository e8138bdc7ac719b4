#pragma once
// Small window utilities that many windows and layout dialogs share.
//
// Threads: MoveRectIntoWorkArea and GetWindowTextColor from any thread;
// HandleAccessibleWindowMessage on the window's thread.

#include "platform/Window.h"
#include "qbclient/app/base/display/UIColor.h"
#include "qbclient/ui/AccessibleDelegate.h"

// Moves the rectangle, keeping its size, into the work area of its monitor
// (the monitor of its top-left corner, else the one it overlaps most). A
// rectangle larger than the work area ends with its left (or top) edge on
// the work area's edge. True when it moved it; false when it found no
// monitor or the rectangle already lay inside the work area.
bool MoveRectIntoWorkArea(RECT& rect);

// The accessibility part of the message map of a window whose object is an
// IAccessibleDelegate: WM_GETOBJECT for OBJID_CLIENT answers the owner's
// object (true, with the answer in `result`); WM_DESTROY disconnects it and
// goes on unhandled. Every other message and every alternate map (`mapId`
// not 0) is left unhandled (false).
bool HandleAccessibleWindowMessage(IAccessibleDelegate& owner, HWND window, UINT message, WPARAM wParam,
                                   LPARAM lParam, LRESULT& result, DWORD mapId);

// The colour layout texts are drawn in by default: the system colour
// COLOR_WINDOWTEXT, read at each use. Made once, on first use.
const CUIColor& GetWindowTextColor();
