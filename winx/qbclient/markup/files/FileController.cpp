#include "qbclient/markup/files/FileController.h"

#include "qbclient/core/files/Paths.h"

#include "platform/File.h"

namespace {

bool Exists(const CString& path)
{
    return ::GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool CFileController::MakeUniquePath(CString& path)
{
    if (!Exists(path))
        return false;
    const char16_t* extension = FindExtension(path.GetString());
    const int stemLength = extension && *extension ? static_cast<int>(extension - path.GetString()) : path.GetLength();
    const CString stem = path.Left(stemLength);
    const CString suffix = path.Mid(stemLength);
    CString candidate;
    for (UINT n = 2; n <= 99998; ++n) {
        candidate.Format(u"%s [%u]%s", stem.GetString(), n, suffix.GetString());
        if (!Exists(candidate))
            break;
    }
    path = candidate;
    return true;
}
