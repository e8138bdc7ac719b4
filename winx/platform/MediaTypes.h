#pragma once
// The system's table of media types by file extension: what Windows keeps
// as the "Content Type" value of HKEY_CLASSES_ROOT\.ext. Here it is the
// mime.types file of the system (Debian's media-types package), read once
// per process on first use.

#include "platform/String.h"

#include <string_view>

namespace winx {

// The media type the system gives `extension` (with or without its leading
// dot; the table's extensions are compared without regard to case). False,
// and `type` untouched, when the table has none.
bool QuerySystemContentType(const char16_t* extension, CString& type);

// The same, read from the mime.types text `table` ("type ext ext..." lines,
// '#' comments): a later line does not replace an extension an earlier one
// gave.
bool FindContentTypeInTable(std::string_view table, const char16_t* extension, CString& type);

}  // namespace winx
