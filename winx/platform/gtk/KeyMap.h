#pragma once
// Keys on the screen as the window core knows them.

#include "platform/Types.h"

#include <gdk/gdk.h>

namespace winx {

// The virtual key of a GDK key value (the US key that types it for
// punctuation and shifted digits); 0 for a key value with none, such as a
// letter outside A to Z.
BYTE VirtualKeyOfKeyval(guint keyval);
// The scan code of an X key code (set 1, without the extended prefix).
WORD ScanCodeOfKeycode(guint16 keycode);

}  // namespace winx
