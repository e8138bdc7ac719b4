#pragma once
// Message texts: string resources completed with values at run time, and the
// text of a Win32 or WinINet error code.
//
// Translated resource texts use positional placeholders "{0}" to "{9}", so a
// translator can reorder the values; older texts still carry printf markers
// ("%s", "%u"), which are turned into positional ones first.

#include "platform/String.h"
#include "platform/Types.h"
#include "qbclient/core/resources/ResString.h"

#include <array>

// The arguments of FormatTextV: entry d fills placeholder {d}; null entries
// have no argument.
using CFormatTextArgs = std::array<const CString*, 10>;

// A non-null value below 0x10000 is a resource id (MAKEINTRESOURCE style) and
// gives that string resource; anything else is copied as text, null giving
// the empty string.
CString StringOrResourceId(const char16_t* textOrId);

// Rewrites every "%u" and "%s" as "{0}", "{1}", ... in order of appearance;
// other percent signs stay as they are.
void ConvertPrintfToPositional(CString& text);

// Fills the placeholders of `text` (printf markers are converted first). A
// placeholder without argument stays visible as a percent sign and the digit
// after its own ({0} gives "%1"); argument texts are inserted as they are and
// never scanned for placeholders themselves.
CString& FormatTextV(CString& out, const char16_t* text, const CFormatTextArgs& args);

CString& FormatText1(CString& out, const char16_t* text, const CString& arg0);
CString& FormatText2(CString& out, const char16_t* text, const CString& arg0, const CString& arg1);
CString& FormatText3(CString& out, const char16_t* text, const CString& arg0, const CString& arg1,
                     const CString& arg2);
CString& FormatText5(CString& out, const char16_t* text, const CString& arg0, const CString& arg1,
                     const CString& arg2, const CString& arg3, const CString& arg4);

// LoadResString, ConvertPrintfToPositional, then FormatTextV.
CString& FormatResText1(CString& out, UINT id, const CString& arg0);
CString& FormatResText2(CString& out, UINT id, const CString& arg0, const CString& arg1);
CString& FormatResText3(CString& out, UINT id, const CString& arg0, const CString& arg1, const CString& arg2);
CString& FormatResText4(CString& out, UINT id, const CString& arg0, const CString& arg1, const CString& arg2,
                        const CString& arg3);

// The one-line message of a Win32 code, or of a WinINet code (12000 to 12999);
// the code in decimal when there is no message.
CString& GetErrorText(CString& out, DWORD code);
