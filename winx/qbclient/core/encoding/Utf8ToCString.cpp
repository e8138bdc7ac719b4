#include "qbclient/core/encoding/Utf8ToCString.h"

#include "qbclient/core/encoding/Utf8.h"

#include <algorithm>
#include <climits>
#include <cstring>

CString Utf8ToCString(const char* utf8)
{
    CString text;
    if (utf8)
        AppendUtf8ToString(utf8, static_cast<UINT>(std::min<size_t>(std::strlen(utf8), UINT_MAX)), text);
    return text;
}
