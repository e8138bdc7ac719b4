#include "qbclient/ui/common/AppLogCopy.h"

#include "qbclient/ui/common/ClipboardGuard.h"

bool CopyAppLogReport(HWND window, const CString& header, const CString& text)
{
    const CString report = header + text;
    CClipboard clipboard;
    if (!clipboard.Open(window, true))
        return false;
    return clipboard.SetData(CF_UNICODETEXT, report.GetString(), (report.GetLength() + 1) * sizeof(char16_t));
}
