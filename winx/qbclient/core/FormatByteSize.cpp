#include "qbclient/core/FormatByteSize.h"

#include "qbclient/core/TextFormat.h"

CString& FormatByteSize(CString& out, ULONGLONG byteCount, DWORD flags)
{
    out = FormatByteSizeRounded(byteCount, (flags & kByteSizeNoDecimals) != 0);
    return out;
}
