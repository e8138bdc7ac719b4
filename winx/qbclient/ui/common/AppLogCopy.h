#pragma once
// The copy step of the application log viewer: the report header and the
// text for copying go on the clipboard as Unicode text.
//
// Threads: the thread that owns `window`.

#include "platform/String.h"
#include "platform/Window.h"

// Opens the clipboard for `window`, empties it and puts header and text
// there as CF_UNICODETEXT with the terminating NUL. False when the clipboard
// cannot be opened or the text cannot be put there (each failure goes to
// the debug log); nothing else is changed.
bool CopyAppLogReport(HWND window, const CString& header, const CString& text);
