#include "qbclient/core/text/FormatByteSize.h"

#include "qbclient/core/text/TextFormat.h"

CString& FormatByteSize(CString& out, ULONGLONG byteCount, DWORD flags)
{
    out = FormatByteSizeRounded(byteCount, (flags & kByteSizeNoDecimals) != 0);
    return out;
}
