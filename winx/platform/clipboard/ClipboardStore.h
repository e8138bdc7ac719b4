#pragma once
// What the OLE clipboard calls keep in the clipboard store: the data object
// OleSetClipboard put there last, with the content's sequence number then.
// Private to platform/clipboard/.

#include "platform/Clipboard.h"

namespace winx::detail {

void RememberOleClipboardObject(IDataObject* data);
// Whether `data` is the object remembered and the content has not changed
// since.
bool IsOleClipboardObjectCurrent(IDataObject* data);

}  // namespace winx::detail
