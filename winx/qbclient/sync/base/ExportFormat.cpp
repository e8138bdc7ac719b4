#include "qbclient/sync/base/ExportFormat.h"

#include "qbclient/sync/base/SyncContext.h"

namespace qbsync {

CString GetExportFileExtension()
{
    return IsLocalEditionProfile() ? u".notes" : u".qbex";
}

CString MakeExportFileName(const CString& name)
{
    if (name.IsEmpty())
        return CString();
    return name + GetExportFileExtension();
}

bool DecodeLocalEditionContent(CString&)
{
    return IsLocalEditionProfile();
}

}  // namespace qbsync
