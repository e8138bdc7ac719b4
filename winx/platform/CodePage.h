#pragma once
// Code pages: text in the byte encodings that Windows names by number,
// decoded to UTF-16.
//
// The ANSI and OEM code pages of this platform are UTF-8, decoded by the
// program's own UTF-8 codec. Every other code page decodes through iconv,
// under the name that glibc gives the same character set. Code pages that
// glibc does not carry (some EBCDIC and Macintosh pages, the ISCII pages,
// DOS-720, HZ) are unknown here: a call with one fails as Windows fails for
// a code page that is not installed.

#include "platform/Types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF7 = 65000;
inline constexpr UINT CP_UTF8 = 65001;

// Decoding fails (ERROR_NO_UNICODE_TRANSLATION) on a byte sequence that is
// not valid in the code page, instead of putting U+FFFD in its place.
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

// Decodes `byteCount` bytes (-1: up to and including a NUL byte, which is
// decoded too) of code page `codePage` into `out`. With `outCapacity` 0 only
// counts: returns the units the text needs. Otherwise returns the units
// written, or 0 when they do not fit (ERROR_INSUFFICIENT_BUFFER). 0 with
// ERROR_INVALID_PARAMETER for an unknown code page, null bytes or a zero
// byte count. A sequence that does not decode becomes U+FFFD (one per byte
// that cannot start a character), unless MB_ERR_INVALID_CHARS is given.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int byteCount, char16_t* out,
                        int outCapacity);

namespace winx {

// The iconv name of a code page this platform decodes through iconv; null
// for CP_ACP and the UTF-8 pages (decoded without iconv) and for code pages
// it does not know.
const char* CodePageCharsetName(UINT codePage);

// Whether MultiByteToWideChar decodes the code page.
bool IsCodePageValid(UINT codePage);

}  // namespace winx
