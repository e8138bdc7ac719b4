#include "qbclient/core/files/FolderTree.h"

#include "platform/File.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path NativePath(const CString& path)
{
    return fs::path(winx::ToNativePath(path.GetString()));
}

DWORD CodeOf(const std::error_code& failure)
{
    return failure ? static_cast<DWORD>(failure.value()) : 0;
}

}  // namespace

bool CopyFolderTree(const CString& source, const CString& target, DWORD& error)
{
    std::error_code failure;
    const fs::path from = NativePath(source);
    const fs::path to = NativePath(target);
    fs::create_directories(to, failure);
    if (!failure) {
        fs::copy(from, to,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
                 failure);
    }
    error = CodeOf(failure);
    return !failure;
}

bool DeleteFolderTree(const CString& folder, DWORD& error)
{
    std::error_code failure;
    fs::remove_all(NativePath(folder), failure);
    error = CodeOf(failure);
    return !failure;
}
