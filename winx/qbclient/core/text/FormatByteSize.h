#pragma once
// A byte count as text with 1024-based units, for notices and dialogs.

#include "platform/String.h"
#include "platform/Types.h"

// Whole units only ("2 KB" instead of "1.5 KB").
inline constexpr DWORD kByteSizeNoDecimals = 0x1;

// Replaces `out` by the byte count in the largest unit that keeps it at 1 or
// more: with flags 0 as FormatByteSizeText gives it ("1.5 KB", "512 B",
// "150 KB"), with kByteSizeNoDecimals without a decimal. Returns `out`, so
// the text can be used in the same expression.
CString& FormatByteSize(CString& out, ULONGLONG byteCount, DWORD flags);
