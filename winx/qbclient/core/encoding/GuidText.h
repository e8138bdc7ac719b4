#pragma once
// The text forms of GUIDs: upper-case "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// or the same without braces.

#include "platform/Com.h"
#include "platform/String.h"

#include <string>

// Sets `out` to the text of `guid`, without the braces when `noBraces`.
CString& FormatGuidInto(const GUID& guid, CString& out, bool noBraces = false);
void FormatGuidAnsi(const GUID& guid, std::string& out, bool noBraces = false);

// Reads a GUID at the start of `text`: the braced form when the text starts
// with "{", else the bare form, each field taking up to its width of
// hexadecimal digits of either case. Returns the characters consumed (38 or
// 36 for full fields); text after the GUID is left to the caller. 0 when the
// text is null, empty or no GUID (`guid` is unspecified then).
int StringToGuid(const char16_t* text, GUID& guid);
int ParseGuidAnsi(const char* text, GUID& guid);
