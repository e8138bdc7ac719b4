#include "qbclient/telemetry/editors/DeleteFolder.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/Paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// remove_all deletes a symbolic link itself and never descends into it.
bool RemoveTree(const fs::path& path, std::error_code& error)
{
    fs::remove_all(path, error);
    return !error;
}

}  // namespace

bool DeleteFolder(const CString& path, ILogger& logger)
{
    std::error_code error;
    bool ok = true;
    if (path.GetLength() >= 2 && path.Right(2) == u"/*") {
        const fs::path folder(path.Left(path.GetLength() - 2).ToUtf8());
        if (fs::is_directory(fs::symlink_status(folder, error))) {
            for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
                ok = RemoveTree(it->path(), error) && ok;
        }
    } else {
        ok = RemoveTree(fs::path(path.ToUtf8()), error);
    }
    if (error || !ok) {
        logger.Error(u"File IO error in DeleteFolder: errorCode %d, s.pFrom %s", error.value(), path.GetString());
        return false;
    }
    return true;
}

bool MoveFolder(const CString& from, const CString& to)
{
    return MoveFilePath(from, to, true);
}

bool SwapStagedPackage(const CString& staging, const CString& latest, ILogger& logger, const FolderMove& move)
{
    const CString old = latest + u"_old";
    if (FileExists(old, false))
        (void)DeleteFolder(old, logger);
    const bool hadLatest = FileExists(latest, false);
    if (hadLatest && !move(latest, old))
        return false;
    if (!move(staging, latest)) {
        if (hadLatest && !move(old, latest))
            logger.Error(u"Unable to restore the package folder %s", latest.GetString());
        return false;
    }
    if (hadLatest)
        (void)DeleteFolder(old, logger);
    return true;
}
